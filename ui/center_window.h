// Places a window over the middle of its parent's (or owner's) client area, or of the screen
// when it has none or would not fit on the screen there.
#pragma once

#include "platform/dialogs.h"

// Moves `window` without changing its size or repainting; with `show`, shows it and paints it
// at once (the caller may not pump messages for a while).
void CenterWindow(platform::WindowHandle window, bool show);
