// A dialog of every control class the binding engine knows, bound to a record of every kind,
// in a template of a module of its own; and a modal run of it driven by headless steps.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/dialog_headless.h"
#include "platform/dialogs.h"
#include "tests/support/headless_dialogs.h"
#include "ui/field_binding.h"

namespace uitest {

namespace style = platform::style;

// kMissing has a row in kBindings but no control in kControls, so the prepared dialog also meets a
// binding whose control is not there. A new control needs an id of its own here, used in both
// tables.
enum : int {
  kByteEdit = 10,
  kIntEdit,
  kUIntEdit,
  kRealEdit,
  kURealEdit,
  kTextEdit,
  kCountStatic = 20,
  kRealStatic,
  kList = 30,
  kCombo,
  kCheck = 40,
  kMissing = 99,
};
constexpr unsigned kTemplateId = 900;
// 501 and 502 are ids in kStrings, the texts "first" and "second"; the closing 0 names no string
// there. The list and the combo box share this array, and its address travels in the last column
// of their rows in kBindings.
constexpr std::int32_t kChoiceIds[] = {501, 502, 0};

constexpr std::uint32_t kEditStyle = style::Border | style::TabStop | style::EditAutoHScroll;
constexpr platform::DialogControlTemplate kControls[] = {
    {platform::kIdOk, platform::kButtonClass, "OK", 5, 80, 40, 14, style::DefPushButton | style::TabStop},
    {kByteEdit, platform::kEditClass, "", 5, 5, 40, 12, kEditStyle},
    {kIntEdit, platform::kEditClass, "", 5, 20, 40, 12, kEditStyle},
    {kUIntEdit, platform::kEditClass, "", 5, 35, 40, 12, kEditStyle},
    {kRealEdit, platform::kEditClass, "", 50, 5, 40, 12, kEditStyle},
    {kURealEdit, platform::kEditClass, "", 50, 20, 40, 12, kEditStyle},
    {kTextEdit, platform::kEditClass, "", 50, 35, 40, 12, kEditStyle},
    {kCountStatic, platform::kStaticClass, "", 100, 5, 40, 8, style::StaticLeft},
    {kRealStatic, platform::kStaticClass, "", 100, 20, 40, 8, style::StaticLeft},
    {kList, platform::kListBoxClass, "", 100, 35, 40, 30, style::TabStop},
    {kCombo, platform::kComboBoxClass, "", 150, 5, 40, 30, style::TabStop},
    {kCheck, platform::kButtonClass, "Check", 150, 40, 40, 10, 0x0003 | style::TabStop},
};
constexpr platform::DialogTemplate kTemplates[] = {
    {kTemplateId, "Test", 0, 0, 200, 100, "MS Sans Serif", 8, style::Popup | style::Caption, kControls,
     sizeof kControls / sizeof kControls[0]},
};
constexpr platform::StringResource kStrings[] = {{501, "first"}, {502, "second"}};
// The counts 2 and 1 are written by hand and must follow kStrings and kTemplates when those grow;
// the control count inside the template is taken from its array.
inline const platform::ModuleResources kResources = {kStrings, 2, nullptr, nullptr, 0, kTemplates, 1};

// Fields may move, since kBindings takes their places with offsetof, but the 8 in the row of text
// repeats the size of that array and has to change with it.
struct Record {
  std::uint8_t byte;
  std::int32_t integer;
  std::uint32_t uinteger;
  float real;
  float ureal;
  char text[8];
  std::uint32_t count;
  float shown_real;
  std::int32_t choice;
  std::int32_t combo_choice;
  std::int32_t check;
  std::uint32_t missing;
};

#define UI_MEMBER(name) static_cast<std::int32_t>(offsetof(Record, name))
// Declared const and not constexpr, since a pointer turned into an integer by reinterpret_cast is
// no constant expression.
inline const FieldBinding kBindings[] = {
    {kByteEdit, KindByte, UI_MEMBER(byte), 0},
    {kIntEdit, KindInt, UI_MEMBER(integer), 0},
    {kUIntEdit, KindUInt, UI_MEMBER(uinteger), 0},
    {kRealEdit, KindReal, UI_MEMBER(real), 2},
    {kURealEdit, KindUReal, UI_MEMBER(ureal), 1},
    {kTextEdit, KindText, UI_MEMBER(text), 8},
    {kCountStatic, KindCount, UI_MEMBER(count), 0},
    {kRealStatic, KindReal, UI_MEMBER(shown_real), 3},
    {kList, KindChoice, UI_MEMBER(choice), reinterpret_cast<std::intptr_t>(kChoiceIds)},
    {kCombo, KindChoice, UI_MEMBER(combo_choice), reinterpret_cast<std::intptr_t>(kChoiceIds)},
    {kCheck, KindCheck, UI_MEMBER(check), 0},
    {kMissing, KindUInt, UI_MEMBER(missing), 0},
};
#undef UI_MEMBER
constexpr int kRows = sizeof kBindings / sizeof kBindings[0];

// The test module: any address of this image stands for it.
inline platform::ModuleHandle Module() { return &kResources; }

class DialogTest : public ::testing::Test {
 protected:
  // headless_ is constructed before this body runs and destroyed after the destructor's body, so
  // the resources are registered and removed while the headless dialogs are in place.
  DialogTest() { platform::RegisterModuleResources(Module(), &kResources); }
  ~DialogTest() override { platform::UnregisterModuleResources(Module()); }

  // Runs the test dialog with its controls prepared, taking `steps` one per wait; the dialog
  // is ended after the last.
  void Run(std::initializer_list<platform::headless::Step> steps) {
    // Steps are queued before the modal call because that call comes back only once the dialog has
    // ended. Two given steps make a queue of three, the last of which ends the dialog with 1.
    for (const auto& step : steps) platform::headless::QueueStep(step);
    platform::headless::QueueStep([](platform::WindowHandle dialog) { platform::EndDialog(dialog, 1); });
    platform::RunModalDialog(Module(), kTemplateId, nullptr, Prepare, 0);
    EXPECT_EQ(platform::headless::UnscriptedEnds(), 0);
  }

 private:
  // Static, so that it can be passed by name as the dialog procedure; it reaches the module and
  // the bindings through the namespace and not through a fixture object.
  static platform::MessageResult Prepare(platform::WindowHandle dialog, unsigned message, platform::WParam,
                                         platform::LParam) {
    if (message != platform::msg::InitDialog) return 0;
    PrepareControls(dialog, Module(), kBindings, kRows);
    return 1;
  }

  testsupport::ScopedHeadlessDialogs headless_;
};

}  // namespace uitest
