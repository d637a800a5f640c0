// Entry checks of numeric edit controls: each typed character is filtered so that, besides
// backspace and tab, only digits and, for some kinds, a sign or a decimal point in an allowed
// place reach the control; pasting is blocked.
#pragma once

#include <cstdint>

#include "platform/dialogs.h"

// The message handler that guards an edit control bound to `kind` (1 to 5); null for any
// other kind.
platform::WindowProc EntryCheckProc(std::int32_t kind);

// The character to pass on for `c` typed into `edit`, or the bell code 7 when it is refused.
char FilterEntryChar(std::int32_t kind, char c, platform::WindowHandle edit);
// The same decision on text and selection already read: `text` is the control's text, the
// selection runs from `start` to `end` (the position after the last selected character).
char FilterEntryChar(std::int32_t kind, char c, const char* text, unsigned start, unsigned end);

// True when the edit control's selection is not empty and holds `position`.
bool SelectionCovers(platform::WindowHandle edit, unsigned position);
