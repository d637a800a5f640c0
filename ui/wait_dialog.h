// The small modeless dialog (template 104) that says which query is running while the
// Calibrator Properties dialog gathers its values. It runs no message loop of its own: it is
// painted when it is created and whenever its text is set.
#pragma once

#include "platform/dialogs.h"

// Creates the wait dialog owned by `owner` with the text of string `first_text_id`; null when
// the platform refuses.
platform::WindowHandle CreateWaitDialog(platform::WindowHandle owner, platform::ModuleHandle module,
                                        unsigned first_text_id);
// Replaces the progress text with string `string_id`; nothing without a wait dialog, and a
// string that cannot be loaded leaves the text as it was.
void SetWaitText(platform::WindowHandle wait_dialog, unsigned string_id);
