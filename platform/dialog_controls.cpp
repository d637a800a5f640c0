// The system's control classes: the message handler each control starts with, and the dialog
// item calls built on their messages.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/dialog_internal.h"

namespace platform {
namespace {

// Compares without regard to case. The loop stops where the shorter name ends, and the last test
// then demands that both ended: "Edit" and "Edits" differ. The casts matter because tolower is
// undefined for negative char values.
bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Text messages every class answers the same way. True when `message` was one of them.
bool TextMessage(Window* window, unsigned message, WParam wparam, LParam lparam, MessageResult* result) {
  switch (message) {
    case msg::SetText: {
      const char* text = reinterpret_cast<const char*>(lparam);
      window->text = text != nullptr ? text : "";
      // The old selection could lie beyond the new text, and ReplaceSelection's substr calls need
      // positions inside it.
      window->sel_start = window->sel_end = 0;
      Backend().TextChanged(window);
      *result = 1;
      return true;
    }
    case msg::GetText: {
      char* buffer = reinterpret_cast<char*>(lparam);
      *result = 0;
      // wparam is the buffer size including the NUL. Zero leaves no room even for that, and wparam
      // - 1 below would wrap.
      if (buffer == nullptr || wparam == 0) return true;
      // Size 5 with "abcdefg" copies "abcd", puts the NUL at index 4 and returns 4.
      const std::size_t count = std::min(window->text.size(), static_cast<std::size_t>(wparam - 1));
      window->text.copy(buffer, count);
      buffer[count] = '\0';
      *result = static_cast<MessageResult>(count);
      return true;
    }
    case msg::GetTextLength: *result = static_cast<MessageResult>(window->text.size()); return true;
    default: return false;
  }
}

// Typing, pasting and deleting all end here; deleting is a replacement by an empty string. The two
// ends may be stored in either order, so they are sorted first.
void ReplaceSelection(Window* edit, const std::string& insert) {
  const unsigned start = std::min(edit->sel_start, edit->sel_end);
  const unsigned end = std::max(edit->sel_start, edit->sel_end);
  std::string text = edit->text.substr(0, start) + insert + edit->text.substr(end);
  // An insert that does not fit is refused whole, not trimmed: pasting 3 characters into 8 with a
  // limit of 10 changes nothing.
  if (text.size() > edit->limit) return;  // beyond the text limit: refused, as by a beep
  edit->text = std::move(text);
  // The caret goes behind the insert: "xy" over the selection 2 to 5 leaves it at 4.
  edit->sel_start = edit->sel_end = start + static_cast<unsigned>(insert.size());
  Backend().TextChanged(edit);
}

MessageResult EditProc(WindowHandle edit, unsigned message, WParam wparam, LParam lparam) {
  MessageResult result = 0;
  if (TextMessage(edit, message, wparam, lparam, &result)) return result;
  const unsigned length = static_cast<unsigned>(edit->text.size());
  switch (message) {
    case msg::Char: {
      const unsigned char ch = static_cast<unsigned char>(wparam);
      if (ch == 8) {
        // Without a selection, the character before the caret is selected and then removed: "abc"
        // with the caret at 2 becomes "ac" with the caret at 1. At 0 there is nothing to select.
        if (edit->sel_start == edit->sel_end && edit->sel_start > 0) --edit->sel_start;
        ReplaceSelection(edit, "");
      } else if (ch == 22) {  // ctrl-V
        SendToWindow(edit, msg::Paste, 0, 0);
      } else if (ch >= 32 && ch != 127) {
        ReplaceSelection(edit, std::string(1, static_cast<char>(ch)));
      }
      return 0;  // the bell (7) and every other control character insert nothing
    }
    case msg::Paste: {
      std::string text = ClipboardText();
      // Line breaks are dropped, so "12\r\n34" goes in as "1234".
      text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
      ReplaceSelection(edit, text);
      return 0;
    }
    case msg::KeyDown: {
      const unsigned caret = edit->sel_end;
      // Moves start from sel_end and set both ends, so a selection collapses: with 2 to 5
      // selected, Left puts the caret at 4.
      if (wparam == vk::Left) edit->sel_start = edit->sel_end = caret > 0 ? caret - 1 : 0;
      if (wparam == vk::Right) edit->sel_start = edit->sel_end = std::min(caret + 1, length);
      if (wparam == vk::Home) edit->sel_start = edit->sel_end = 0;
      if (wparam == vk::End) edit->sel_start = edit->sel_end = length;
      if (wparam == vk::Delete) {
        // The forward counterpart of backspace: without a selection, the character after the caret
        // is taken, unless the caret is at the end.
        if (edit->sel_start == edit->sel_end && edit->sel_end < length) ++edit->sel_end;
        ReplaceSelection(edit, "");
      }
      Backend().Repaint();
      return 0;
    }
    case msg::EditGetSel: {
      const unsigned start = std::min(edit->sel_start, edit->sel_end);
      const unsigned end = std::max(edit->sel_start, edit->sel_end);
      if (wparam != 0) *reinterpret_cast<unsigned*>(wparam) = start;
      if (lparam != 0) *reinterpret_cast<unsigned*>(lparam) = end;
      // The start goes in the low 16 bits and the end in the high ones: 2 to 5 returns 0x00050002.
      // Positions above 0xFFFF are capped here, while the pointers receive them in full.
      return static_cast<MessageResult>(std::min(start, 0xFFFFu) | (std::min(end, 0xFFFFu) << 16));
    }
    case msg::EditSetSel: {
      const auto start = static_cast<std::intptr_t>(wparam);
      // A negative start drops the selection, leaving the caret at its end; lparam is then
      // ignored.
      if (start < 0) {
        edit->sel_start = edit->sel_end;
      } else {
        edit->sel_start = std::min(static_cast<unsigned>(start), length);
        // A negative end means the end of the text, so 0 and -1 select everything. A start beyond
        // the end is stored as given, and the readers sort the two.
        edit->sel_end = lparam < 0 ? length : std::min(static_cast<unsigned>(lparam), length);
      }
      Backend().Repaint();
      return 1;
    }
    // Only sets the number that ReplaceSelection checks; text already in the control is not cut.
    case msg::EditLimitText: edit->limit = wparam == 0 ? 0x7FFFFFFE : static_cast<unsigned>(wparam); return 0;
    default: return 0;
  }
}

MessageResult StaticProc(WindowHandle window, unsigned message, WParam wparam, LParam lparam) {
  MessageResult result = 0;
  TextMessage(window, message, wparam, lparam, &result);
  return result;
}

MessageResult ButtonProc(WindowHandle button, unsigned message, WParam wparam, LParam lparam) {
  MessageResult result = 0;
  if (TextMessage(button, message, wparam, lparam, &result)) return result;
  if (message == msg::ButtonGetCheck) return button->check;
  if (message == msg::ButtonSetCheck) {
    // States 0 to 2 are kept; any other value unchecks the button.
    button->check = static_cast<unsigned>(wparam) <= 2 ? static_cast<unsigned>(wparam) : 0;
    Backend().Repaint();
  }
  return 0;
}

// List and combo boxes keep the same items; only the message numbers differ.
struct BoxMessages {
  unsigned add, count, get_sel, set_sel, get_data, set_data;
};
// The values are matched by position, so they must follow the member order of BoxMessages.
constexpr BoxMessages kListMessages{msg::ListAddString, msg::ListGetCount,    msg::ListGetCurSel,
                                    msg::ListSetCurSel, msg::ListGetItemData, msg::ListSetItemData};
constexpr BoxMessages kComboMessages{msg::ComboAddString, msg::ComboGetCount,    msg::ComboGetCurSel,
                                     msg::ComboSetCurSel, msg::ComboGetItemData, msg::ComboSetItemData};

// The shared handler of both box classes; `m` says which message numbers count as which operation.
MessageResult BoxProc(const BoxMessages& m, WindowHandle box, unsigned message, WParam wparam, LParam lparam) {
  MessageResult result = 0;
  if (TextMessage(box, message, wparam, lparam, &result)) return result;
  // Signed, so that an index of -1 fails the range check.
  const auto count = static_cast<std::intptr_t>(box->items.size());
  const auto index = static_cast<std::intptr_t>(wparam);
  const bool valid = index >= 0 && index < count;
  if (message == m.add) {
    const char* text = reinterpret_cast<const char*>(lparam);
    box->items.emplace_back(text != nullptr ? text : "", 0);
    Backend().Repaint();
    // `count` was taken before the insert, so it is the new item's index: the third item returns
    // 2.
    return count;
  }
  if (message == m.count) return count;
  if (message == m.get_sel) return box->cur_sel;
  if (message == m.set_sel) {
    // An invalid index, such as -1, clears the selection and returns kListError.
    box->cur_sel = valid ? static_cast<int>(index) : kListError;
    Backend().Repaint();
    return valid ? index : kListError;
  }
  if (message == m.get_data) return valid ? box->items[static_cast<std::size_t>(index)].second : kListError;
  if (message == m.set_data) {
    if (!valid) return kListError;
    box->items[static_cast<std::size_t>(index)].second = lparam;
    return 0;
  }
  return 0;
}

MessageResult ListProc(WindowHandle box, unsigned message, WParam wparam, LParam lparam) {
  return BoxProc(kListMessages, box, message, wparam, lparam);
}
MessageResult ComboProc(WindowHandle box, unsigned message, WParam wparam, LParam lparam) {
  return BoxProc(kComboMessages, box, message, wparam, lparam);
}

struct ClassEntry {
  const char* name;
  WindowProc proc;
};
constexpr ClassEntry kClasses[] = {
    {kEditClass, EditProc},    {kStaticClass, StaticProc},  {kButtonClass, ButtonProc},
    {kListBoxClass, ListProc}, {kComboBoxClass, ComboProc},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The name is matched without regard to case; a null or unknown name gives null.
WindowProc ClassWindowProc(const char* class_name) {
  if (class_name == nullptr) return nullptr;
  for (const ClassEntry& entry : kClasses)
    if (SameName(entry.name, class_name)) return entry.proc;
  return nullptr;
}

bool SetItemText(WindowHandle dialog, int id, const char* text) {
  WindowHandle control = ControlOf(dialog, id);
  if (control == nullptr) return false;
  return SendToWindow(control, msg::SetText, 0, reinterpret_cast<LParam>(text)) != 0;
}

int GetItemText(WindowHandle dialog, int id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared before the lookup, so a missing control leaves an empty string, not old contents.
  buffer[0] = '\0';
  WindowHandle control = ControlOf(dialog, id);
  if (control == nullptr) return 0;
  return static_cast<int>(
      SendToWindow(control, msg::GetText, static_cast<WParam>(size), reinterpret_cast<LParam>(buffer)));
}

bool SetItemInt(WindowHandle dialog, int id, std::uint32_t value, bool is_signed) {
  // The longest result, "-2147483648", has 11 characters. to_chars writes no NUL, so one byte is
  // held back for it.
  char text[16];
  // The same bits read two ways: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  const auto [end, ec] = is_signed ? std::to_chars(text, text + sizeof text - 1, static_cast<std::int32_t>(value))
                                   : std::to_chars(text, text + sizeof text - 1, value);
  if (ec != std::errc()) return false;
  *end = '\0';
  return SetItemText(dialog, id, text);
}

// The whole text must be a number, with blanks allowed around it and a minus only when signed.
// Failure returns 0, as the text "0" does, so only `translated` tells them apart.
std::uint32_t GetItemInt(WindowHandle dialog, int id, bool* translated, bool is_signed) {
  if (translated != nullptr) *translated = false;
  WindowHandle control = ControlOf(dialog, id);
  if (control == nullptr) return 0;
  const std::string& text = control->text;
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (is_signed && at < text.size() && text[at] == '-') {
    negative = true;
    ++at;
  }
  const std::size_t digits = at;
  std::uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFull) return 0;
  }
  // No digit was read, as in an empty text or a lone "-".
  if (at == digits) return 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at != text.size()) return 0;
  if (is_signed) {
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t most = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (value > most) return 0;
  }
  if (translated != nullptr) *translated = true;
  // Negated as unsigned, which is defined even for 0x80000000: "-5" gives 0xFFFFFFFB.
  return negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value))
                  : static_cast<std::uint32_t>(value);
}

// True means that the control was found, not that it took the state.
bool CheckItem(WindowHandle dialog, int id, unsigned state) {
  WindowHandle control = ControlOf(dialog, id);
  if (control == nullptr) return false;
  SendToWindow(control, msg::ButtonSetCheck, state, 0);
  return true;
}

unsigned ItemCheckState(WindowHandle dialog, int id) {
  WindowHandle control = ControlOf(dialog, id);
  // 0 stands for a missing control as well as an unchecked one.
  return control == nullptr ? 0 : static_cast<unsigned>(SendToWindow(control, msg::ButtonGetCheck, 0, 0));
}

}  // namespace platform
