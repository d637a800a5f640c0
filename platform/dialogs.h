// The dialog manager: dialogs built from templates, their controls and the state each control
// holds, messages to windows and a per-control message handler that a dialog may replace,
// modal loops on the caller's thread, modeless windows, message boxes and help calls.
//
// The model is the Windows dialog manager's, cut to what the driver's dialogs use, so that a
// Windows build maps each call onto one system call. Where input comes from and how windows
// are drawn is a backend's business (DialogBackend): headless for tests, a terminal backend
// for a user. Every key goes through DeliverKey, so typed characters reach a control as the
// same character message in every backend.
//
// On Windows each call above the backend section maps onto the system's dialog manager; the
// backends, DeliverKey and the terminal are this implementation's own.
//
// Everything runs on one thread, the thread that runs the dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog_template.h"
#include "platform/resources.h"

namespace platform {

struct Window;  // a dialog or one of its controls
using WindowHandle = Window*;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using MessageResult = std::intptr_t;
// A control's message handler, and a dialog's procedure (which answers non-zero when it
// handled the message, zero to leave it to the dialog manager's default handling).
using WindowProc = MessageResult (*)(WindowHandle window, unsigned message, WParam wparam, LParam lparam);
using DialogProc = WindowProc;

// Messages, with the numbers of the Windows dialog manager.
namespace msg {
inline constexpr unsigned SetText = 0x000C;  // lparam: const char*
inline constexpr unsigned GetText = 0x000D;  // wparam: buffer size; lparam: char*; result: length
inline constexpr unsigned GetTextLength = 0x000E;
inline constexpr unsigned NextDlgCtl = 0x0028;  // lparam != 0: wparam is the control to focus
inline constexpr unsigned Help = 0x0053;
inline constexpr unsigned KeyDown = 0x0100;     // wparam: a vk code below
inline constexpr unsigned Char = 0x0102;        // wparam: the character
inline constexpr unsigned InitDialog = 0x0110;  // lparam: the creation parameter
inline constexpr unsigned Command = 0x0111;     // wparam: id | notification << 16; lparam: control
inline constexpr unsigned Paste = 0x0302;
inline constexpr unsigned EditGetSel = 0x00B0;     // wparam, lparam: unsigned* start, end (may be 0)
inline constexpr unsigned EditSetSel = 0x00B1;     // wparam start, lparam end (-1: to the end)
inline constexpr unsigned EditLimitText = 0x00C5;  // wparam: characters, 0 for the largest
inline constexpr unsigned ButtonGetCheck = 0x00F0;
inline constexpr unsigned ButtonSetCheck = 0x00F1;
inline constexpr unsigned ComboAddString = 0x0143;
inline constexpr unsigned ComboGetCount = 0x0146;
inline constexpr unsigned ComboGetCurSel = 0x0147;
inline constexpr unsigned ComboSetCurSel = 0x014E;
inline constexpr unsigned ComboGetItemData = 0x0150;
inline constexpr unsigned ComboSetItemData = 0x0151;
inline constexpr unsigned ListAddString = 0x0180;
inline constexpr unsigned ListSetCurSel = 0x0186;
inline constexpr unsigned ListGetCurSel = 0x0188;
inline constexpr unsigned ListGetCount = 0x018B;
inline constexpr unsigned ListGetItemData = 0x0199;
inline constexpr unsigned ListSetItemData = 0x019A;
}  // namespace msg

// Virtual key codes of KeyDown.
namespace vk {
inline constexpr unsigned End = 0x23, Home = 0x24, Left = 0x25, Right = 0x27, Insert = 0x2D, Delete = 0x2E;
}

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr unsigned kNotifyClicked = 0;
inline constexpr int kListError = -1;  // no selection, no such item

// Message box flags and answers.
inline constexpr unsigned kBoxOk = 0x0000;
inline constexpr unsigned kBoxIconExclamation = 0x0030;
inline constexpr int kBoxAnswerOk = 1;

// Help commands.
inline constexpr unsigned kHelpContext = 0x0001;
inline constexpr unsigned kHelpFinder = 0x000B;

struct Rect {
  int left, top, right, bottom;
};

// --- Dialogs ---------------------------------------------------------------------------------

// Runs a modal dialog from template `template_id` of `module` on this thread until EndDialog;
// the owner is disabled meanwhile. The dialog's result, or -1 when there is no such template.
MessageResult RunModalDialog(ModuleHandle module, unsigned template_id, WindowHandle owner, DialogProc proc,
                             LParam init_param);
// Creates a modeless dialog (shown when its template or its procedure says so); null when
// there is no such template.
WindowHandle CreateModelessDialog(ModuleHandle module, unsigned template_id, WindowHandle owner, DialogProc proc,
                                  LParam init_param);
void DestroyDialog(WindowHandle dialog);
// Ends a modal dialog's loop with `result` once the current message has been handled.
bool EndDialog(WindowHandle dialog, MessageResult result);
bool IsWindow(WindowHandle window);
// The shown, enabled dialog on top, the one that gets the keys; null when none.
WindowHandle ActiveWindow();
// A control's dialog, or a dialog's owner.
WindowHandle ParentOf(WindowHandle window);
unsigned TemplateIdOf(WindowHandle dialog);
// A value the dialog's object binds to its window.
void SetWindowData(WindowHandle window, LParam data);
LParam WindowData(WindowHandle window);

// --- Controls --------------------------------------------------------------------------------

WindowHandle ControlOf(WindowHandle dialog, int id);
int ControlIdOf(WindowHandle control);
// The class name ("Edit", "Button", ...): copies at most size - 1 characters, returns the count.
int ClassNameOf(WindowHandle window, char* buffer, int size);
bool IsEnabled(WindowHandle window);
void EnableWindow(WindowHandle window, bool enabled);
// The control with the keyboard focus in `dialog`, or null.
WindowHandle FocusOf(WindowHandle dialog);

// Replaces a control's message handler and returns the one it had.
WindowProc ReplaceWindowProc(WindowHandle control, WindowProc proc);
// The message handler of a control class, looked up by name without regard to case; null
// for an unknown class.
WindowProc ClassWindowProc(const char* class_name);
MessageResult SendToWindow(WindowHandle window, unsigned message, WParam wparam, LParam lparam);
// Queues a message that the running modal loop delivers once the current one is handled.
bool PostToWindow(WindowHandle window, unsigned message, WParam wparam, LParam lparam);

// The dialog item calls: text and numbers of a control found by id.
bool SetItemText(WindowHandle dialog, int id, const char* text);
int GetItemText(WindowHandle dialog, int id, char* buffer, int size);
bool SetItemInt(WindowHandle dialog, int id, std::uint32_t value, bool is_signed);
// Reads the text as a decimal number (leading blanks, a minus sign when signed, digits,
// trailing blanks); `translated` is false for anything else or a number out of range.
std::uint32_t GetItemInt(WindowHandle dialog, int id, bool* translated, bool is_signed);
bool CheckItem(WindowHandle dialog, int id, unsigned state);
unsigned ItemCheckState(WindowHandle dialog, int id);

// The process clipboard, which a paste inserts.
void SetClipboardText(const std::string& text);
std::string ClipboardText();
// Whether a shift key is held while the current key message is handled. The system's edit
// control pastes on shift-Insert by itself, without a paste request; the other backends turn
// shift-Insert into a paste request, so for them no shift is ever held.
bool IsShiftDown();

// --- Geometry --------------------------------------------------------------------------------

// A dialog's outer rectangle and its client area, in screen units.
Rect WindowRect(WindowHandle window);
Rect ClientRectOnScreen(WindowHandle window);
int ScreenWidth();
int ScreenHeight();
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
void ShowWindow(WindowHandle window, bool show);
bool IsVisible(WindowHandle window);
// Paints the window now.
void UpdateWindow(WindowHandle window);

// --- Message boxes and help ------------------------------------------------------------------

// A modal message box owned by `owner`; the button the user chose.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags);
// Asks the help system for `path`: its contents (kHelpFinder) or a topic (kHelpContext, data
// the context id). No help viewer is required: the call is handed to the backend.
bool CallHelp(WindowHandle window, const char* path, unsigned command, std::uintptr_t data);

// --- Input -----------------------------------------------------------------------------------

enum class KeyCode { Char, Tab, BackTab, Enter, Escape, Help, Paste, Left, Right, Home, End, Delete };
struct Key {
  KeyCode code;
  char ch = 0;  // for Char: the character, control characters included (8 backspace, 22 ctrl-V)
};
// What a key does in `dialog`: Tab and BackTab move the focus among the enabled tab stops
// (selecting an edit's whole text), Enter presses the focused push button or else the default
// one, Escape is the Cancel command, Help asks the dialog for help, Paste (shift-Insert) is a
// paste request to the focused control, a character is a character message to the focused
// edit (on a button it presses the button it names with "&").
void DeliverKey(WindowHandle dialog, Key key);

// --- Backends --------------------------------------------------------------------------------

struct ScreenMetrics {
  int width, height;           // screen units
  int unit_x_num, unit_x_den;  // one horizontal dialog unit in screen units
  int unit_y_num, unit_y_den;
  Rect frame;  // frame and caption around a dialog's client area
};

// Where keys come from and where windows are drawn.
class DialogBackend {
 public:
  enum class Input { Key, Handled, None };

  virtual ScreenMetrics Metrics() = 0;
  // A dialog was shown, hidden or destroyed, or something in it changed: draw again.
  virtual void Repaint() = 0;
  // A control's text changed (also while hidden).
  virtual void TextChanged(WindowHandle control) = 0;
  // The next key for the running modal dialog; Handled when the backend acted by itself,
  // None when no input will ever come (the loop then cancels the dialog).
  virtual Input NextKey(WindowHandle dialog, Key* key) = 0;
  virtual int MessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) = 0;
  virtual void Help(WindowHandle window, const char* path, unsigned command, std::uintptr_t data) = 0;

 protected:
  ~DialogBackend() = default;
};

// Installs a backend for the process; nullptr restores the headless one.
void SetDialogBackend(DialogBackend* backend);

// A terminal backend (curses) on the process's terminal. False, with nothing changed, when
// standard input or output is not a terminal or the terminal cannot be used.
bool StartTerminalDialogs();
// Restores the terminal and the headless backend.
void StopTerminalDialogs();

}  // namespace platform
