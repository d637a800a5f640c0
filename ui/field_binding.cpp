/*
 * Moves values between a plain record and a dialog's controls, driven by a table whose rows give a
 * control id, a kind, a member offset and a limit. PrepareControls comes first, as it guards the
 * edits and fills the lists; ShowRecord then writes the record out and ReadRecord brings it back.
 * In each pass the control's window class picks the branch and the row's kind picks the
 * conversion, so a row whose kind does not suit its control is passed over. The meaning of the
 * limit depends on the kind: buffer size, number of decimals or address of a string id list.
 */
#include "ui/field_binding.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/entry_check.h"

namespace {

using platform::WindowHandle;

// Text limits of guarded edits, by kind.
int TextLimit(std::int32_t kind) {
  // Three characters are enough for 255, but also admit 999, which ReadField refuses. For KindInt
  // a sign counts towards the six, so the lowest entry is -99999.
  switch (kind) {
    case KindByte: return 3;
    case KindInt:
    case KindUInt:
    case KindCount: return 6;
    case KindReal:
    case KindUReal: return 12;
    default: return 0;
  }
}

// Copies bytes instead of casting the pointer, so a member needs no particular alignment. T must
// match the member's size.
template <typename T>
T Load(const void* member) {
  T value;
  std::memcpy(&value, member, sizeof value);
  return value;
}

// Writes exactly sizeof(T) bytes: a T wider than the member would overwrite its neighbour.
template <typename T>
void Store(void* member, T value) {
  std::memcpy(member, &value, sizeof value);
}

// Ignores case because the system reports its class names in mixed case, such as "Edit".
bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // True only if both names ended together: "edit" against "edits" compares the terminator with
  // 's' and fails.
  return *a == *b;
}

// The text of a KindText member, never read past its buffer even when it lacks a terminator.
void ShowText(const void* member, int control_id, WindowHandle dialog, std::intptr_t limit) {
  if (limit <= 0) return;
  const char* text = static_cast<const char*>(member);
  char shown[512];
  const std::size_t length = strnlen(
      text, static_cast<std::size_t>(limit) < sizeof shown ? static_cast<std::size_t>(limit) : sizeof shown - 1);
  // A 20-byte member without a terminator yields 20 characters and gets its terminator here; a
  // limit of 600 is cut to 511 so that the terminator still fits.
  std::memcpy(shown, text, length);
  shown[length] = '\0';
  platform::SetItemText(dialog, control_id, shown);
}

}  // namespace

// Takes the raw bits because some of these patterns are NaNs, which as floats would not even equal
// themselves.
bool IsUnsetReal(std::uint32_t bits) {
  switch (bits) {
    case 0x00800000u:  // smallest normal positive value
    case 0x7F7FFFFFu:  // largest finite value
    case 0x7FA00000u:
    case 0x7FE0FFFFu:
    case 0x7FFFFFFFu:
    case 0xFFFFFFFFu: return true;
    default: return false;
  }
}

// A null handle and an unknown class both give None, which lets ShowRecord pass over a missing
// control without a test of its own.
ControlClass ClassifyControl(WindowHandle control) {
  char name[50];
  if (control == nullptr || platform::ClassNameOf(control, name, sizeof name) == 0) return ControlClass::None;
  if (SameName(name, "static")) return ControlClass::Static;
  if (SameName(name, "edit")) return ControlClass::Edit;
  if (SameName(name, "listbox")) return ControlClass::ListBox;
  if (SameName(name, "combobox")) return ControlClass::ComboBox;
  if (SameName(name, "button")) return ControlClass::Button;
  return ControlClass::None;
}

// The id list ends with 0. Each item carries its string id as item data, so a record stores the id
// and does not depend on the item's position.
void FillChoiceList(const std::int32_t* string_ids, WindowHandle box, platform::ModuleHandle module,
                    unsigned add_string_message, unsigned set_item_data_message) {
  if (string_ids == nullptr) return;
  for (const std::int32_t* id = string_ids; *id != 0; ++id) {
    char text[512];
    platform::LoadString(module, static_cast<unsigned>(*id), text, sizeof text);
    const platform::MessageResult index =
        platform::SendToWindow(box, add_string_message, 0, reinterpret_cast<platform::LParam>(text));
    // The index comes from the add message because a sorted box may insert the text anywhere; a
    // negative one means that nothing was added.
    if (index >= 0) platform::SendToWindow(box, set_item_data_message, static_cast<platform::WParam>(index), *id);
  }
}

// Returns the first item whose data equals the value, or -1. An error from the count message is
// negative, so the loop does not run and the result is also -1.
int FindItemByData(WindowHandle box, std::int32_t value, ControlClass box_class) {
  const bool list = box_class == ControlClass::ListBox;
  const unsigned count_message = list ? platform::msg::ListGetCount : platform::msg::ComboGetCount;
  const unsigned data_message = list ? platform::msg::ListGetItemData : platform::msg::ComboGetItemData;
  const platform::MessageResult count = platform::SendToWindow(box, count_message, 0, 0);
  for (platform::MessageResult i = 0; i < count; ++i)
    if (platform::SendToWindow(box, data_message, static_cast<platform::WParam>(i), 0) == value)
      return static_cast<int>(i);
  return -1;
}

void PrepareControls(WindowHandle dialog, platform::ModuleHandle module, const FieldBinding* table, int rows) {
  for (int i = 0; i < rows; ++i) {
    const FieldBinding& row = table[i];
    WindowHandle control = platform::ControlOf(dialog, row.control_id);
    if (control == nullptr) continue;
    // EntryCheckProc has no guard for KindCount, so an edit showing a count borrows the one for
    // KindInt.
    const std::int32_t guarded_kind = row.kind == KindCount ? KindInt : row.kind;
    switch (ClassifyControl(control)) {
      case ControlClass::Edit:
        if (platform::WindowProc guard = EntryCheckProc(guarded_kind)) {
          // The guard passes messages to the system's edit class, not to the handler it replaces,
          // so preparing the same dialog again, as Driver Properties does after a refused OK,
          // builds no chain of guards.
          platform::ReplaceWindowProc(control, guard);
          platform::SendToWindow(control, platform::msg::EditLimitText,
                                 static_cast<platform::WParam>(TextLimit(row.kind)), 0);
        } else if (row.kind == KindText && row.limit > 1) {
          // One byte is left for the terminator: a 20-byte member accepts 19 characters. A limit
          // of 1 is excluded above because an edit control takes 0 as its largest limit, not as
          // none.
          platform::SendToWindow(control, platform::msg::EditLimitText, static_cast<platform::WParam>(row.limit - 1),
                                 0);
        }
        break;
      case ControlClass::ListBox:
        // For KindChoice the limit holds the address of the string id list, cast to an integer.
        if (row.kind == KindChoice)
          FillChoiceList(reinterpret_cast<const std::int32_t*>(row.limit), control, module,
                         platform::msg::ListAddString, platform::msg::ListSetItemData);
        break;
      case ControlClass::ComboBox:
        if (row.kind == KindChoice)
          FillChoiceList(reinterpret_cast<const std::int32_t*>(row.limit), control, module,
                         platform::msg::ComboAddString, platform::msg::ComboSetItemData);
        break;
      default: break;
    }
  }
}

void ShowField(std::int32_t kind, const void* member, int control_id, WindowHandle dialog, std::intptr_t limit) {
  switch (kind) {
    case KindByte: platform::SetItemInt(dialog, control_id, Load<std::uint8_t>(member), false); break;
    // The bits are loaded unsigned, and the last argument asks for a signed display: 0xFFFFFFFF
    // appears as -1.
    case KindInt: platform::SetItemInt(dialog, control_id, Load<std::uint32_t>(member), true); break;
    case KindUInt:
    case KindCount: platform::SetItemInt(dialog, control_id, Load<std::uint32_t>(member), false); break;
    case KindReal:
    case KindUReal: {
      if (IsUnsetReal(Load<std::uint32_t>(member))) {
        platform::SetItemText(dialog, control_id, "");
        break;
      }
      // The precision is the table's; a real this format cannot hold in full is shown cut.
      char text[64];
      // The limit is the number of decimals: with 2, the value 1.5 is shown as "1.50".
      std::snprintf(text, sizeof text, "%.*f", static_cast<int>(limit), static_cast<double>(Load<float>(member)));
      platform::SetItemText(dialog, control_id, text);
      break;
    }
    case KindText: ShowText(member, control_id, dialog, limit); break;
    default: break;  // check boxes and lists are set by ShowRecord itself; unknown kinds not at all
  }
}

// Returns 0 on success, or the control's id when the entry is refused, in which case the member
// keeps its old value. A text entry is never refused.
int ReadField(std::int32_t kind, WindowHandle dialog, int control_id, void* member, std::intptr_t limit) {
  bool translated = false;
  switch (kind) {
    case KindByte: {
      const std::uint32_t value = platform::GetItemInt(dialog, control_id, &translated, false);
      // The range is tested before narrowing; otherwise 300 would be stored as 44.
      if (!translated || value > 255) return control_id;
      Store(member, static_cast<std::uint8_t>(value));
      return 0;
    }
    case KindInt:
    case KindUInt: {
      const std::uint32_t value = platform::GetItemInt(dialog, control_id, &translated, kind == KindInt);
      if (!translated) return control_id;
      Store(member, value);
      return 0;
    }
    case KindReal:
    case KindUReal: {
      char text[100];
      // An empty field is refused, not read as zero.
      if (platform::GetItemText(dialog, control_id, text, sizeof text) == 0) return control_id;
      Store(member, static_cast<float>(std::strtod(text, nullptr)));
      return 0;
    }
    case KindText:
      if (limit > 0)
        platform::GetItemText(dialog, control_id, static_cast<char*>(member),
                              limit > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(limit));
      return 0;
    default: return 0;  // KindCount is shown only; other kinds are not read from an edit
  }
}

// The record must be of the type whose offsets the table holds, since members are reached by
// adding the offset to its address.
void ShowRecord(WindowHandle dialog, const FieldBinding* table, int rows, const void* record) {
  const auto* base = static_cast<const unsigned char*>(record);
  for (int i = 0; i < rows; ++i) {
    const FieldBinding& row = table[i];
    WindowHandle control = platform::ControlOf(dialog, row.control_id);
    const void* member = base + row.field_offset;
    switch (ClassifyControl(control)) {
      case ControlClass::Static:
      case ControlClass::Edit: ShowField(row.kind, member, row.control_id, dialog, row.limit); break;
      case ControlClass::ListBox:
      case ControlClass::ComboBox:
        if (row.kind == KindChoice) {
          const ControlClass box_class = ClassifyControl(control);
          const int index = FindItemByData(control, Load<std::int32_t>(member), box_class);
          // An index of -1 is widened as a signed value first, so it reaches the control as -1 and
          // clears the selection.
          platform::SendToWindow(
              control,
              box_class == ControlClass::ListBox ? platform::msg::ListSetCurSel : platform::msg::ComboSetCurSel,
              static_cast<platform::WParam>(static_cast<platform::LParam>(index)), 0);
        }
        break;
      case ControlClass::Button:
        if (row.kind == KindCheck) platform::CheckItem(dialog, row.control_id, Load<std::uint32_t>(member));
        break;
      case ControlClass::None: break;
    }
  }
}

// Rows are stored as they are read and reading stops at the first refusal, so members of earlier
// rows are already changed when an id is returned. Callers use that id to find the field at fault.
int ReadRecord(WindowHandle dialog, const FieldBinding* table, int rows, void* record) {
  auto* base = static_cast<unsigned char*>(record);
  for (int i = 0; i < rows; ++i) {
    const FieldBinding& row = table[i];
    WindowHandle control = platform::ControlOf(dialog, row.control_id);
    // A missing or disabled control leaves its member as it was.
    if (control == nullptr || !platform::IsEnabled(control)) continue;
    void* member = base + row.field_offset;
    int result = 0;
    switch (ClassifyControl(control)) {
      case ControlClass::Edit: result = ReadField(row.kind, dialog, row.control_id, member, row.limit); break;
      case ControlClass::ListBox:
      case ControlClass::ComboBox: {
        if (row.kind != KindChoice) break;
        const bool list = ClassifyControl(control) == ControlClass::ListBox;
        const platform::MessageResult selected =
            platform::SendToWindow(control, list ? platform::msg::ListGetCurSel : platform::msg::ComboGetCurSel, 0, 0);
        const platform::MessageResult data =
            selected < 0 ? platform::kListError
                         : platform::SendToWindow(
                               control, list ? platform::msg::ListGetItemData : platform::msg::ComboGetItemData,
                               static_cast<platform::WParam>(selected), 0);
        // With no item selected, the list error code is stored in place of an id.
        Store(member, static_cast<std::int32_t>(data));
        break;
      }
      case ControlClass::Button:
        if (row.kind == KindCheck)
          Store(member, static_cast<std::int32_t>(platform::ItemCheckState(dialog, row.control_id)));
        break;
      default: break;
    }
    if (result != 0) {
      // Posted, not sent, so the focus moves after the current message has been handled; the final
      // 1 says that the first parameter is a control handle.
      platform::PostToWindow(dialog, platform::msg::NextDlgCtl, reinterpret_cast<platform::WParam>(control), 1);
      return result;
    }
  }
  return 0;
}
