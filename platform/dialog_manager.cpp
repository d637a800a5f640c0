// The dialog manager: windows built from templates, message delivery, the posted-message
// queue, modal loops, focus and keyboard navigation, geometry. Control classes are in
// dialog_controls.cpp, the backends in dialog_headless.cpp and dialog_terminal.cpp.
#include <algorithm>
#include <cctype>
#include <deque>

#include "platform/dialog_internal.h"

namespace platform {

// Keeps the open dialogs in one process-wide list that owns them, and looks a caller's handle up
// there before using it, so a stale handle yields null, zero or no action. A dialog is built from
// its template, told to initialise, then driven by messages that go first to its procedure and
// then to the default handling. A modal call runs its own loop on the caller's stack, draining
// posted messages before it asks the backend for a key. Procedures may end or destroy their dialog
// at any point, so liveness is tested again after calls into them.
DialogBackend& HeadlessBackend();  // dialog_headless.cpp

namespace {

struct Posted {
  Window* window;
  unsigned message;
  WParam wparam;
  LParam lparam;
};

// The order of `dialogs` is creation order and doubles as stacking order, the last being on top. A
// null `backend` stands for the headless one.
struct DialogState {
  std::vector<std::unique_ptr<Window>> dialogs;
  std::deque<Posted> posted;
  DialogBackend* backend = nullptr;
  std::string clipboard;
};

// Never destroyed: a module may end a dialog from its own static destructors.
DialogState& State() {
  static auto* state = new DialogState;
  return *state;
}

// Compares addresses only and never dereferences the argument, so it can be asked about a handle
// whose window is already freed.
bool IsLive(const Window* window) {
  if (window == nullptr) return false;
  for (const auto& dialog : State().dialogs) {
    if (dialog.get() == window) return true;
    for (const auto& control : dialog->controls)
      if (control.get() == window) return true;
  }
  return false;
}

// Multiplies before dividing, so the fraction is lost only once: at 1/3 screen unit per dialog
// unit, 100 units give 33. A zero denominator leaves the units unscaled.
int Scale(int units, int num, int den) { return den == 0 ? units : units * num / den; }

bool IsTabStop(const Window& control) {
  return (control.style & style::TabStop) != 0 && control.enabled && control.visible;
}

void Focus(Window* dialog, Window* control) {
  dialog->focus = control;
  // Moving to an edit from the keyboard selects its whole text, so typing replaces it.
  if (control != nullptr && control->class_name == kEditClass) {
    control->sel_start = 0;
    control->sel_end = static_cast<unsigned>(control->text.size());
  }
  Backend().Repaint();
}

// Collects the usable tab stops in template order and steps through them as a ring. With three
// stops, going back from index 0 gives (0 + 2) % 3 = 2, the last one.
void MoveFocus(Window* dialog, bool backwards) {
  std::vector<Window*> stops;
  for (const auto& control : dialog->controls)
    if (IsTabStop(*control)) stops.push_back(control.get());
  // Also keeps the modulo below from dividing by zero.
  if (stops.empty()) return;
  auto at = std::find(stops.begin(), stops.end(), dialog->focus);
  std::size_t index = at == stops.end() ? 0 : static_cast<std::size_t>(at - stops.begin());
  // Focus is nowhere, or on a control that is no longer a tab stop: enter the ring at its near end
  // instead of stepping past it.
  if (at == stops.end())
    index = backwards ? stops.size() - 1 : 0;
  else
    index = backwards ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
  Focus(dialog, stops[index]);
}

// What the dialog manager does with a message the dialog's procedure left alone.
MessageResult DefaultDialogHandling(Window* dialog, unsigned message, WParam wparam, LParam lparam) {
  if (message == msg::NextDlgCtl) {
    if (lparam != 0) {
      Window* control = reinterpret_cast<Window*>(wparam);
      // The handle arrives as a plain number in a message, so it must be found in the list before
      // its `dialog` is read, and it must belong to this dialog.
      if (IsLive(control) && control->dialog == dialog) Focus(dialog, control);
    } else {
      MoveFocus(dialog, wparam != 0);
    }
  }
  return 0;
}

void Press(Window* dialog, Window* button) {
  // The low 16 bits carry the id and the next 16 the notification. The mask keeps a negative id
  // out of the notification part: -1 becomes 0xFFFF.
  const WParam wparam = static_cast<WParam>(button->id & 0xFFFF) | (static_cast<WParam>(kNotifyClicked) << 16);
  SendToWindow(dialog, msg::Command, wparam, reinterpret_cast<LParam>(button));
}

// Sends the command whether or not a control has this id; lparam is then 0, so a procedure can't
// count on a control handle.
void Command(Window* dialog, int id) {
  const WParam wparam = static_cast<WParam>(id & 0xFFFF);
  SendToWindow(dialog, msg::Command, wparam, reinterpret_cast<LParam>(ControlOf(dialog, id)));
}

// The button whose text names `ch` with "&", as a dialog's mnemonics do.
Window* ButtonNaming(Window* dialog, char ch) {
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 127 may have.
  const int wanted = std::tolower(static_cast<unsigned char>(ch));
  for (const auto& control : dialog->controls) {
    if (!IsPushButton(*control) || !control->enabled) continue;
    const std::size_t amp = control->text.find('&');
    // A "&" at the very end names nothing. For "&Close" the compared character is "C", which
    // matches both "c" and "C".
    if (amp != std::string::npos && amp + 1 < control->text.size() &&
        std::tolower(static_cast<unsigned char>(control->text[amp + 1])) == wanted)
      return control.get();
  }
  return nullptr;
}

Window* BuildDialog(const DialogTemplate& tmpl, Window* owner, DialogProc proc, bool modal) {
  auto dialog = std::make_unique<Window>();
  dialog->is_dialog = true;
  // A dead owner, or one that is a control, is dropped, and the dialog is then placed relative to
  // the screen origin.
  dialog->owner = IsLive(owner) && owner->is_dialog ? owner : nullptr;
  // Only the address is kept, here and for each control below, so the template tables must outlive
  // the dialog.
  dialog->dialog_template = &tmpl;
  dialog->id = static_cast<int>(tmpl.id);
  dialog->class_name = "#32770";
  dialog->style = tmpl.style;
  dialog->text = tmpl.caption != nullptr ? tmpl.caption : "";
  dialog->dialog_proc = proc;
  dialog->modal = modal;

  const ScreenMetrics m = Backend().Metrics();
  int base_x = 0, base_y = 0;
  if (dialog->owner != nullptr) {
    const Rect client = ClientRectOnScreen(dialog->owner);
    base_x = client.left;
    base_y = client.top;
  }
  const int x = base_x + Scale(tmpl.x, m.unit_x_num, m.unit_x_den);
  const int y = base_y + Scale(tmpl.y, m.unit_y_num, m.unit_y_den);
  // The template gives the client size, so the frame is added on top: 100 units at 1/3 with a
  // frame of 1 on each side make 33 + 2 = 35.
  const int width = Scale(tmpl.cx, m.unit_x_num, m.unit_x_den) + m.frame.left + m.frame.right;
  const int height = Scale(tmpl.cy, m.unit_y_num, m.unit_y_den) + m.frame.top + m.frame.bottom;
  dialog->rect = {x, y, x + width, y + height};

  for (std::size_t i = 0; i < tmpl.control_count; ++i) {
    const DialogControlTemplate& ct = tmpl.controls[i];
    auto control = std::make_unique<Window>();
    control->dialog = dialog.get();
    control->control_template = &ct;
    control->id = ct.id;
    control->class_name = ct.class_name != nullptr ? ct.class_name : "";
    control->style = ct.style;
    control->text = ct.text != nullptr ? ct.text : "";
    control->enabled = (ct.style & style::Disabled) == 0;
    control->visible = true;
    // May be null for an unknown class; SendToWindow then answers 0 for that control.
    control->proc = ClassWindowProc(control->class_name.c_str());
    // Scales both edges instead of the width, so controls that share a right edge still do after
    // rounding. At 1/3, x 11 with cx 10 and x 12 with cx 9 both end at 21 / 3 = 7; adding scaled
    // widths would give 6 and 7. The result is relative to the client area.
    control->rect = {Scale(ct.x, m.unit_x_num, m.unit_x_den), Scale(ct.y, m.unit_y_num, m.unit_y_den),
                     Scale(ct.x + ct.cx, m.unit_x_num, m.unit_x_den), Scale(ct.y + ct.cy, m.unit_y_num, m.unit_y_den)};
    dialog->controls.push_back(std::move(control));
  }
  Window* handle = dialog.get();
  State().dialogs.push_back(std::move(dialog));
  return handle;
}

void Initialise(Window* dialog, LParam init_param) {
  // A non-zero answer asks for the default focus, the first tab stop, unless the procedure already
  // set one. The procedure may have destroyed the dialog, hence the check before `focus` is read.
  if (SendToWindow(dialog, msg::InitDialog, 0, init_param) != 0 && IsLive(dialog) && dialog->focus == nullptr)
    MoveFocus(dialog, false);
}

// Delivers the messages posted so far; true when there were any.
bool DeliverPosted() {
  DialogState& state = State();
  if (state.posted.empty()) return false;
  while (!state.posted.empty()) {
    // Copied and removed before delivery, because the handler may post more, purge the queue by
    // destroying a dialog, or run a nested modal loop that drains this same queue. Messages posted
    // meanwhile are delivered in this call too.
    const Posted posted = state.posted.front();
    state.posted.pop_front();
    if (IsLive(posted.window)) SendToWindow(posted.window, posted.message, posted.wparam, posted.lparam);
  }
  return true;
}

}  // namespace

const std::vector<std::unique_ptr<Window>>& AllDialogs() { return State().dialogs; }

DialogBackend& Backend() {
  DialogBackend* backend = State().backend;
  return backend != nullptr ? *backend : HeadlessBackend();
}

void SetDialogBackend(DialogBackend* backend) { State().backend = backend; }

bool IsPushButton(const Window& control) {
  // The low four bits hold the button's kind, and only 0 and 1 are push buttons. Other bits are
  // masked off: 0x00010001, a default button with a tab stop, gives 1.
  return control.class_name == kButtonClass && (control.style & 0x0F) <= style::DefPushButton;
}

MessageResult RunModalDialog(ModuleHandle module, unsigned template_id, WindowHandle owner, DialogProc proc,
                             LParam init_param) {
  const DialogTemplate* tmpl = FindDialogTemplate(module, template_id);
  if (tmpl == nullptr || proc == nullptr) return -1;
  Window* dialog = BuildDialog(*tmpl, owner, proc, true);
  Window* disabled_owner = nullptr;
  // Remembered only if it was enabled, so an owner that was already disabled is not enabled on the
  // way out.
  if (dialog->owner != nullptr && dialog->owner->enabled) {
    disabled_owner = dialog->owner;
    disabled_owner->enabled = false;
  }
  Initialise(dialog, init_param);
  // The procedure may have ended or destroyed the dialog during initialisation; it is then not
  // shown and the loop below is skipped.
  if (IsLive(dialog) && !dialog->ended) {
    dialog->visible = true;
    Backend().Repaint();
  }
  while (IsLive(dialog) && !dialog->ended) {
    // Starts over after a delivery, so that a dialog ended by a posted message doesn't wait for
    // one more key.
    if (DeliverPosted()) continue;
    Key key;
    const DialogBackend::Input input = Backend().NextKey(dialog, &key);
    if (!IsLive(dialog)) break;
    if (input == DialogBackend::Input::None) {
      // Nobody will ever answer: leave as Escape would, without asking the dialog.
      dialog->ended = true;
      dialog->result = kIdCancel;
    } else if (input == DialogBackend::Input::Key) {
      DeliverKey(dialog, key);
    }
  }
  // Stays the answer when a handler destroyed the dialog instead of ending it.
  MessageResult result = kIdCancel;
  if (IsLive(dialog)) {
    // Read before the destruction, which frees the window.
    result = dialog->result;
    DestroyDialog(dialog);
  }
  if (IsLive(disabled_owner)) disabled_owner->enabled = true;
  Backend().Repaint();
  return result;
}

WindowHandle CreateModelessDialog(ModuleHandle module, unsigned template_id, WindowHandle owner, DialogProc proc,
                                  LParam init_param) {
  const DialogTemplate* tmpl = FindDialogTemplate(module, template_id);
  if (tmpl == nullptr || proc == nullptr) return nullptr;
  Window* dialog = BuildDialog(*tmpl, owner, proc, false);
  Initialise(dialog, init_param);
  // The procedure may have destroyed the dialog while initialising, and the caller must not get
  // that handle.
  if (!IsLive(dialog)) return nullptr;
  if ((tmpl->style & style::Visible) != 0) ShowWindow(dialog, true);
  return dialog;
}

void DestroyDialog(WindowHandle dialog) {
  if (!IsLive(dialog) || !dialog->is_dialog) return;
  DialogState& state = State();
  // Must come before the dialog is freed, since the test reads each target's `dialog`. It also
  // keeps the queue free of dead windows, which is what makes that read valid.
  std::erase_if(state.posted, [dialog](const Posted& p) { return p.window == dialog || p.window->dialog == dialog; });
  // Dialogs owned by this one stay open and merely lose their owner.
  for (const auto& other : state.dialogs)
    if (other->owner == dialog) other->owner = nullptr;
  // Frees the dialog together with its controls; handles to them are dead from here on.
  std::erase_if(state.dialogs, [dialog](const std::unique_ptr<Window>& d) { return d.get() == dialog; });
  Backend().Repaint();
}

// Only records the result; RunModalDialog sees the mark when control returns to its loop. A
// modeless dialog has no such loop and stays until DestroyDialog.
bool EndDialog(WindowHandle dialog, MessageResult result) {
  if (!IsLive(dialog) || !dialog->is_dialog) return false;
  dialog->ended = true;
  dialog->result = result;
  return true;
}

bool IsWindow(WindowHandle window) { return IsLive(window); }

WindowHandle ActiveWindow() {
  const auto& dialogs = State().dialogs;
  // Searches from the newest. An owner disabled by its modal dialog is passed over, even when that
  // dialog is hidden.
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
    if ((*it)->visible && (*it)->enabled) return it->get();
  return nullptr;
}

WindowHandle ParentOf(WindowHandle window) {
  if (!IsLive(window)) return nullptr;
  return window->is_dialog ? window->owner : window->dialog;
}

unsigned TemplateIdOf(WindowHandle dialog) {
  return IsLive(dialog) && dialog->dialog_template != nullptr ? dialog->dialog_template->id : 0;
}

void SetWindowData(WindowHandle window, LParam data) {
  if (IsLive(window)) window->data = data;
}

LParam WindowData(WindowHandle window) { return IsLive(window) ? window->data : 0; }

WindowHandle ControlOf(WindowHandle dialog, int id) {
  if (!IsLive(dialog) || !dialog->is_dialog) return nullptr;
  // With duplicate ids the first in template order wins. kNoControlId never matches, since several
  // labels may share it.
  for (const auto& control : dialog->controls)
    if (control->id == id && id != kNoControlId) return control.get();
  return nullptr;
}

int ControlIdOf(WindowHandle control) { return IsLive(control) ? control->id : 0; }

int ClassNameOf(WindowHandle window, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (!IsLive(window)) return 0;
  // Leaves room for the terminator: a size of 5 turns "Button" into "Butt" and returns 4.
  const std::size_t count = std::min(window->class_name.size(), static_cast<std::size_t>(size - 1));
  window->class_name.copy(buffer, count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

bool IsEnabled(WindowHandle window) { return IsLive(window) && window->enabled; }

void EnableWindow(WindowHandle window, bool enabled) {
  if (!IsLive(window)) return;
  window->enabled = enabled;
  // A disabled control must not keep receiving keys. Focus is cleared, not moved on, so the next
  // Tab starts from the first tab stop.
  if (!enabled && !window->is_dialog && window->dialog->focus == window) window->dialog->focus = nullptr;
  Backend().Repaint();
}

WindowHandle FocusOf(WindowHandle dialog) { return IsLive(dialog) && dialog->is_dialog ? dialog->focus : nullptr; }

// The caller needs the returned handler to pass on messages it doesn't treat itself. Dialogs are
// refused, as their messages go through `dialog_proc`.
WindowProc ReplaceWindowProc(WindowHandle control, WindowProc proc) {
  if (!IsLive(control) || control->is_dialog || proc == nullptr) return nullptr;
  WindowProc previous = control->proc;
  control->proc = proc;
  return previous;
}

MessageResult SendToWindow(WindowHandle window, unsigned message, WParam wparam, LParam lparam) {
  if (!IsLive(window)) return 0;
  if (window->is_dialog) {
    const MessageResult handled = window->dialog_proc(window, message, wparam, lparam);
    // The answer to InitDialog goes back untouched because Initialise decides the focus by it. The
    // liveness test covers a procedure that destroyed its own dialog and answered 0.
    if (message == msg::InitDialog || handled != 0 || !IsLive(window)) return handled;
    return DefaultDialogHandling(window, message, wparam, lparam);
  }
  return window->proc != nullptr ? window->proc(window, message, wparam, lparam) : 0;
}

bool PostToWindow(WindowHandle window, unsigned message, WParam wparam, LParam lparam) {
  if (!IsLive(window)) return false;
  State().posted.push_back({window, message, wparam, lparam});
  return true;
}

void SetClipboardText(const std::string& text) { State().clipboard = text; }
std::string ClipboardText() { return State().clipboard; }
bool IsShiftDown() { return false; }

Rect WindowRect(WindowHandle window) {
  if (!IsLive(window)) return {};
  if (window->is_dialog) return window->rect;
  // Controls are stored relative to the client area, so moving a dialog needs no change to them.
  // With a dialog at left 10, a frame of 1 and a control at 4, the screen position is 15.
  const Rect client = ClientRectOnScreen(window->dialog);
  return {client.left + window->rect.left, client.top + window->rect.top, client.left + window->rect.right,
          client.top + window->rect.bottom};
}

Rect ClientRectOnScreen(WindowHandle window) {
  if (!IsLive(window)) return {};
  if (!window->is_dialog) return WindowRect(window);
  const Rect frame = Backend().Metrics().frame;
  return {window->rect.left + frame.left, window->rect.top + frame.top, window->rect.right - frame.right,
          window->rect.bottom - frame.bottom};
}

int ScreenWidth() { return Backend().Metrics().width; }
int ScreenHeight() { return Backend().Metrics().height; }

bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
  if (!IsLive(window) || !window->is_dialog) return false;
  // The size is the outer one, frame included, unlike the size in a template.
  window->rect = {x, y, x + width, y + height};
  if (repaint) Backend().Repaint();
  return true;
}

void ShowWindow(WindowHandle window, bool show) {
  if (!IsLive(window)) return;
  window->visible = show;
  Backend().Repaint();
}

bool IsVisible(WindowHandle window) { return IsLive(window) && window->visible; }

void UpdateWindow(WindowHandle window) {
  if (IsLive(window)) Backend().Repaint();
}

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
  Window* disabled = IsLive(owner) && owner->is_dialog && owner->enabled ? owner : nullptr;
  if (disabled != nullptr) disabled->enabled = false;
  // The owner passed on may be a control, though only a dialog is disabled for the duration.
  const int answer = Backend().MessageBox(IsLive(owner) ? owner : nullptr, text != nullptr ? text : "",
                                          caption != nullptr ? caption : "", flags);
  // Looked up again, since the owner may be gone by the time the box closes.
  if (IsLive(disabled)) disabled->enabled = true;
  Backend().Repaint();
  return answer;
}

// True means the request was handed to the backend, not that any help was shown.
bool CallHelp(WindowHandle window, const char* path, unsigned command, std::uintptr_t data) {
  if (path == nullptr) return false;
  Backend().Help(IsLive(window) ? window : nullptr, path, command, data);
  return true;
}

void DeliverKey(WindowHandle dialog, Key key) {
  if (!IsLive(dialog) || !dialog->is_dialog || !dialog->enabled) return;
  Window* focus = dialog->focus;
  const bool on_edit = focus != nullptr && focus->class_name == kEditClass;
  switch (key.code) {
    case KeyCode::Tab: MoveFocus(dialog, false); return;
    case KeyCode::BackTab: MoveFocus(dialog, true); return;
    case KeyCode::Enter: {
      // The focused button takes precedence over the default one.
      if (focus != nullptr && IsPushButton(*focus)) return Press(dialog, focus);
      for (const auto& control : dialog->controls)
        if (IsPushButton(*control) && (control->style & 0x0F) == style::DefPushButton && control->enabled)
          return Press(dialog, control.get());
      // Reached when there is no enabled default button.
      return Command(dialog, kIdOk);
    }
    case KeyCode::Escape: return Command(dialog, kIdCancel);
    case KeyCode::Help: SendToWindow(dialog, msg::Help, 0, 0); return;
    case KeyCode::Paste:
      if (on_edit) SendToWindow(focus, msg::Paste, 0, 0);
      return;
    case KeyCode::Left:
    case KeyCode::Right:
    case KeyCode::Home:
    case KeyCode::End:
    case KeyCode::Delete: {
      if (!on_edit) return;
      const unsigned code = key.code == KeyCode::Left    ? vk::Left
                            : key.code == KeyCode::Right ? vk::Right
                            : key.code == KeyCode::Home  ? vk::Home
                            : key.code == KeyCode::End   ? vk::End
                                                         : vk::Delete;
      SendToWindow(focus, msg::KeyDown, code, 0);
      return;
    }
    case KeyCode::Char:
      if (on_edit) {
        // Goes through unsigned char so that a character above 127 isn't sign-extended: 0xE9
        // arrives as 233, not as a huge value.
        SendToWindow(focus, msg::Char, static_cast<unsigned char>(key.ch), 0);
        return;
      }
      if (key.ch == ' ' && focus != nullptr && IsPushButton(*focus)) return Press(dialog, focus);
      // Only tried when the focus is not on an edit, so typing text can't press buttons.
      if (Window* named = ButtonNaming(dialog, key.ch)) {
        // Focus moves first, because the command sent by Press may destroy the dialog and the
        // button with it.
        Focus(dialog, named);
        Press(dialog, named);
      }
      return;
  }
}

}  // namespace platform
