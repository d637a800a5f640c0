// The headless backend: steps instead of a keyboard, records instead of a screen.
#include "platform/dialog_headless.h"

#include <deque>

#include "platform/clock.h"
#include "platform/dialog_internal.h"

namespace platform {
namespace {

// A dialog unit of an 8-point font is 6 / 4 pixels wide and 13 / 8 pixels high; a frame with
// a caption bar around the client area.
constexpr ScreenMetrics kDefaultMetrics{1024, 768, 3, 2, 13, 8, {3, 22, 3, 3}};

// Answers the dialog manager from the queued steps and appends what it is told to the record
// lists. The members are public because the functions in the headless namespace work on them
// directly.
class Headless final : public DialogBackend {
 public:
  ScreenMetrics Metrics() override { return metrics; }
  void Repaint() override {}
  void TextChanged(WindowHandle control) override {
    // Stores a copy of the text with the process clock's time, so later edits do not alter earlier
    // records.
    texts.push_back({TemplateIdOf(control->dialog), control->id, control->text, now_ms()});
  }
  Input NextKey(WindowHandle dialog, Key*) override {
    if (steps.empty()) {
      ++unscripted;
      return Input::None;
    }
    // The step leaves the queue before it runs. If it opens a nested dialog, that dialog's wait
    // takes the next step instead of this one again.
    headless::Step step = std::move(steps.front());
    steps.pop_front();
    step(dialog);
    // The step has already acted on the dialog, so no key is handed back.
    return Input::Handled;
  }
  int MessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) override {
    WindowHandle focus = owner != nullptr ? FocusOf(owner) : nullptr;
    boxes.push_back({TemplateIdOf(owner), text, caption, flags, focus != nullptr ? ControlIdOf(focus) : 0});
    // Answers at once with OK, whatever buttons `flags` asks for.
    return kBoxAnswerOk;
  }
  void Help(WindowHandle window, const char* path, unsigned command, std::uintptr_t data) override {
    // Help asked for from a control is recorded under the control's dialog.
    WindowHandle dialog = window != nullptr && !window->is_dialog ? window->dialog : window;
    help.push_back({TemplateIdOf(dialog), path, command, data});
  }

  ScreenMetrics metrics = kDefaultMetrics;
  std::deque<headless::Step> steps;
  std::vector<headless::MessageBoxRecord> boxes;
  std::vector<headless::HelpRecord> help;
  std::vector<headless::TextRecord> texts;
  int unscripted = 0;
};

Headless& TheHeadless() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed.
  static auto* backend = new Headless;
  return *backend;
}

}  // namespace

DialogBackend& HeadlessBackend() { return TheHeadless(); }

namespace headless {

void QueueStep(Step step) { TheHeadless().steps.push_back(std::move(step)); }

void Type(WindowHandle dialog, std::string_view text) {
  for (char c : text) DeliverKey(dialog, {KeyCode::Char, c});
}

void Press(WindowHandle dialog, KeyCode code) { DeliverKey(dialog, {code, 0}); }

std::string Text(WindowHandle dialog, int id) {
  WindowHandle control = ControlOf(dialog, id);
  return control != nullptr ? control->text : std::string();
}

int FocusedId(WindowHandle dialog) {
  WindowHandle focus = FocusOf(dialog);
  return focus != nullptr ? focus->id : 0;
}

std::pair<unsigned, unsigned> Selection(WindowHandle dialog, int id) {
  unsigned start = 0, end = 0;
  // The pointers travel as integers, and EditProc writes the full positions through them. With no
  // such control both stay 0.
  if (WindowHandle control = ControlOf(dialog, id))
    SendToWindow(control, msg::EditGetSel, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
  return {start, end};
}

// These return copies, so a list a test holds does not change as more is recorded.
std::vector<MessageBoxRecord> MessageBoxes() { return TheHeadless().boxes; }
std::vector<HelpRecord> HelpCalls() { return TheHeadless().help; }
std::vector<TextRecord> TextChanges() { return TheHeadless().texts; }
int UnscriptedEnds() { return TheHeadless().unscripted; }

// Only the size changes; the font units and the frame keep their values.
void SetScreenSize(int width, int height) {
  TheHeadless().metrics.width = width;
  TheHeadless().metrics.height = height;
}

// The backend lives as long as the process, so without this call one test's leftover steps and
// records would reach the next.
void Reset() {
  Headless& backend = TheHeadless();
  backend.metrics = kDefaultMetrics;
  backend.steps.clear();
  backend.boxes.clear();
  backend.help.clear();
  backend.texts.clear();
  backend.unscripted = 0;
}

}  // namespace headless
}  // namespace platform
