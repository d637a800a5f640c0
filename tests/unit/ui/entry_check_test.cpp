// The entry checks of numeric edits: which character each kind lets through where, on text
// and selection alone, and typed into a guarded edit through the dialog manager.
#include "ui/entry_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/unit/ui/test_dialog.h"

namespace {

using platform::KeyCode;
using platform::headless::Press;
using platform::headless::Text;
using platform::headless::Type;
using testsupport::PrintTo;
using uitest::DialogTest;

// What FilterEntryChar returns in place of a character it refuses; one that it lets through comes
// back unchanged.
constexpr char kBell = 7;

// One call of FilterEntryChar. The selection runs from start up to but not including end, and
// equal values are a bare caret.
struct FilterCase {
  const char* label;
  std::int32_t kind;
  char typed;
  const char* text;
  unsigned start, end;  // selection
  char expected;
};

// The selection counts because the typed character replaces it. In "1.5" the range 1 to 2 covers
// the point, so a new point passes; 0 to 1 covers only the digit, and the result would have two. A
// sign passes into an empty text or over a selection that starts at 0, but not at a bare caret
// before 12. A zero is refused in an empty integer, yet passes over a selected 5.
const FilterCase kFilterCases[] = {
    {"zero into empty byte", KindByte, '0', "", 0, 0, kBell},
    {"zero into empty int", KindInt, '0', "", 0, 0, kBell},
    {"zero into empty uint", KindUInt, '0', "", 0, 0, kBell},
    {"zero into empty real", KindReal, '0', "", 0, 0, '0'},
    {"zero after a digit", KindUInt, '0', "1", 1, 1, '0'},
    {"zero over a selected text", KindByte, '0', "5", 0, 1, '0'},
    {"second point, nothing selected", KindReal, '.', "1.5", 3, 3, kBell},
    {"second point over the first", KindReal, '.', "1.5", 1, 2, '.'},
    {"second point over a digit only", KindUReal, '.', "1.5", 0, 1, kBell},
    {"first point", KindUReal, '.', "15", 2, 2, '.'},
    {"point into an integer", KindUInt, '.', "", 0, 0, kBell},
    {"sign into empty int", KindInt, '-', "", 0, 0, '-'},
    {"sign at the caret before 12", KindInt, '-', "12", 0, 0, kBell},
    {"sign over all of 12", KindInt, '-', "12", 0, 2, '-'},
    {"sign over the digit of -5", KindInt, '-', "-5", 1, 2, kBell},
    {"sign over the sign of -5", KindInt, '-', "-5", 0, 1, '-'},
    {"plus over the start", KindReal, '+', "3", 0, 1, '+'},
    {"plus over a selection past the start", KindReal, '+', "35", 1, 2, kBell},
    {"sign into unsigned real", KindUReal, '-', "", 0, 0, kBell},
    {"sign into uint", KindUInt, '-', "", 0, 0, kBell},
    {"sign into byte", KindByte, '+', "", 0, 0, kBell},
    {"letter", KindInt, 'a', "", 0, 0, kBell},
    {"blank", KindReal, ' ', "1", 1, 1, kBell},
    {"ctrl-V", KindUInt, 22, "", 0, 0, kBell},
    {"ctrl-C", KindUInt, 3, "12", 0, 2, kBell},
};

class FilterEntryCharTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterEntryCharTest, PassesOrRefuses) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(FilterEntryChar(c.kind, c.typed, c.text, c.start, c.end), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterEntryCharTest, ::testing::ValuesIn(kFilterCases));

// Moves the focus as the dialog manager does from the keyboard: the whole text is selected.
void FocusOn(platform::WindowHandle dialog, int id) {
  // As with the Windows message of this kind, the last argument of 1 says that the other one holds
  // a control's handle and not a direction.
  platform::SendToWindow(dialog, platform::msg::NextDlgCtl,
                         reinterpret_cast<platform::WParam>(platform::ControlOf(dialog, id)), 1);
}

// Keys sent one after another to a real edit, so that the length limit of the control acts
// together with the character check.
struct TypingCase {
  const char* label;
  int control;
  const char* keys;
  const char* expected;
};

// A refused key is dropped and typing goes on: in "1.5.2" the second point is lost and the 2 joins
// on as "1.52". The long real has 14 characters, of which the first 12 stay, sign and point
// included.
const TypingCase kTypingCases[] = {
    {"leading zero refused", uitest::kByteEdit, "0", ""},
    {"one then zero", uitest::kByteEdit, "10", "10"},
    {"three characters at most", uitest::kByteEdit, "1234", "123"},
    {"sign after a digit refused", uitest::kIntEdit, "5-", "5"},
    {"sign first", uitest::kIntEdit, "-5", "-5"},
    {"second point refused", uitest::kURealEdit, "1.5.2", "1.52"},
    {"twelve characters of a real", uitest::kRealEdit, "-1.23456789012", "-1.234567890"},
    {"letters refused", uitest::kUIntEdit, "4a2", "42"},
    {"backspace passes", uitest::kUIntEdit, "12\b3", "13"},
    {"an unguarded text edit takes anything, up to its limit", uitest::kTextEdit, "ab-.0xyz9", "ab-.0xy"},
};

class TypingTest : public DialogTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, TypedIntoTheEdit) {
  const TypingCase& c = GetParam();
  std::string shown;
  Run({[&](platform::WindowHandle dialog) {
    FocusOn(dialog, c.control);
    Type(dialog, c.keys);
    shown = Text(dialog, c.control);
  }});
  EXPECT_EQ(shown, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingTest, ::testing::ValuesIn(kTypingCases));

// Pasting can reach an edit by a key, by a control character and by a message, and a guard that
// missed one of them would let unchecked text in.
TEST_F(DialogTest, PastingIntoAGuardedEditChangesNothing) {
  // Digits only, which the unsigned edit would take if they were typed. That the 7 stays alone
  // therefore shows that pasting itself is stopped, not that these characters are.
  platform::SetClipboardText("42");
  Run({[](platform::WindowHandle dialog) {
    FocusOn(dialog, uitest::kUIntEdit);
    Type(dialog, "7");
    Press(dialog, KeyCode::Paste);                                                                       // shift-Insert
    Type(dialog, "\x16");                                                                                // ctrl-V
    platform::SendToWindow(platform::ControlOf(dialog, uitest::kUIntEdit), platform::msg::Paste, 0, 0);  // menu
    EXPECT_EQ(Text(dialog, uitest::kUIntEdit), "7");

    // The same keys paste into an edit without a check.
    FocusOn(dialog, uitest::kTextEdit);
    Press(dialog, KeyCode::Paste);
    Type(dialog, "\x16");
    // Each of the two keys pasted once, which also shows that the clipboard did hold the text
    // while the guarded edit ignored it.
    EXPECT_EQ(Text(dialog, uitest::kTextEdit), "4242");
  }});
}

// Both replacements would be refused without the selection: a zero cannot open an empty byte edit,
// and a sign cannot follow 12. Their success shows that moving by Tab and BackTab selected the old
// text.
TEST_F(DialogTest, TabMovesOnAndSelectsTheWholeTextSoThatTypingReplacesIt) {
  Run({[](platform::WindowHandle dialog) {
    FocusOn(dialog, uitest::kByteEdit);
    Type(dialog, "5");
    Press(dialog, KeyCode::Tab);
    EXPECT_EQ(platform::headless::FocusedId(dialog), uitest::kIntEdit);
    Type(dialog, "12");
    Press(dialog, KeyCode::BackTab);
    Type(dialog, "0");  // a zero over the selected 5
    EXPECT_EQ(Text(dialog, uitest::kByteEdit), "0");
    Press(dialog, KeyCode::Tab);
    Type(dialog, "-");  // a sign over all of 12
    EXPECT_EQ(Text(dialog, uitest::kIntEdit), "-");
  }});
}

}  // namespace
