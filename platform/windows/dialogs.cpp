// The dialog manager on the system's own: DialogBoxParamA and CreateDialogParamA on the
// module's dialog resources (103 to 105, compiled from the same templates the other backends
// run), the dialog item calls, subclassed controls, MessageBoxA and WinHelpA. A WindowHandle
// is the window's HWND. The system draws the windows and reads the keys, so there is no
// backend to install and no terminal to start.
//
// Our procedures have the platform's calling convention, the system's have its own (stdcall
// on 32 bits): a dialog procedure or a replaced control procedure is kept in a property of
// its window and called from a thunk of the system's kind.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/dialogs.h"

namespace platform {
namespace {

// These properties belong to one window each, so several dialogs and replaced controls can be
// alive together without a shared table. The same string must set, read and remove a property.
constexpr const char* kDialogProcProperty = "fci.dialog.proc";
constexpr const char* kTemplateProperty = "fci.dialog.template";
constexpr const char* kControlProcProperty = "fci.control.proc";
// Its presence also marks a control as already replaced: ReplaceWindowProc reads it before it
// installs ControlThunk.
constexpr const char* kOriginalProcProperty = "fci.control.original";

HWND Hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle Handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
// ModuleHandle points to const and HINSTANCE does not, so the const is cast away; the value passes
// through unchanged.
HINSTANCE Instance(ModuleHandle module) { return static_cast<HINSTANCE>(const_cast<void*>(module)); }

// The system passes just one pointer-sized value to WM_INITDIALOG, so the procedure, the caller's
// own value and the template id travel together behind one pointer. The record sits on the stack
// of the function that opens the dialog, so DialogThunk copies what it needs and must not keep the
// pointer.
struct DialogStart {
  DialogProc proc;
  LParam init_param;
  unsigned template_id;
};

// Every dialog opened here has this one procedure, which finds the real one through the window's
// property. Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no property yet and
// get FALSE, which leaves them to the system's default handling.
INT_PTR CALLBACK DialogThunk(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* start = reinterpret_cast<const DialogStart*>(lparam);
    // Both properties are set before the procedure is called, so that it can already use
    // TemplateIdOf, and so that messages caused by its own setup calls reach it.
    SetPropA(dialog, kDialogProcProperty, reinterpret_cast<HANDLE>(start->proc));
    SetPropA(dialog, kTemplateProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(start->template_id)));
    // The procedure gets the caller's init_param in place of the pointer to the start record. Its
    // answer goes back to the system, where TRUE lets the system set the first focus; without a
    // procedure that is the answer too.
    return start->proc != nullptr ? start->proc(Handle(dialog), message, wparam, start->init_param) : TRUE;
  }
  auto proc = reinterpret_cast<DialogProc>(GetPropA(dialog, kDialogProcProperty));
  if (proc == nullptr) return FALSE;
  const INT_PTR result = proc(Handle(dialog), message, wparam, lparam);
  // WM_NCDESTROY is the last message a window gets. The properties go only after the procedure has
  // seen it, so that TemplateIdOf still answers inside that call.
  if (message == WM_NCDESTROY) {
    RemovePropA(dialog, kDialogProcProperty);
    RemovePropA(dialog, kTemplateProperty);
  }
  return result;
}

// A control whose procedure was replaced: the replacement, called with the platform's
// convention.
LRESULT CALLBACK ControlThunk(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  // Both pointers are read before anything else, because the WM_NCDESTROY branch removes the
  // properties and still needs the original afterwards.
  auto proc = reinterpret_cast<WindowProc>(GetPropA(control, kControlProcProperty));
  auto original = reinterpret_cast<WNDPROC>(GetPropA(control, kOriginalProcProperty));
  if (message == WM_NCDESTROY) {
    // Put the system's procedure back before the window goes, as a subclass must.
    if (original != nullptr) SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    // The replacement never sees WM_NCDESTROY: the message goes straight to the original, so a
    // replacement that frees something of its own must do it on an earlier message.
    RemovePropA(control, kControlProcProperty);
    RemovePropA(control, kOriginalProcProperty);
    return original != nullptr ? CallWindowProcA(original, control, message, wparam, lparam) : 0;
  }
  if (proc != nullptr) return proc(Handle(control), message, wparam, lparam);
  // Reached between the two steps of ReplaceWindowProc, when the thunk is installed but no
  // replacement is stored yet; the control then behaves as before.
  return original != nullptr ? CallWindowProcA(original, control, message, wparam, lparam) : 0;
}

// The control's procedure from before it was replaced, as one of ours.
MessageResult CallOriginal(WindowHandle control, unsigned message, WParam wparam, LParam lparam) {
  // ReplaceWindowProc returns this function to the first replacement, which passes on the messages
  // it does not handle. It looks the original up by window, so one function serves all replaced
  // controls.
  auto original = reinterpret_cast<WNDPROC>(GetPropA(Hwnd(control), kOriginalProcProperty));
  return original != nullptr ? CallWindowProcA(original, Hwnd(control), message, wparam, lparam) : 0;
}

// The system's procedure of a control class, as one of ours: one function per class.
constexpr const char* kClasses[] = {kButtonClass, kEditClass, kStaticClass, kListBoxClass, kComboBoxClass};

// A WindowProc carries no data beside its four arguments, so the class has to be part of the
// function itself: each Index makes a separate function that looks up its own entry of kClasses.
template <int Index>
MessageResult CallClassProc(WindowHandle window, unsigned message, WParam wparam, LParam lparam) {
  WNDCLASSA info{};
  // A null instance asks for the classes the system itself defines. The lookup is repeated on each
  // call, and a class that is not found answers 0.
  if (!GetClassInfoA(nullptr, kClasses[Index], &info) || info.lpfnWndProc == nullptr) return 0;
  return CallWindowProcA(info.lpfnWndProc, Hwnd(window), message, wparam, lparam);
}

// Entry i must be CallClassProc<i>, because ClassWindowProc uses the position found in kClasses as
// the index here. A new class needs an entry in both arrays; the assertion below checks only that
// the lengths agree.
constexpr WindowProc kClassProcs[] = {CallClassProc<0>, CallClassProc<1>, CallClassProc<2>, CallClassProc<3>,
                                      CallClassProc<4>};
static_assert(std::size(kClassProcs) == std::size(kClasses));

// GetFocus knows only the windows of the calling thread. IsChild accepts descendants at any depth,
// so the edit field inside a combo box counts, while the dialog itself does not.
HWND FocusedControl(HWND dialog) {
  HWND focus = GetFocus();
  return focus != nullptr && IsChild(dialog, focus) ? focus : nullptr;
}

}  // namespace

// --- Dialogs ---------------------------------------------------------------------------------

MessageResult RunModalDialog(ModuleHandle module, unsigned template_id, WindowHandle owner, DialogProc proc,
                             LParam init_param) {
  // The record may live on the stack because DialogBoxParamA returns only when the dialog has
  // ended. Its result is the value given to EndDialog, or 0 or -1 when the dialog could not be
  // opened.
  DialogStart start{proc, init_param, template_id};
  return DialogBoxParamA(Instance(module), MAKEINTRESOURCEA(template_id), Hwnd(owner), DialogThunk,
                         reinterpret_cast<LPARAM>(&start));
}

WindowHandle CreateModelessDialog(ModuleHandle module, unsigned template_id, WindowHandle owner, DialogProc proc,
                                  LParam init_param) {
  // WM_INITDIALOG is sent before CreateDialogParamA returns, so the start record may live here.
  DialogStart start{proc, init_param, template_id};
  return Handle(CreateDialogParamA(Instance(module), MAKEINTRESOURCEA(template_id), Hwnd(owner), DialogThunk,
                                   reinterpret_cast<LPARAM>(&start)));
}

// For dialogs made by CreateModelessDialog; it must be called on the thread that created the
// window. The WM_NCDESTROY it causes makes DialogThunk remove its properties.
void DestroyDialog(WindowHandle dialog) { DestroyWindow(Hwnd(dialog)); }
// The system only marks the dialog as ended and closes it after the dialog procedure returns, so
// code after this call still has a window. The :: is needed because the plain name is the
// platform's function.
bool EndDialog(WindowHandle dialog, MessageResult result) { return ::EndDialog(Hwnd(dialog), result) != FALSE; }
bool IsWindow(WindowHandle window) { return window != nullptr && ::IsWindow(Hwnd(window)) != FALSE; }
WindowHandle ActiveWindow() { return Handle(GetActiveWindow()); }
// For a top-level window with an owner, GetParent gives that owner, so a dialog's parent here is
// the window it was opened for.
WindowHandle ParentOf(WindowHandle window) { return Handle(GetParent(Hwnd(window))); }

unsigned TemplateIdOf(WindowHandle dialog) {
  // A window that was not opened through DialogThunk has no such property, and the answer is 0.
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(GetPropA(Hwnd(dialog), kTemplateProperty)));
}

// DWLP_USER is a slot that exists only in dialog windows, so the window must be a dialog and not a
// control.
void SetWindowData(WindowHandle window, LParam data) { SetWindowLongPtrA(Hwnd(window), DWLP_USER, data); }
LParam WindowData(WindowHandle window) { return GetWindowLongPtrA(Hwnd(window), DWLP_USER); }

// --- Controls --------------------------------------------------------------------------------

WindowHandle ControlOf(WindowHandle dialog, int id) { return Handle(GetDlgItem(Hwnd(dialog), id)); }
int ControlIdOf(WindowHandle control) { return GetDlgCtrlID(Hwnd(control)); }

int ClassNameOf(WindowHandle window, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // A name longer than the buffer is cut to fit, and the count leaves out the NUL. On failure the
  // buffer becomes an empty string, so the caller can read it in either case.
  const int copied = GetClassNameA(Hwnd(window), buffer, size);
  if (copied <= 0) buffer[0] = '\0';
  return copied > 0 ? copied : 0;
}

bool IsEnabled(WindowHandle window) { return IsWindowEnabled(Hwnd(window)) != FALSE; }
void EnableWindow(WindowHandle window, bool enabled) { ::EnableWindow(Hwnd(window), enabled); }
WindowHandle FocusOf(WindowHandle dialog) { return Handle(FocusedControl(Hwnd(dialog))); }

WindowProc ReplaceWindowProc(WindowHandle control, WindowProc proc) {
  HWND window = Hwnd(control);
  auto previous = reinterpret_cast<WindowProc>(GetPropA(window, kControlProcProperty));
  // The thunk is installed just once per control. Taking the procedure again on a second
  // replacement would store ControlThunk as its own original, and messages passed on would circle
  // without end.
  if (GetPropA(window, kOriginalProcProperty) == nullptr) {
    const LONG_PTR original = GetWindowLongPtrA(window, GWLP_WNDPROC);
    // Stored before the thunk goes in, so that a message arriving right after the switch finds its
    // way to the original.
    SetPropA(window, kOriginalProcProperty, reinterpret_cast<HANDLE>(original));
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlThunk));
  }
  SetPropA(window, kControlProcProperty, reinterpret_cast<HANDLE>(proc));
  // The first replacement gets CallOriginal and a later one gets the replacement before it, so
  // replacements can chain. Handing the returned value back to this function restores the earlier
  // behaviour.
  return previous != nullptr ? previous : CallOriginal;
}

WindowProc ClassWindowProc(const char* class_name) {
  if (class_name == nullptr) return nullptr;
  // The comparison ignores case, as the system does with class names. A class outside the list
  // gives null.
  for (std::size_t i = 0; i < std::size(kClasses); ++i)
    if (lstrcmpiA(class_name, kClasses[i]) == 0) return kClassProcs[i];
  return nullptr;
}

MessageResult SendToWindow(WindowHandle window, unsigned message, WParam wparam, LParam lparam) {
  return SendMessageA(Hwnd(window), message, wparam, lparam);
}

bool PostToWindow(WindowHandle window, unsigned message, WParam wparam, LParam lparam) {
  return PostMessageA(Hwnd(window), message, wparam, lparam) != FALSE;
}

bool SetItemText(WindowHandle dialog, int id, const char* text) {
  return SetDlgItemTextA(Hwnd(dialog), id, text != nullptr ? text : "") != FALSE;
}

int GetItemText(WindowHandle dialog, int id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared first, so that a missing control leaves an empty string and not old contents. Longer
  // text is cut to size - 1 characters.
  buffer[0] = '\0';
  return static_cast<int>(GetDlgItemTextA(Hwnd(dialog), id, buffer, size));
}

bool SetItemInt(WindowHandle dialog, int id, std::uint32_t value, bool is_signed) {
  // The flag decides how the same 32 bits are shown: 0xFFFFFFFF appears as -1 when signed and as
  // 4294967295 when not.
  return SetDlgItemInt(Hwnd(dialog), id, value, is_signed) != FALSE;
}

std::uint32_t GetItemInt(WindowHandle dialog, int id, bool* translated, bool is_signed) {
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(Hwnd(dialog), id, &ok, is_signed);
  // The value is 0 both for a field that holds 0 and for text that is not a number or does not
  // fit, so only this flag tells them apart.
  if (translated != nullptr) *translated = ok != FALSE;
  return value;
}

bool CheckItem(WindowHandle dialog, int id, unsigned state) { return CheckDlgButton(Hwnd(dialog), id, state) != FALSE; }
unsigned ItemCheckState(WindowHandle dialog, int id) { return IsDlgButtonChecked(Hwnd(dialog), id); }

void SetClipboardText(const std::string& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  // The clipboard takes only movable global memory, and CF_TEXT ends at a NUL, hence the extra
  // byte: "abc" needs 4. If the allocation fails, the clipboard stays empty, since its old
  // contents are already gone.
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (void* bytes = GlobalLock(block)) {
      std::memcpy(bytes, text.c_str(), text.size() + 1);
      GlobalUnlock(block);
      // The clipboard owns the block once it has taken it.
      if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
      // The block may come from another program, so the scan for the NUL stops at the block's
      // size. The text is copied because the block stays the clipboard's: it is not freed here and
      // must not be used after CloseClipboard.
      text.assign(bytes, strnlen(bytes, GlobalSize(block)));
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

// The high bit of the SHORT means the key is down, which makes the value negative; the low bit is
// only the toggle state.
bool IsShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

// --- Geometry --------------------------------------------------------------------------------

Rect WindowRect(WindowHandle window) {
  RECT rect{};
  GetWindowRect(Hwnd(window), &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

Rect ClientRectOnScreen(WindowHandle window) {
  RECT rect{};
  GetClientRect(Hwnd(window), &rect);
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  // The client rectangle starts at 0,0 of its own window, so both corners are moved to screen
  // coordinates. A 200 by 100 client area that begins at 50,80 gives 50,80,250,180.
  MapWindowPoints(Hwnd(window), nullptr, corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
  return ::MoveWindow(Hwnd(window), x, y, width, height, repaint) != FALSE;
}

void ShowWindow(WindowHandle window, bool show) { ::ShowWindow(Hwnd(window), show ? SW_SHOW : SW_HIDE); }
bool IsVisible(WindowHandle window) { return IsWindowVisible(Hwnd(window)) != FALSE; }
void UpdateWindow(WindowHandle window) { ::UpdateWindow(Hwnd(window)); }

// --- Message boxes and help ------------------------------------------------------------------

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
  return MessageBoxA(Hwnd(owner), text, caption, flags);
}

bool CallHelp(WindowHandle window, const char* path, unsigned command, std::uintptr_t data) {
  return WinHelpA(Hwnd(window), path, command, data) != FALSE;
}

// --- Input -----------------------------------------------------------------------------------

// The system reads the keyboard itself; a key handed in by a program goes in as the messages
// the system would send for it.
void DeliverKey(WindowHandle dialog, Key key) {
  HWND window = Hwnd(dialog);
  HWND focus = FocusedControl(window);
  switch (key.code) {
    case KeyCode::Char:
      // The cast keeps a character above 127 from being sign-extended where char is signed: 0xE9
      // must arrive as 233.
      if (focus != nullptr) SendMessageA(focus, WM_CHAR, static_cast<unsigned char>(key.ch), 0);
      break;
    // With FALSE as the last argument, the third one is a direction and not a window: 0 moves to
    // the next control, 1 to the previous one.
    case KeyCode::Tab: SendMessageA(window, WM_NEXTDLGCTL, 0, FALSE); break;
    case KeyCode::BackTab: SendMessageA(window, WM_NEXTDLGCTL, 1, FALSE); break;
    case KeyCode::Enter: {
      const LRESULT default_id = SendMessageA(window, DM_GETDEFID, 0, 0);
      // The high word tells whether the dialog has a default button and the low word which one.
      // With default button 5 the command carries 5; without a default it carries IDOK.
      const int id = HIWORD(default_id) == DC_HASDEFID ? LOWORD(default_id) : IDOK;
      SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
      break;
    }
    // Sent whether or not the dialog has a cancel button, so its procedure must handle IDCANCEL by
    // itself.
    case KeyCode::Escape: SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); break;
    case KeyCode::Help: SendMessageA(window, WM_HELP, 0, 0); break;
    case KeyCode::Paste:
      if (focus != nullptr) SendMessageA(focus, WM_PASTE, 0, 0);
      break;
    case KeyCode::Left:
    case KeyCode::Right:
    case KeyCode::Home:
    case KeyCode::End:
    case KeyCode::Delete: {
      static constexpr unsigned kCodes[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE};
      // The offset from KeyCode::Left picks the entry, so these five enumerators must be
      // consecutive and in the order of the table: Home is 2 past Left and gives VK_HOME.
      const unsigned code = kCodes[static_cast<int>(key.code) - static_cast<int>(KeyCode::Left)];
      if (focus != nullptr) SendMessageA(focus, WM_KEYDOWN, code, 0);
      break;
    }
  }
}

// --- Backends --------------------------------------------------------------------------------

void SetDialogBackend(DialogBackend*) {}
bool StartTerminalDialogs() { return false; }
void StopTerminalDialogs() {}

}  // namespace platform
