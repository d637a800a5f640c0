#include "ui/driver_properties_dlg.h"

#include <cstddef>

#include "link/product_version.h"
#include "resources/dialog_ids.h"
#include "resources/module_resources.h"
#include "resources/string_ids.h"
#include "ui/help_file.h"

namespace d = res::driver_dlg;

#define MEMBER(name) static_cast<std::int32_t>(offsetof(DriverSettings, name))
const FieldBinding DriverPropertiesBindings[DriverPropertiesRows] = {
    {d::kDriverVersion, KindText, MEMBER(DriverVersion), sizeof DriverSettings::DriverVersion},
    {d::kBaudRate, KindUInt, MEMBER(BaudRate), 0},
    {d::kDataBits, KindUInt, MEMBER(DataBits), 0},
    {d::kStopBits, KindUInt, MEMBER(StopBits), 0},
    {d::kParity, KindText, MEMBER(Parity), sizeof DriverSettings::Parity},
    {d::kHandshake, KindText, MEMBER(Handshake), sizeof DriverSettings::Handshake},
    {d::kRetries, KindByte, MEMBER(Retries), 0},
    {d::kRetryTimeout, KindUInt, MEMBER(RetryTimeoutMs), 0},
    {d::kPctMemUsable, KindUInt, MEMBER(PctMemUsable), 0},
};
#undef MEMBER

platform::MessageResult CDriverPropertiesDlg::Run(platform::WindowHandle owner) {
  return platform::RunModalDialog(res::ThisModule(), res::kDriverPropertiesDialog, owner, Procedure,
                                  reinterpret_cast<platform::LParam>(this));
}

platform::MessageResult CDriverPropertiesDlg::Procedure(platform::WindowHandle window, unsigned message,
                                                        platform::WParam wparam, platform::LParam lparam) {
  if (message == platform::msg::InitDialog) {
    platform::SetWindowData(window, lparam);
    reinterpret_cast<CDriverPropertiesDlg*>(lparam)->window_ = window;
  }
  auto* dialog = reinterpret_cast<CDriverPropertiesDlg*>(platform::WindowData(window));
  return dialog != nullptr ? dialog->Handle(message, wparam) : 0;
}

platform::MessageResult CDriverPropertiesDlg::Handle(unsigned message, platform::WParam wparam) {
  switch (message) {
    case platform::msg::InitDialog:
      PrepareControls(window_, res::ThisModule(), DriverPropertiesBindings, DriverPropertiesRows);
      ShowRecord(window_, DriverPropertiesBindings, DriverPropertiesRows, &TheDriverSettings());
      return 1;  // the dialog manager sets the default focus
    case platform::msg::Help: platform::CallHelp(window_, HelpFilePath(), platform::kHelpFinder, 0); return 1;
    case platform::msg::Command:
      switch (static_cast<int>(wparam & 0xFFFF)) {
        case d::kOk: Ok(); return 1;
        case d::kCancel: platform::EndDialog(window_, d::kCancel); return 1;
        case d::kHelp:
          platform::CallHelp(window_, HelpFilePath(), platform::kHelpContext, kDriverPropertiesHelpContext);
          return 1;
        default: return 0;
      }
    default: return 0;
  }
}

// Reads both edits into the shared record; a value that cannot be converted, or one out of
// range, is reset to the nearest valid value and reported, and the dialog stays open with
// the focus on that field. Only two values in range are saved.
void CDriverPropertiesDlg::Ok() {
  DriverSettings& settings = TheDriverSettings();
  int focus_target = 0;
  bool all_valid = true;
  const int failed = ReadRecord(window_, DriverPropertiesBindings, DriverPropertiesRows, &settings);
  if (failed == d::kRetries) {
    settings.Retries = kMaxRetries;
    focus_target = d::kRetries;
    all_valid = false;
  } else if (failed == d::kRetryTimeout) {
    settings.RetryTimeoutMs = kMaxRetryTimeoutMs;
    focus_target = d::kRetryTimeout;
    all_valid = false;
  } else if (failed != 0) {
    all_valid = false;
  } else {
    if (settings.Retries < kMinRetries) {
      settings.Retries = kMinRetries;
      focus_target = d::kRetries;
      all_valid = false;
    }
    if (settings.Retries > kMaxRetries) {
      settings.Retries = kMaxRetries;
      focus_target = d::kRetries;
      all_valid = false;
    }
    if (settings.RetryTimeoutMs < kMinRetryTimeoutMs) {
      settings.RetryTimeoutMs = kMinRetryTimeoutMs;
      focus_target = d::kRetryTimeout;
      all_valid = false;
    }
    if (settings.RetryTimeoutMs > kMaxRetryTimeoutMs) {
      settings.RetryTimeoutMs = kMaxRetryTimeoutMs;
      focus_target = d::kRetryTimeout;
      all_valid = false;
    }
  }
  if (all_valid) {
    SaveDriverSettings();
    platform::EndDialog(window_, d::kOk);
    return;
  }
  PrepareControls(window_, res::ThisModule(), DriverPropertiesBindings, DriverPropertiesRows);
  ShowRecord(window_, DriverPropertiesBindings, DriverPropertiesRows, &settings);
  platform::UpdateWindow(window_);
  char text[249];
  res::LoadModuleString(res::kEntryOutOfRange, text, sizeof text);
  platform::ShowMessageBox(window_, text, " ", platform::kBoxOk | platform::kBoxIconExclamation);
  if (focus_target != 0)
    platform::SendToWindow(window_, platform::msg::NextDlgCtl,
                           reinterpret_cast<platform::WParam>(platform::ControlOf(window_, focus_target)), 1);
}

namespace {

// The dialog may run before anything in the process has loaded the settings (a host may call
// DriverProperties before any session). Such a record holds zeros, not the user's settings:
// shown, they would be reset to the lowest valid values on OK and saved over the stored ones.
// So a record never loaded is loaded from the hive first, and display values no session
// opening has set yet are those it would set.
void PrepareShownSettings() {
  DriverSettings& settings = TheDriverSettings();
  if (settings.Loaded == 0) LoadDriverSettings();
  if (settings.BaudRate != 0) return;
  settings.BaudRate = 9600;
  settings.DataBits = 8;
  settings.StopBits = 1;
  res::LoadModuleString(res::kNone, settings.Parity, sizeof settings.Parity);
  res::LoadModuleString(res::kNone, settings.Handshake, sizeof settings.Handshake);
  ReadProductVersion(res::ThisModule(), "ProductVersion", settings.DriverVersion, sizeof settings.DriverVersion);
}

}  // namespace

void ShowDriverProperties() {
  PrepareShownSettings();
  CDriverPropertiesDlg dialog;
  dialog.Run(platform::ActiveWindow());
}
