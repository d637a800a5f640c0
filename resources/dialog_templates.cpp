// The module's dialog templates: Calibrator Properties (103), the wait dialog (104) and
// Driver Properties (105). Controls are listed in template order, which is also the tab
// order. dialogs.rc is these same templates as a Windows resource script; a test keeps
// the two identical (resource_script.cpp writes the script from this table).
#include "platform/dialog_template.h"
#include "resources/dialog_ids.h"
#include "resources/module_resources.h"

namespace res {
namespace {

using platform::DialogControlTemplate;
using platform::kButtonClass;
using platform::kEditClass;
using platform::kNoControlId;
using platform::kStaticClass;
namespace style = platform::style;

// Shared by the two properties dialogs; the wait dialog spells out its own style because it leaves
// out SysMenu.
constexpr std::uint32_t kPropertySheetStyle = style::ModalFrame | style::Popup | style::Caption | style::SysMenu;
constexpr std::uint32_t kButton = style::PushButton | style::TabStop;
// The button type is a number, not a flag, so DefPushButton takes the place of PushButton instead
// of being added to it. Enter presses this button.
constexpr std::uint32_t kDefaultButton = style::DefPushButton | style::TabStop;
// Right alignment makes each caption end next to its value, whatever the length of its text.
constexpr std::uint32_t kLabel = style::StaticRight;
constexpr std::uint32_t kValue = style::StaticLeft;
// Without EditAutoHScroll an edit control takes no more text than fits its width.
constexpr std::uint32_t kEdit = style::EditAutoHScroll | style::Border | style::TabStop;

namespace c = calibrator_dlg;
// Captions share a right edge at x 85 (Model 63 + 22, Serial Number 38 + 47) and values start at
// 97, so a new caption needs its x and width chosen to add up to 85. On screen the lines are 13
// units apart, from y 7 to 85, but the rows here are not in that order: Firmware Version, at y 20,
// comes after Battery Voltage. Captions carry no id of their own; the value fields start empty and
// have one.
constexpr DialogControlTemplate kCalibratorPropertiesControls[] = {
    {c::kOk, kButtonClass, "OK", 9, 105, 50, 14, kDefaultButton},
    {c::kHelp, kButtonClass, "&Help", 68, 105, 50, 14, kButton},
    {c::kDriverProperties, kButtonClass, "&Driver Properties", 127, 105, 59, 14, kButton},
    {kNoControlId, kStaticClass, "Model:", 63, 7, 22, 8, kLabel},
    {kNoControlId, kStaticClass, "Serial Number:", 38, 33, 47, 8, kLabel},
    {kNoControlId, kStaticClass, "Procedures in memory:", 7, 59, 78, 8, kLabel},
    {kNoControlId, kStaticClass, "Battery Voltage:", 24, 85, 61, 8, kLabel},
    {c::kModel, kStaticClass, "", 97, 7, 85, 8, kValue},
    {c::kSerialNumber, kStaticClass, "", 97, 33, 85, 8, kValue},
    {c::kProcedureCount, kStaticClass, "", 97, 59, 85, 8, kValue},
    {c::kBatteryVoltage, kStaticClass, "", 97, 85, 85, 8, kValue},
    {kNoControlId, kStaticClass, "Firmware Version:", 29, 20, 56, 8, kLabel},
    {c::kFirmwareVersion, kStaticClass, "", 97, 20, 85, 8, kValue},
    {kNoControlId, kStaticClass, "Percent Memory Used:", 7, 46, 78, 8, kLabel},
    {c::kMemoryUsed, kStaticClass, "", 97, 46, 85, 8, kValue},
    {kNoControlId, kStaticClass, "Results in memory:", 7, 72, 78, 8, kLabel},
    {c::kResultCount, kStaticClass, "", 97, 72, 85, 8, kValue},
};

// One line of text, 8 units high, from x 3 to 195 in a dialog 197 wide. StaticCenter centres it
// across and StaticCenterImage down.
constexpr DialogControlTemplate kWaitControls[] = {
    {wait_dlg::kText, kStaticClass, "Please wait...", 3, 15, 192, 8, style::StaticCenter | style::StaticCenterImage},
};

namespace d = driver_dlg;
// Only the retry count and the retry timeout can be edited; the other values are static text.
// Captions end at x 106 (59 + 47, 71 + 35) and values start at 111. The edit boxes start 3 units
// above their captions (76 against 79, 92 against 95) so that the text lines up inside the border.
// Ids are unique only within one dialog: 1013 is Help here and the Driver Properties button in the
// calibrator dialog.
constexpr DialogControlTemplate kDriverPropertiesControls[] = {
    {d::kOk, kButtonClass, "OK", 7, 114, 50, 14, kDefaultButton},
    {d::kCancel, kButtonClass, "Cancel", 63, 114, 50, 14, kButton},
    {d::kHelp, kButtonClass, "&Help", 119, 114, 50, 14, kButton},
    {kNoControlId, kStaticClass, "Driver Version:", 59, 8, 47, 8, kLabel},
    {d::kDriverVersion, kStaticClass, "", 111, 8, 44, 8, kValue},
    {kNoControlId, kStaticClass, "BAUD rate", 71, 24, 35, 8, kLabel},
    {d::kBaudRate, kStaticClass, "", 111, 24, 44, 8, kValue},
    {kNoControlId, kStaticClass, "Number of retries:", 50, 79, 56, 8, kLabel},
    {d::kRetries, kEditClass, "", 111, 76, 48, 14, kEdit},
    {kNoControlId, kStaticClass, "Retry timeout (milliseconds):", 18, 95, 88, 8, kLabel},
    {d::kRetryTimeout, kEditClass, "", 111, 92, 48, 14, kEdit},
    {kNoControlId, kStaticClass, "Data Bits:", 74, 34, 32, 8, kLabel},
    {d::kDataBits, kStaticClass, "", 111, 34, 44, 8, kValue},
    {kNoControlId, kStaticClass, "Stop Bits:", 75, 44, 31, 8, kLabel},
    {d::kStopBits, kStaticClass, "", 111, 44, 44, 8, kValue},
    {kNoControlId, kStaticClass, "Parity:", 86, 54, 20, 8, kLabel},
    {d::kParity, kStaticClass, "", 111, 54, 44, 8, kValue},
    {kNoControlId, kStaticClass, "Handshake:", 66, 64, 40, 8, kLabel},
    {d::kHandshake, kStaticClass, "", 111, 64, 44, 8, kValue},
};

// Takes the array by reference, so the length comes from its type. A pointer does not compile
// here, where the sizeof division would give a wrong count.
template <std::size_t N>
constexpr std::size_t Count(const DialogControlTemplate (&)[N]) {
  return N;
}

}  // namespace

// Positions and sizes are in dialog units, which follow the font, so another font name or size
// rescales the whole dialog. Each entry points at its control array, which must therefore live as
// long as the table.
const platform::DialogTemplate kDialogTemplates[] = {
    {kCalibratorPropertiesDialog, "Calibrator  Properties", 0, 0, 195, 126, "MS Sans Serif", 8, kPropertySheetStyle,
     kCalibratorPropertiesControls, Count(kCalibratorPropertiesControls)},
    // Created hidden, without a system menu: it shows itself once it is centred.
    {kWaitDialog, "Calibrator", 0, 0, 197, 39, "MS Sans Serif", 8, style::ModalFrame | style::Popup | style::Caption,
     kWaitControls, Count(kWaitControls)},
    {kDriverPropertiesDialog, "Calibrator Driver Properties", 0, 0, 177, 135, "MS Sans Serif", 8, kPropertySheetStyle,
     kDriverPropertiesControls, Count(kDriverPropertiesControls)},
};
const std::size_t kDialogTemplateCount = sizeof(kDialogTemplates) / sizeof(kDialogTemplates[0]);

}  // namespace res
