// The headless dialog backend, the one in use unless a host installs another. Nothing is
// drawn; tests drive each modal dialog with steps queued beforehand, read what its controls
// hold, and see every message box, help call and text change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace platform::headless {

// Runs once a modal dialog waits for input, with that dialog: steps are taken in the order
// they were queued, one per wait, nested dialogs included. A modal dialog that waits with no
// step left is cancelled (and counted by UnscriptedEnds).
using Step = std::function<void(WindowHandle dialog)>;
void QueueStep(Step step);

// Keys as a keyboard gives them, through the same path as a terminal's.
void Type(WindowHandle dialog, std::string_view text);
void Press(WindowHandle dialog, KeyCode code);
// The text of control `id`; the id of the focused control (0 when none).
std::string Text(WindowHandle dialog, int id);
int FocusedId(WindowHandle dialog);
// The selection of an edit control, start and end.
std::pair<unsigned, unsigned> Selection(WindowHandle dialog, int id);

struct MessageBoxRecord {
  unsigned owner_template;  // 0 without an owner
  std::string text;
  std::string caption;
  unsigned flags;
  int focused_id;  // focus in the owner while the box was up
};
struct HelpRecord {
  unsigned template_id;
  std::string path;
  unsigned command;
  std::uintptr_t data;
};
struct TextRecord {
  unsigned template_id;
  int control_id;
  std::string text;
  std::uint64_t at_ms;  // process clock
};

std::vector<MessageBoxRecord> MessageBoxes();
std::vector<HelpRecord> HelpCalls();
// Every change of a control's text, in order.
std::vector<TextRecord> TextChanges();
int UnscriptedEnds();
// The screen that geometry is measured against (default 1024 x 768).
void SetScreenSize(int width, int height);

// Forgets the records, the steps left and the screen size.
void Reset();

}  // namespace platform::headless
