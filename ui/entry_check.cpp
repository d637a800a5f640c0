#include "ui/entry_check.h"

#include <cstring>

#include "settings/driver_settings.h"

namespace {

constexpr char kBell = 7;

bool Covers(unsigned start, unsigned end, unsigned position) {
  return start != end && start <= position && position < end;
}

// Every message goes on to the system's edit class, looked up by name each time, not to the
// handler the control had before: a paste request is swallowed, and so is shift-Insert, which
// the system's edit control turns into a paste of its own without a request; backspace and
// tab pass, every other character is filtered.
platform::MessageResult Guard(std::int32_t kind, platform::WindowHandle edit, unsigned message, platform::WParam wparam,
                              platform::LParam lparam) {
  if (message == platform::msg::Paste) return 0;
  if (message == platform::msg::KeyDown && wparam == platform::vk::Insert && platform::IsShiftDown()) return 0;
  if (message == platform::msg::Char && wparam != 8 && wparam != 9)
    wparam = static_cast<unsigned char>(FilterEntryChar(kind, static_cast<char>(wparam), edit));
  platform::WindowProc system_edit = platform::ClassWindowProc("EDIT");
  return system_edit != nullptr ? system_edit(edit, message, wparam, lparam) : 0;
}

template <std::int32_t Kind>
platform::MessageResult GuardOf(platform::WindowHandle edit, unsigned message, platform::WParam wparam,
                                platform::LParam lparam) {
  return Guard(Kind, edit, message, wparam, lparam);
}

}  // namespace

platform::WindowProc EntryCheckProc(std::int32_t kind) {
  switch (kind) {
    case KindByte: return GuardOf<KindByte>;
    case KindInt: return GuardOf<KindInt>;
    case KindUInt: return GuardOf<KindUInt>;
    case KindReal: return GuardOf<KindReal>;
    case KindUReal: return GuardOf<KindUReal>;
    default: return nullptr;
  }
}

char FilterEntryChar(std::int32_t kind, char c, const char* text, unsigned start, unsigned end) {
  const bool empty = text[0] == '\0';
  if (c == '+' || c == '-') {
    if (kind != KindInt && kind != KindReal) return kBell;
    if (empty) return c;
    // A sign goes only over a selection that holds the start of the text or the same sign.
    const char* same = std::strchr(text, c);
    const unsigned position = same != nullptr ? static_cast<unsigned>(same - text) : 0;
    return Covers(start, end, position) ? c : kBell;
  }
  if (c == '.') {
    if (kind != KindReal && kind != KindUReal) return kBell;
    const char* point = std::strchr(text, '.');
    if (point == nullptr) return c;
    return Covers(start, end, static_cast<unsigned>(point - text)) ? c : kBell;  // only over the first
  }
  if (c >= '0' && c <= '9') {
    const bool integer = kind == KindByte || kind == KindInt || kind == KindUInt;
    return integer && c == '0' && empty ? kBell : c;  // no leading zero
  }
  return kBell;
}

char FilterEntryChar(std::int32_t kind, char c, platform::WindowHandle edit) {
  char text[128] = {};
  platform::SendToWindow(edit, platform::msg::GetText, sizeof text, reinterpret_cast<platform::LParam>(text));
  unsigned start = 0, end = 0;
  platform::SendToWindow(edit, platform::msg::EditGetSel, reinterpret_cast<platform::WParam>(&start),
                         reinterpret_cast<platform::LParam>(&end));
  return FilterEntryChar(kind, c, text, start, end);
}

bool SelectionCovers(platform::WindowHandle edit, unsigned position) {
  unsigned start = 0, end = 0;
  platform::SendToWindow(edit, platform::msg::EditGetSel, reinterpret_cast<platform::WParam>(&start),
                         reinterpret_cast<platform::LParam>(&end));
  return Covers(start, end, position);
}
