/*
 * Builds and runs a modal dialog whose start-up handler queries the instrument, stores the answers
 * in one record, and then lets the bindings table copy that record to the controls. Run passes the
 * object through the dialog's creation parameter; Procedure keeps the pointer as window data and
 * forwards messages to Handle. Gathering must come before showing, because the controls are filled
 * once, from whatever the record then holds.
 */
#include "ui/calibrator_properties_dlg.h"

#include <cstddef>
#include <cstring>

#include "link/cursor_wait.h"
#include "platform/clock.h"
#include "resources/dialog_ids.h"
#include "resources/module_resources.h"
#include "resources/string_ids.h"
#include "settings/driver_settings.h"
#include "ui/driver_properties_dlg.h"
#include "ui/help_file.h"
#include "ui/wait_dialog.h"

namespace c = res::calibrator_dlg;

#define MEMBER(name) static_cast<std::int32_t>(offsetof(CalibratorProperties, name))
// For text rows the last value is the member's buffer size, which stops ShowText from reading past
// it; the count rows carry 0 because ShowField ignores the limit for them.
const FieldBinding CalibratorPropertiesBindings[CalibratorPropertiesRows] = {
    {c::kModel, KindText, MEMBER(model), sizeof CalibratorProperties::model},
    {c::kFirmwareVersion, KindText, MEMBER(firmware_version), sizeof CalibratorProperties::firmware_version},
    {c::kSerialNumber, KindText, MEMBER(serial_number), sizeof CalibratorProperties::serial_number},
    {c::kMemoryUsed, KindText, MEMBER(memory_used), sizeof CalibratorProperties::memory_used},
    {c::kProcedureCount, KindCount, MEMBER(procedure_count), 0},
    {c::kResultCount, KindCount, MEMBER(result_count), 0},
    {c::kBatteryVoltage, KindText, MEMBER(battery_voltage), sizeof CalibratorProperties::battery_voltage},
};
#undef MEMBER

// The link is kept as a plain pointer and used until Run returns, so it must live that long. It
// may be null: the dialog then shows the cleared record.
CCalibratorPropertiesDlg::CCalibratorPropertiesDlg(CInstrumentLink* link) : link_(link), record_{} {
  LoadDriverSettings();
}

platform::MessageResult CCalibratorPropertiesDlg::Run(platform::WindowHandle owner) {
  return platform::RunModalDialog(res::ThisModule(), res::kCalibratorPropertiesDialog, owner, Procedure,
                                  reinterpret_cast<platform::LParam>(this));
}

void CCalibratorPropertiesDlg::GatherProperties() {
  WaitCursor wait_cursor;
  // Cleared on each call, so the counts are 0 unless this pass reads them.
  record_ = {};
  // Owned by the host's window: this dialog is not shown yet.
  platform::WindowHandle wait =
      CreateWaitDialog(platform::ActiveWindow(), res::ThisModule(), res::kProgressReadingMemory);
  // The pause comes before the link is tested, so it blocks this thread for a second even when
  // there is no link.
  platform::sleep_ms(1000);
  if (link_ != nullptr) {
    SetWaitText(wait, res::kProgressIdentity);
    (void)link_->QueryModelAndVersion(record_.model, sizeof record_.model, record_.firmware_version,
                                      sizeof record_.firmware_version);
    (void)link_->QuerySerialNumber(record_.serial_number, sizeof record_.serial_number);
    SetWaitText(wait, res::kProgressMemoryUsed);
    (void)link_->QueryMemoryUsed(record_.memory_used, sizeof record_.memory_used);
    // Both counts are taken only after the directory was read; if that fails they stay 0 and the
    // battery query still runs.
    if (link_->ReadDirectory()) {
      SetWaitText(wait, res::kProgressCountingResults);
      record_.result_count = static_cast<std::uint32_t>(link_->CountResults());
      SetWaitText(wait, res::kProgressCountingProcedures);
      record_.procedure_count = static_cast<std::uint32_t>(link_->CountProcedures());
    }
    SetWaitText(wait, res::kProgressBattery);
    (void)link_->QueryBattery(record_.battery_voltage, sizeof record_.battery_voltage);
  }
  if (wait != nullptr) platform::DestroyDialog(wait);
}

// Messages can arrive before InitDialog, when the window data is still null; they get 0, meaning
// not handled. The pointer and window_ are set before Handle runs, since Handle works on window_.
platform::MessageResult CCalibratorPropertiesDlg::Procedure(platform::WindowHandle window, unsigned message,
                                                            platform::WParam wparam, platform::LParam lparam) {
  if (message == platform::msg::InitDialog) {
    platform::SetWindowData(window, lparam);
    reinterpret_cast<CCalibratorPropertiesDlg*>(lparam)->window_ = window;
  }
  auto* dialog = reinterpret_cast<CCalibratorPropertiesDlg*>(platform::WindowData(window));
  return dialog != nullptr ? dialog->Handle(message, wparam) : 0;
}

platform::MessageResult CCalibratorPropertiesDlg::Handle(unsigned message, platform::WParam wparam) {
  switch (message) {
    case platform::msg::InitDialog:
      GatherProperties();
      PrepareControls(window_, res::ThisModule(), CalibratorPropertiesBindings, CalibratorPropertiesRows);
      ShowRecord(window_, CalibratorPropertiesBindings, CalibratorPropertiesRows, &record_);
      return 1;
    case platform::msg::Help: platform::CallHelp(window_, HelpFilePath(), platform::kHelpFinder, 0); return 1;
    case platform::msg::Command: {
      // The low word is the control's id and the high word its notification: 0x00050001 gives id
      // 1, notification 5.
      const int id = static_cast<int>(wparam & 0xFFFF);
      const unsigned notification = static_cast<unsigned>((wparam >> 16) & 0xFFFF);
      if (id == platform::kIdOk || id == platform::kIdCancel) {
        // The id passed here becomes the result of Run.
        platform::EndDialog(window_, id);
        return 1;
      }
      if (id == c::kHelp) {
        platform::CallHelp(window_, HelpFilePath(), platform::kHelpContext, kCalibratorPropertiesHelpContext);
        return 1;
      }
      // Only a click opens the dialog; other notifications of this button fall through to 0. With
      // no link, a click is taken but does nothing.
      if (id == c::kDriverProperties && notification == platform::kNotifyClicked) {
        if (link_ != nullptr) ShowDriverProperties();  // owned by the active window: this dialog
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}
