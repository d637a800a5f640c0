// The dialog manager on its headless backend: the dialog item number reader, keyboard
// navigation and the default buttons, the modal loop and its owner.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dialog_headless.h"
#include "tests/support/case_name.h"
#include "tests/support/headless_dialogs.h"

namespace {

using platform::KeyCode;
using platform::WindowHandle;
using testsupport::PrintTo;
namespace headless = platform::headless;
namespace style = platform::style;

// The order here is the tab order the key test walks: 1, 7, 10, 12 and back to 1. The label has no
// TabStop and control 11 is disabled, so both are passed over. Adding or moving a control changes
// the ids that test expects.
constexpr platform::DialogControlTemplate kControls[] = {
    {1, platform::kButtonClass, "OK", 0, 0, 40, 14, style::DefPushButton | style::TabStop},
    {7, platform::kButtonClass, "&Apply", 50, 0, 40, 14, style::PushButton | style::TabStop},
    {-1, platform::kStaticClass, "Label", 0, 20, 40, 8, style::StaticRight},
    {10, platform::kEditClass, "", 50, 20, 40, 12, style::Border | style::TabStop},
    {11, platform::kEditClass, "", 50, 40, 40, 12, style::Border | style::TabStop | style::Disabled},
    {12, platform::kEditClass, "", 50, 60, 40, 12, style::Border | style::TabStop},
};
// The closing 6 is the number of entries in kControls and has to change with it.
constexpr platform::DialogTemplate kTemplates[] = {
    {700, "Manager", 0, 0, 120, 90, "MS Sans Serif", 8, style::Popup | style::Caption, kControls, 6},
};
const platform::ModuleResources kResources = {nullptr, 0, nullptr, nullptr, 0, kTemplates, 1};
platform::ModuleHandle Module() { return &kResources; }

// One text for the number reader and its expected outcome. The value counts only where translated
// is true.
struct NumberCase {
  const char* label;
  const char* text;
  bool is_signed;
  bool translated;
  std::uint32_t value;
};

// The limits are tried from both sides: 4294967295 fits 32 unsigned bits and one more is refused,
// 2147483647 is the last signed value and 2147483648 is refused. Negative results come back as
// their 32-bit pattern, so -2147483648 reads as 0x80000000. Blanks around the number are accepted,
// but not inside it.
const NumberCase kNumberCases[] = {
    {"digits", "42", false, true, 42},
    {"blanks around", " 7 ", false, true, 7},
    {"negative, signed", "-5", true, true, static_cast<std::uint32_t>(-5)},
    {"negative, unsigned", "-5", false, false, 0},
    {"empty", "", false, false, 0},
    {"a lone sign", "-", true, false, 0},
    {"largest unsigned", "4294967295", false, true, 4294967295u},
    {"beyond 32 bits", "4294967296", false, false, 0},
    {"largest signed", "2147483647", true, true, 2147483647u},
    {"beyond signed", "2147483648", true, false, 0},
    {"smallest signed", "-2147483648", true, true, 0x80000000u},
    {"a letter after", "12a", false, false, 0},
    {"a blank inside", "1 2", false, false, 0},
};

// Registers the template for the length of one test and records the commands its dialogs receive.
// The list is static because Proc is a plain callback with no fixture to reach, which is why SetUp
// has to empty it before each test.
class DialogManagerTest : public ::testing::Test {
 protected:
  DialogManagerTest() { platform::RegisterModuleResources(Module(), &kResources); }
  ~DialogManagerTest() override { platform::UnregisterModuleResources(Module()); }

  // Commands the dialog received, by id.
  static inline std::vector<int> commands;
  static platform::MessageResult Proc(WindowHandle dialog, unsigned message, platform::WParam wparam,
                                      platform::LParam) {
    if (message == platform::msg::InitDialog) return 1;
    if (message != platform::msg::Command) return 0;
    // The low 16 bits of wparam hold the control id.
    commands.push_back(static_cast<int>(wparam & 0xFFFF));
    // No control in the template has id 2. It arrives when Escape is pressed, and ending the
    // dialog here makes RunModalDialog return 2.
    if ((wparam & 0xFFFF) == 2) platform::EndDialog(dialog, 2);
    return 1;
  }

  void SetUp() override { commands.clear(); }
  testsupport::ScopedHeadlessDialogs headless_;
};

class NumberTest : public DialogManagerTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberTest, ReadsTheTextAsADecimalNumber) {
  const NumberCase& c = GetParam();
  WindowHandle dialog = platform::CreateModelessDialog(Module(), 700, nullptr, Proc, 0);
  ASSERT_NE(dialog, nullptr);
  platform::SetItemText(dialog, 10, c.text);
  // Starts as the opposite of what is expected, so a call that never writes the flag fails the
  // test.
  bool translated = !c.translated;
  const std::uint32_t value = platform::GetItemInt(dialog, 10, &translated, c.is_signed);
  EXPECT_EQ(translated, c.translated);
  if (c.translated) {
    EXPECT_EQ(value, c.value);
  }
  platform::DestroyDialog(dialog);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberTest, ::testing::ValuesIn(kNumberCases));

TEST_F(DialogManagerTest, KeysMoveTheFocusAndPressTheButtons) {
  // The step has to be queued before RunModalDialog, which returns only once the dialog has ended.
  // The modal loop runs the step and hands it the dialog.
  headless::QueueStep([](WindowHandle dialog) {
    EXPECT_EQ(headless::FocusedId(dialog), 1);  // the first tab stop
    headless::Press(dialog, KeyCode::Tab);
    headless::Press(dialog, KeyCode::Tab);
    EXPECT_EQ(headless::FocusedId(dialog), 10);  // the label is no tab stop
    headless::Press(dialog, KeyCode::Tab);
    EXPECT_EQ(headless::FocusedId(dialog), 12);  // nor a disabled edit
    headless::Press(dialog, KeyCode::Tab);
    EXPECT_EQ(headless::FocusedId(dialog), 1);  // round again
    headless::Press(dialog, KeyCode::BackTab);
    EXPECT_EQ(headless::FocusedId(dialog), 12);
    headless::Press(dialog, KeyCode::Enter);  // from an edit: the default button
    headless::Type(dialog, "x");              // into the edit, not a mnemonic
    headless::Press(dialog, KeyCode::BackTab);
    // Two steps back from edit 12 lead over edit 10 to button 7, where the next Enter lands.
    headless::Press(dialog, KeyCode::BackTab);
    headless::Press(dialog, KeyCode::Enter);  // on a push button: that button
    headless::Type(dialog, "a");              // on a button: the button named "&Apply"
    headless::Press(dialog, KeyCode::Escape);
  });
  EXPECT_EQ(platform::RunModalDialog(Module(), 700, nullptr, Proc, 0), 2);
  // In order: 1 from Enter in the edit, 7 from Enter on the button, 7 from the mnemonic and 2 from
  // Escape. The "x" typed into the edit adds nothing.
  EXPECT_EQ(commands, (std::vector<int>{1, 7, 7, 2}));
}

TEST_F(DialogManagerTest, AModalDialogDisablesItsOwnerAndNobodyAnsweringCancelsIt) {
  WindowHandle owner = platform::CreateModelessDialog(Module(), 700, nullptr, Proc, 0);
  platform::ShowWindow(owner, true);
  ASSERT_EQ(platform::ActiveWindow(), owner);
  bool owner_enabled = true;
  WindowHandle active = nullptr;
  // The owner's state is captured here because it holds only while the modal dialog is open:
  // afterwards the owner is enabled again. The step does not end the dialog, which leads to the
  // cancellation.
  headless::QueueStep([&](WindowHandle dialog) {
    owner_enabled = platform::IsEnabled(owner);
    active = platform::ActiveWindow();
    EXPECT_EQ(platform::ParentOf(dialog), owner);
  });
  // The second wait finds no step: the dialog is cancelled without asking it.
  EXPECT_EQ(platform::RunModalDialog(Module(), 700, owner, Proc, 0), 2);
  EXPECT_FALSE(owner_enabled);
  EXPECT_NE(active, owner);
  EXPECT_TRUE(platform::IsEnabled(owner));
  EXPECT_EQ(headless::UnscriptedEnds(), 1);
  // The result 2 did not pass through Proc, which would have recorded a command. The headless
  // backend counts such an ending in UnscriptedEnds().
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(platform::RunModalDialog(Module(), 999, owner, Proc, 0), -1);  // no such template
  platform::DestroyDialog(owner);
  EXPECT_FALSE(platform::IsWindow(owner));
}

}  // namespace
