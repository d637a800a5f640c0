// The table-driven field binding of the property dialogs: one FieldBinding row per control
// names the control, the kind of value, where the value lives in a plain record and a per-kind
// limit; three passes move values between the record and the dialog's controls.
#pragma once

#include <cstdint>

#include "platform/dialogs.h"
#include "settings/driver_settings.h"

// One row of a binding table. A table is an array of rows with an explicit row count.
struct FieldBinding {
  std::int32_t control_id;
  std::int32_t kind;          // a FieldKind
  std::int32_t field_offset;  // byte position of the member in the record
  // KindReal/KindUReal: decimals shown; KindText: buffer size with the terminator; KindChoice:
  // the address of a zero-terminated list of string ids (so the column is pointer-sized).
  std::intptr_t limit;
};

// The class of a control, by its window class name (compared without regard to case).
enum class ControlClass { None, Static, Edit, ListBox, ComboBox, Button };

// Puts the entry checks and text limits on edit controls and fills list and combo boxes.
// Run once from the dialog's start-up handler, before ShowRecord.
void PrepareControls(platform::WindowHandle dialog, platform::ModuleHandle module, const FieldBinding* table, int rows);
// Record to controls.
void ShowRecord(platform::WindowHandle dialog, const FieldBinding* table, int rows, const void* record);
// Controls to record, in table order: 0 when every enabled, bound control was converted, else
// the id of the first that failed (the focus is then moved there and later rows are not read).
int ReadRecord(platform::WindowHandle dialog, const FieldBinding* table, int rows, void* record);

// The conversions of one member behind the two passes.
void ShowField(std::int32_t kind, const void* member, int control_id, platform::WindowHandle dialog,
               std::intptr_t limit);
// 0, or `control_id` when the text could not be converted (the member is then unchanged).
int ReadField(std::int32_t kind, platform::WindowHandle dialog, int control_id, void* member, std::intptr_t limit);

ControlClass ClassifyControl(platform::WindowHandle control);

// Adds the strings of a zero-terminated list of string ids to a box, each item's data being
// its string id.
void FillChoiceList(const std::int32_t* string_ids, platform::WindowHandle box, platform::ModuleHandle module,
                    unsigned add_string_message, unsigned set_item_data_message);
// The index of the first item whose data equals `value`, or -1.
int FindItemByData(platform::WindowHandle box, std::int32_t value, ControlClass box_class);

// A 32-bit real that stands for "not set": exactly six bit patterns.
bool IsUnsetReal(std::uint32_t bits);
