/*
 * Shows a small progress window that the caller creates once and then updates through the returned
 * handle. The dialog procedure only places the window and absorbs commands, so taking it down is
 * left to the holder of that handle.
 */
#include "ui/wait_dialog.h"

#include "resources/dialog_ids.h"
#include "resources/module_resources.h"
#include "ui/center_window.h"

namespace {

platform::MessageResult WaitDialogProc(platform::WindowHandle window, unsigned message, platform::WParam,
                                       platform::LParam) {
  if (message == platform::msg::InitDialog) {
    CenterWindow(window, true);  // created hidden: shown and painted once placed
    return 1;
  }
  // Commands count as handled but do nothing: a key or button cannot dismiss the dialog.
  return message == platform::msg::Command ? 1 : 0;
}

}  // namespace

platform::WindowHandle CreateWaitDialog(platform::WindowHandle owner, platform::ModuleHandle module,
                                        unsigned first_text_id) {
  platform::WindowHandle wait = platform::CreateModelessDialog(module, res::kWaitDialog, owner, WaitDialogProc, 0);
  if (wait != nullptr) SetWaitText(wait, first_text_id);
  return wait;
}

void SetWaitText(platform::WindowHandle wait_dialog, unsigned string_id) {
  // A failed creation yields null, which callers may pass on here unchecked.
  if (wait_dialog == nullptr) return;
  char text[120] = {};
  if (res::LoadModuleString(string_id, text, sizeof text) > 0)
    platform::SetItemText(wait_dialog, res::wait_dlg::kText, text);
}
