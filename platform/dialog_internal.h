// What the dialog manager keeps for each window, shared by the manager, the control classes
// and the backends that draw them. Not for code outside platform/.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

struct Window {
  bool is_dialog = false;
  Window* dialog = nullptr;  // a control's dialog
  Window* owner = nullptr;   // a dialog's owner
  const DialogTemplate* dialog_template = nullptr;
  const DialogControlTemplate* control_template = nullptr;
  int id = kNoControlId;
  std::string class_name;
  std::uint32_t style = 0;
  std::string text;
  bool enabled = true;
  bool visible = false;
  Rect rect{};  // screen units; a control's is inside its dialog's client area

  // Edit controls: the selection (start == end is the caret) and the text limit.
  unsigned sel_start = 0;
  unsigned sel_end = 0;
  unsigned limit = 30000;
  // Buttons.
  unsigned check = 0;
  // List and combo boxes: text and item data of each item, and the selected index.
  std::vector<std::pair<std::string, LParam>> items;
  int cur_sel = kListError;

  WindowProc proc = nullptr;  // a control's message handler

  // Dialogs.
  DialogProc dialog_proc = nullptr;
  std::vector<std::unique_ptr<Window>> controls;
  Window* focus = nullptr;
  bool modal = false;
  bool ended = false;
  MessageResult result = 0;
  LParam data = 0;
};

// The dialogs in creation order, which is also their order on the screen (last on top).
const std::vector<std::unique_ptr<Window>>& AllDialogs();
DialogBackend& Backend();
// A push button (plain or default), which Enter and Space press.
bool IsPushButton(const Window& control);

}  // namespace platform
