// The three passes of the binding engine over a dialog of every control class, and the
// centring of a window.
#include "ui/field_binding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "tests/support/case_name.h"
#include "tests/unit/ui/test_dialog.h"
#include "ui/center_window.h"

namespace {

using platform::headless::Text;
using testsupport::PrintTo;
using uitest::DialogTest;
using uitest::kBindings;
using uitest::kRows;
using uitest::Record;

// The message is passed in because list and combo boxes have different ones for this. The index
// counts from 0, and -1 means that nothing is selected.
int SelectedIndex(platform::WindowHandle dialog, int id, unsigned message) {
  return static_cast<int>(platform::SendToWindow(platform::ControlOf(dialog, id), message, 0, 0));
}

TEST_F(DialogTest, ShowRecordPutsEveryKindInItsControl) {
  Record record{};
  record.byte = 200;
  record.integer = -5;
  // Above 2147483647, the largest signed 32-bit value, so formatting it as signed would show a
  // negative number.
  record.uinteger = 4000000000u;
  // The reals used here are exact in binary, so the texts depend only on the decimals each control
  // is given: 1.5 is shown as "1.50" in one and 2.5 as "2.5" in another.
  record.real = 1.5f;
  record.ureal = 2.5f;
  std::memcpy(record.text, "abcdefgh", 8);  // no terminator: only the buffer is shown
  record.count = 7;
  record.shown_real = -0.125f;
  // The record holds an item's id, not its position: 502 belongs to the second item, hence index 1
  // below.
  record.choice = 502;
  record.combo_choice = 999;  // no such item
  record.check = 2;
  Run({[&](platform::WindowHandle dialog) {
    ShowRecord(dialog, kBindings, kRows, &record);
    EXPECT_EQ(Text(dialog, uitest::kByteEdit), "200");
    EXPECT_EQ(Text(dialog, uitest::kIntEdit), "-5");
    EXPECT_EQ(Text(dialog, uitest::kUIntEdit), "4000000000");
    EXPECT_EQ(Text(dialog, uitest::kRealEdit), "1.50");
    EXPECT_EQ(Text(dialog, uitest::kURealEdit), "2.5");
    EXPECT_EQ(Text(dialog, uitest::kTextEdit), "abcdefgh");
    EXPECT_EQ(Text(dialog, uitest::kCountStatic), "7");
    EXPECT_EQ(Text(dialog, uitest::kRealStatic), "-0.125");
    EXPECT_EQ(SelectedIndex(dialog, uitest::kList, platform::msg::ListGetCurSel), 1);
    EXPECT_EQ(SelectedIndex(dialog, uitest::kCombo, platform::msg::ComboGetCurSel), -1);
    EXPECT_EQ(platform::ItemCheckState(dialog, uitest::kCheck), 2u);
  }});
}

TEST_F(DialogTest, PrepareControlsFillsTheBoxesWithTheirStringsAndIds) {
  // Nothing in this test fills the combo box, so its strings and ids must be there by the time Run
  // calls the step.
  Run({[](platform::WindowHandle dialog) {
    platform::WindowHandle combo = platform::ControlOf(dialog, uitest::kCombo);
    ASSERT_EQ(platform::SendToWindow(combo, platform::msg::ComboGetCount, 0, 0), 2);
    EXPECT_EQ(platform::SendToWindow(combo, platform::msg::ComboGetItemData, 1, 0), 502);
    EXPECT_EQ(FindItemByData(combo, 501, ControlClass::ComboBox), 0);
    // An id that no item has gives -1, which keeps it apart from index 0, the first item.
    EXPECT_EQ(FindItemByData(combo, 0, ControlClass::ComboBox), -1);
  }});
}

struct UnsetCase {
  const char* label;
  std::uint32_t bits;
  const char* shown;
};

// The cases are given as bits because NaNs differ only there and never compare equal, not even to
// themselves. The neighbour 00800001 is about 1.2e-38 and not among the patterns, so it is
// formatted and rounds to "0.000".
const UnsetCase kUnsetCases[] = {
    {"smallest normal", 0x00800000u, ""},
    {"largest finite", 0x7F7FFFFFu, ""},
    {"NaN 7FA00000", 0x7FA00000u, ""},
    {"NaN 7FE0FFFF", 0x7FE0FFFFu, ""},
    {"NaN 7FFFFFFF", 0x7FFFFFFFu, ""},
    {"NaN FFFFFFFF", 0xFFFFFFFFu, ""},
    {"another NaN is formatted", 0x7FC00000u, "nan"},
    {"next to the smallest normal", 0x00800001u, "0.000"},
    {"zero", 0x00000000u, "0.000"},
};

class UnsetRealTest : public DialogTest, public ::testing::WithParamInterface<UnsetCase> {};

TEST_P(UnsetRealTest, ShownEmptyOnlyForTheSixPatterns) {
  const UnsetCase& c = GetParam();
  Record record{};
  // Takes the bits over as they are; an ordinary conversion would turn the integer's value into a
  // float.
  record.shown_real = std::bit_cast<float>(c.bits);
  std::string shown = "(not shown)";
  Run({[&](platform::WindowHandle dialog) {
    // With a text already there, an empty result shows that ShowRecord cleared the control and did
    // not merely skip it.
    platform::SetItemText(dialog, uitest::kRealStatic, "old");
    ShowRecord(dialog, kBindings, kRows, &record);
    shown = Text(dialog, uitest::kRealStatic);
  }});
  EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsetRealTest, ::testing::ValuesIn(kUnsetCases));

// Texts put straight into the edits (the entry checks would not let most of them be typed).
void Fill(platform::WindowHandle dialog, const char* byte, const char* integer, const char* uinteger,
          const char* real) {
  platform::SetItemText(dialog, uitest::kByteEdit, byte);
  platform::SetItemText(dialog, uitest::kIntEdit, integer);
  platform::SetItemText(dialog, uitest::kUIntEdit, uinteger);
  platform::SetItemText(dialog, uitest::kRealEdit, real);
  // The same in every test that calls Fill: a lone point reads as 0 and is no failure, so only the
  // four parameters decide where ReadRecord stops.
  platform::SetItemText(dialog, uitest::kURealEdit, ".");
  platform::SetItemText(dialog, uitest::kTextEdit, "abcdefghij");
}

TEST_F(DialogTest, ReadRecordConvertsEveryEnabledControl) {
  Record record{};
  // A marker for the row whose control the dialog does not have; it must survive the call.
  record.missing = 77;
  int result = -1;
  Run({[&](platform::WindowHandle dialog) {
    // Blanks around a number are accepted, and 255 is the largest value a byte holds.
    Fill(dialog, " 255 ", "-12", "7", "-");
    platform::SendToWindow(platform::ControlOf(dialog, uitest::kList), platform::msg::ListSetCurSel, 0, 0);
    platform::CheckItem(dialog, uitest::kCheck, 1);
    result = ReadRecord(dialog, kBindings, kRows, &record);
  }});
  // 0 means that all rows were read; otherwise the result is the id of the control that failed.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(record.byte, 255);
  EXPECT_EQ(record.integer, -12);
  EXPECT_EQ(record.uinteger, 7u);
  EXPECT_EQ(record.real, 0.0f);          // a lone sign holds no number
  EXPECT_EQ(record.ureal, 0.0f);         // nor a lone point
  EXPECT_STREQ(record.text, "abcdefg");  // at most the buffer less its terminator
  EXPECT_EQ(record.choice, 501);
  EXPECT_EQ(record.combo_choice, -1);  // no selection
  EXPECT_EQ(record.check, 1);
  EXPECT_EQ(record.missing, 77u);  // no such control: not touched
}

struct FailureCase {
  const char* label;
  const char* byte;
  const char* integer;
  const char* uinteger;
  const char* real;
  int failed;
};

// Each case spoils one edit and keeps those before it valid. 4294967296 is 2^32, one more than 32
// bits hold. A lone minus fails in an integer, although the test above reads it as 0 in a real.
const FailureCase kFailureCases[] = {
    {"empty byte", "", "1", "1", "1", uitest::kByteEdit},
    {"byte above 255", "256", "1", "1", "1", uitest::kByteEdit},
    {"empty int", "9", "", "1", "1", uitest::kIntEdit},
    {"lone minus in an int", "9", "-", "1", "1", uitest::kIntEdit},
    {"empty uint", "9", "1", "", "1", uitest::kUIntEdit},
    {"uint beyond 32 bits", "9", "1", "4294967296", "1", uitest::kUIntEdit},
    {"empty real", "9", "1", "1", "", uitest::kRealEdit},
};

class ReadFailureTest : public DialogTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReadFailureTest, StopsAtTheFirstFailureAndMovesTheFocusThere) {
  const FailureCase& c = GetParam();
  Record record{};
  // These values all differ from the 9 and the 1s in the valid edits, so each field shows
  // afterwards whether its row was stored.
  record.byte = 1;
  record.integer = 2;
  record.uinteger = 3;
  record.real = 4.0f;
  record.ureal = 5.0f;
  int result = -1;
  int focus = 0;
  Run({[&](platform::WindowHandle dialog) {
         Fill(dialog, c.byte, c.integer, c.uinteger, c.real);
         result = ReadRecord(dialog, kBindings, kRows, &record);
       },
       [&](platform::WindowHandle dialog) { focus = platform::headless::FocusedId(dialog); }});
  EXPECT_EQ(result, c.failed);
  EXPECT_EQ(focus, c.failed);
  // Rows before the failure are stored; the failing one and those after it keep their values.
  EXPECT_EQ(record.byte, c.failed > uitest::kByteEdit ? 9 : 1);
  // Comparing ids works only while they rise in the order of the rows. If the unsigned edit fails,
  // byte has become 9 and integer 1, while uinteger is still 3. No case gets past the real edit,
  // so the last two fields never change.
  EXPECT_EQ(record.integer, c.failed > uitest::kIntEdit ? 1 : 2);
  EXPECT_EQ(record.uinteger, c.failed > uitest::kUIntEdit ? 1u : 3u);
  EXPECT_EQ(record.real, 4.0f);
  EXPECT_EQ(record.ureal, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFailureTest, ::testing::ValuesIn(kFailureCases));

// The byte edit is left empty, which would fail if it were read, as the first failure case shows.
// Success with 42 kept means that the row was skipped.
TEST_F(DialogTest, ADisabledControlIsNotRead) {
  Record record{};
  record.byte = 42;
  int result = -1;
  Run({[&](platform::WindowHandle dialog) {
    Fill(dialog, "", "1", "1", "1");
    platform::EnableWindow(platform::ControlOf(dialog, uitest::kByteEdit), false);
    result = ReadRecord(dialog, kBindings, kRows, &record);
  }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(record.byte, 42);
}

// The test dialog is 200 x 100 dialog units: 306 x 187 on the headless screen of 1024 x 768,
// whose client area is 300 x 162 from 3, 22 inside the frame.
struct CentreCase {
  // owner_x and owner_y place the owner's outer corner and mean nothing when owned is false; x and
  // y are where the centred window's corner must end up.
  const char* label;
  bool owned;
  int owner_x, owner_y;
  int x, y;
};

// Over an owner at 300, 200 the client area starts at 303, 222, so x is 303 + 150 - 153 = 300 and
// y is 222 + 81 - 93 = 210, each half rounded down on its own. On the screen the same sum gives
// 384 - 93 = 291. The fallback for a window that would leave the screen is one pixel higher, since
// (768 - 187) / 2 rounds down to 290.
const CentreCase kCentreCases[] = {
    {"over the owner's client area, though larger than it", true, 300, 200, 300, 210},
    {"at the screen's origin", true, 0, 0, 0, 10},
    {"left of the screen: on the screen's centre", true, -50, 0, 359, 290},
    {"past the right edge: on the screen's centre", true, 800, 0, 359, 290},
    {"past the bottom edge: on the screen's centre", true, 0, 600, 359, 290},
    {"without an owner: the same formula on the screen", false, 0, 0, 359, 291},
};

class CenterWindowTest : public DialogTest, public ::testing::WithParamInterface<CentreCase> {};

// Returning 0 from a dialog procedure means that the message was not handled, so the dialogs get
// default behaviour and do nothing about their own position.
platform::MessageResult Plain(platform::WindowHandle, unsigned, platform::WParam, platform::LParam) { return 0; }

TEST_P(CenterWindowTest, Places) {
  const CentreCase& c = GetParam();
  platform::WindowHandle owner = nullptr;
  if (c.owned) {
    owner = platform::CreateModelessDialog(uitest::Module(), uitest::kTemplateId, nullptr, Plain, 0);
    ASSERT_NE(owner, nullptr);
    // Sets the size as well as the place, so that the owner's client area is the one the expected
    // positions are worked out from.
    platform::MoveWindow(owner, c.owner_x, c.owner_y, 306, 187, false);
  }
  platform::WindowHandle window =
      platform::CreateModelessDialog(uitest::Module(), uitest::kTemplateId, owner, Plain, 0);
  ASSERT_NE(window, nullptr);
  // The window starts hidden, so its being visible at the end is the work of CenterWindow and its
  // second argument.
  EXPECT_FALSE(platform::IsVisible(window));
  CenterWindow(window, true);
  const platform::Rect placed = platform::WindowRect(window);
  EXPECT_EQ(placed.left, c.x);
  EXPECT_EQ(placed.top, c.y);
  // Centring must move the window without resizing it, even over a client area smaller than the
  // window.
  EXPECT_EQ(placed.right - placed.left, 306);
  EXPECT_EQ(placed.bottom - placed.top, 187);
  EXPECT_TRUE(platform::IsVisible(window));
  // The owned window goes first: on Windows, destroying an owner also destroys the windows it
  // owns, which would leave this handle dead.
  platform::DestroyDialog(window);
  platform::DestroyDialog(owner);
}

INSTANTIATE_TEST_SUITE_P(Cases, CenterWindowTest, ::testing::ValuesIn(kCentreCases));

}  // namespace
