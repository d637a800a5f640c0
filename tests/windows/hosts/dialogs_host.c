/* A Windows host of the tests' own that opens the module's property dialogs the way a
   calibration-management host does and types into them as a user would, through the system's
   keyboard input (SendInput), so that the dialog manager, the edit controls and the module's
   entry checks see real keystrokes:

     dialogs_host driver STEP...          DriverProperties, no session
     dialogs_host calibrator PORT STEP... Open on PORT, Properties, Close

   Steps: tab, enter, escape, backspace, f1, type:TEXT (each character as its key), paste:TEXT
   (TEXT put on the clipboard, then Ctrl+V), shift-insert, paste-request (WM_PASTE, as the
   edit's context menu sends it), help (Alt+H, the Help button), driver (Alt+D, the Driver
   Properties button).

   After the dialog appears and after every step one line tells what the user sees:
     step N WORD: dialog "CAPTION" ID="TEXT"... focus=ID box="TEXT" icon=KIND help="CALL"
   (dialog none once every dialog is closed; box and help none when there are none, and then
   no icon; the icon is exclamation, other or none; a help call is the one the step made, as
   the help viewer received it), and the host then waits for
   a line on standard input, so that the caller can take a screenshot of the step. The last
   line is "status N" with the FCI status of the call. Exit 0 when every step ran and the call
   returned; 1 with a line on standard error that says which step could not be done.

   Each step waits for its keys to have been taken by the dialog's thread: a key of no use to
   anyone (F24) follows them, and a message hook on that thread sees when it is taken; the keys
   before it and the characters they made have been handled by then. Help calls reach a window
   of the help viewer's class that this host owns, so no viewer starts. */
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fci/fci.h"

#define STEP_LIMIT_MS 30000
#define HELP_FINDER_COMMAND 0x000B
#define HELP_CONTEXT_COMMAND 0x0001

/* The record the help viewer receives with WM_COPYDATA. */
typedef struct HelpRequest {
  WORD size;
  WORD command;
  LONG data;
  LONG reserved;
  WORD file_offset;
  WORD data_offset;
} HelpRequest;

static DWORD g_dialog_thread;
static HANDLE g_marker_taken;
static HANDLE g_call_returned;
static HANDLE g_help_ready;
static HWND g_help_window;
static CRITICAL_SECTION g_help_lock;
static char g_help[400];
static int g_step_count;
static char** g_steps;

static void Fail(const char* what, const char* step) {
  fprintf(stderr, "dialogs_host: %s (step %s)\n", what, step != NULL ? step : "start");
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 1);
}

/* --- The help viewer's window ------------------------------------------------------------ */

static LRESULT CALLBACK HelpProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* copy = (const COPYDATASTRUCT*)lparam;
    const HelpRequest* request = (const HelpRequest*)copy->lpData;
    char file[260] = "";
    if (copy->cbData >= sizeof *request && request->file_offset < copy->cbData) {
      const char* name = (const char*)copy->lpData + request->file_offset;
      size_t room = copy->cbData - request->file_offset;
      size_t i = 0;
      for (; i < room && i + 1 < sizeof file && name[i] != '\0'; ++i) file[i] = name[i];
      file[i] = '\0';
    }
    EnterCriticalSection(&g_help_lock);
    if (copy->cbData < sizeof *request)
      snprintf(g_help, sizeof g_help, "unreadable request");
    else if (request->command == HELP_FINDER_COMMAND)
      snprintf(g_help, sizeof g_help, "contents %s", file);
    else if (request->command == HELP_CONTEXT_COMMAND)
      snprintf(g_help, sizeof g_help, "topic %ld %s", (long)request->data, file);
    else
      snprintf(g_help, sizeof g_help, "command %u data %ld %s", request->command, (long)request->data, file);
    LeaveCriticalSection(&g_help_lock);
    return TRUE;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

static DWORD WINAPI HelpViewer(LPVOID unused) {
  WNDCLASSA type;
  MSG message;
  (void)unused;
  memset(&type, 0, sizeof type);
  type.lpfnWndProc = HelpProc;
  type.hInstance = GetModuleHandleA(NULL);
  type.lpszClassName = "MS_WINHELP";
  if (RegisterClassA(&type) != 0)
    g_help_window = CreateWindowA("MS_WINHELP", "help", 0, 0, 0, 0, 0, NULL, NULL, type.hInstance, NULL);
  SetEvent(g_help_ready);
  while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

/* --- Keys --------------------------------------------------------------------------------- */

static LRESULT CALLBACK MessageHook(int code, WPARAM wparam, LPARAM lparam) {
  const MSG* message = (const MSG*)lparam;
  if (code == HC_ACTION && wparam == PM_REMOVE && message->message == WM_KEYUP && message->wParam == VK_F24)
    SetEvent(g_marker_taken);
  return CallNextHookEx(NULL, code, wparam, lparam);
}

static void AddKey(INPUT* inputs, int* count, WORD key, int up) {
  INPUT* input = &inputs[(*count)++];
  memset(input, 0, sizeof *input);
  input->type = INPUT_KEYBOARD;
  input->ki.wVk = key;
  input->ki.wScan = (WORD)MapVirtualKeyA(key, 0);
  input->ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
}

/* Presses KEY with the modifiers held; then the marker, and waits until the dialog's thread
   has taken it (or the call has returned, when the key ended the last dialog). */
static void PressKeys(const WORD* keys, int key_count, const WORD* modifiers, int modifier_count, const char* step) {
  INPUT inputs[64];
  int count = 0;
  int i;
  HANDLE waits[2];
  for (i = 0; i < key_count; ++i) {
    int m;
    if (count + 2 * modifier_count + 2 + 2 > 64) Fail("too many keys in one step", step);
    for (m = 0; m < modifier_count; ++m) AddKey(inputs, &count, modifiers[m], 0);
    AddKey(inputs, &count, keys[i], 0);
    AddKey(inputs, &count, keys[i], 1);
    for (m = modifier_count - 1; m >= 0; --m) AddKey(inputs, &count, modifiers[m], 1);
  }
  AddKey(inputs, &count, VK_F24, 0);
  AddKey(inputs, &count, VK_F24, 1);
  ResetEvent(g_marker_taken);
  if (SendInput((UINT)count, inputs, sizeof inputs[0]) != (UINT)count) Fail("the system refused the keys", step);
  waits[0] = g_marker_taken;
  waits[1] = g_call_returned;
  if (WaitForMultipleObjects(2, waits, FALSE, STEP_LIMIT_MS) == WAIT_TIMEOUT)
    Fail("the dialog did not take the keys within 30 s", step);
}

static void PressKey(WORD key, const char* step) { PressKeys(&key, 1, NULL, 0, step); }

static void TypeText(const char* text, const char* step) {
  for (; *text != '\0'; ++text) {
    const SHORT scan = VkKeyScanA(*text);
    const WORD key = (WORD)(scan & 0xFF);
    const WORD shift = VK_SHIFT;
    if (scan == -1) Fail("a character without a key", step);
    PressKeys(&key, 1, &shift, (scan & 0x100) ? 1 : 0, step);
  }
}

static void SetClipboard(const char* text, const char* step) {
  const size_t size = strlen(text) + 1;
  HGLOBAL block;
  void* bytes;
  if (!OpenClipboard(NULL)) Fail("the clipboard could not be opened", step);
  EmptyClipboard();
  block = GlobalAlloc(GMEM_MOVEABLE, size);
  bytes = block != NULL ? GlobalLock(block) : NULL;
  if (bytes == NULL) Fail("no memory for the clipboard", step);
  memcpy(bytes, text, size);
  GlobalUnlock(block);
  if (SetClipboardData(CF_TEXT, block) == NULL) Fail("the clipboard refused the text", step);
  CloseClipboard();
}

/* --- What the user sees ------------------------------------------------------------------- */

typedef struct Shown {
  HWND dialog; /* the dialog that takes the keys: visible, enabled, not a message box */
  HWND box;    /* a message box */
} Shown;

static BOOL CALLBACK FindShown(HWND window, LPARAM lparam) {
  Shown* shown = (Shown*)lparam;
  char type[32] = "";
  char caption[64] = "";
  GetClassNameA(window, type, sizeof type);
  if (strcmp(type, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  GetWindowTextA(window, caption, sizeof caption);
  if (strcmp(caption, " ") == 0)
    shown->box = window;
  else if (IsWindowEnabled(window))
    shown->dialog = window;
  return TRUE;
}

static Shown WhatIsShown(void) {
  Shown shown = {NULL, NULL};
  EnumThreadWindows(g_dialog_thread, FindShown, (LPARAM)&shown);
  /* A message box disables its owner, which still shows the values behind the box. */
  if (shown.dialog == NULL && shown.box != NULL) shown.dialog = GetWindow(shown.box, GW_OWNER);
  return shown;
}

static BOOL CALLBACK LongestText(HWND window, LPARAM lparam) {
  char* longest = (char*)lparam;
  char type[32] = "";
  char text[256] = "";
  GetClassNameA(window, type, sizeof type);
  if (lstrcmpiA(type, "Static") == 0 && GetWindowTextA(window, text, sizeof text) > (int)strlen(longest))
    strcpy(longest, text);
  return TRUE;
}

/* The icon of a message box: its static control of the icon kind, and which icon it shows. */
static BOOL CALLBACK BoxIcon(HWND window, LPARAM lparam) {
  const char** icon = (const char**)lparam;
  char type[32] = "";
  GetClassNameA(window, type, sizeof type);
  if (lstrcmpiA(type, "Static") != 0 || (GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
  *icon = (HICON)SendMessageA(window, STM_GETICON, 0, 0) == LoadIconA(NULL, IDI_EXCLAMATION) ? "exclamation" : "other";
  return FALSE;
}

/* TEXT with backslashes, quotes and line ends escaped, so that a line stays one line. */
static void PrintQuoted(const char* text) {
  putchar('"');
  for (; *text != '\0'; ++text) {
    if (*text == '\n')
      fputs("\\n", stdout);
    else if (*text == '\r')
      fputs("\\r", stdout);
    else if (*text == '"' || *text == '\\')
      printf("\\%c", *text);
    else
      putchar(*text);
  }
  putchar('"');
}

static const int kDriverFields[] = {1007, 1001, 1004, 1006, 1008, 1009, 1002, 1003};
static const int kCalibratorFields[] = {1005, 1007, 1006, 1011, 1009, 1014, 1010};

/* What is shown once a step's keys are handled. A dialog opened by a key is shown only when
   its thread next finds nothing to do, after it took the marker: so while no dialog takes
   keys and the call has not returned, this waits for one. */
static Shown SettledState(const char* step) {
  const DWORD start = GetTickCount();
  for (;;) {
    const Shown shown = WhatIsShown();
    if (shown.dialog != NULL || shown.box != NULL) return shown;
    if (WaitForSingleObject(g_call_returned, 10) == WAIT_OBJECT_0) return WhatIsShown();
    if (GetTickCount() - start > STEP_LIMIT_MS) Fail("no dialog took the keys and the call did not return", step);
  }
}

static void Report(int number, const char* step) {
  const Shown shown = SettledState(step);
  char help[sizeof g_help];
  printf("step %d %s:", number, step);
  if (shown.dialog == NULL) {
    fputs(" dialog none", stdout);
  } else {
    char caption[64] = "";
    GUITHREADINFO thread;
    const int* fields;
    size_t count;
    size_t i;
    GetWindowTextA(shown.dialog, caption, sizeof caption);
    fputs(" dialog ", stdout);
    PrintQuoted(caption);
    if (strcmp(caption, "Calibrator Driver Properties") == 0) {
      fields = kDriverFields;
      count = sizeof kDriverFields / sizeof kDriverFields[0];
    } else {
      fields = kCalibratorFields;
      count = sizeof kCalibratorFields / sizeof kCalibratorFields[0];
    }
    for (i = 0; i < count; ++i) {
      char text[128] = "";
      GetDlgItemTextA(shown.dialog, fields[i], text, sizeof text);
      printf(" %d=", fields[i]);
      PrintQuoted(text);
    }
    memset(&thread, 0, sizeof thread);
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(g_dialog_thread, &thread);
    printf(" focus=%d", thread.hwndFocus != NULL ? GetDlgCtrlID(thread.hwndFocus) : 0);
  }
  fputs(" box=", stdout);
  if (shown.box != NULL) {
    char text[256] = "";
    const char* icon = "none";
    EnumChildWindows(shown.box, LongestText, (LPARAM)text);
    EnumChildWindows(shown.box, BoxIcon, (LPARAM)&icon);
    PrintQuoted(text);
    printf(" icon=%s", icon);
  } else {
    fputs("none", stdout);
  }
  EnterCriticalSection(&g_help_lock);
  strcpy(help, g_help);
  g_help[0] = '\0';
  LeaveCriticalSection(&g_help_lock);
  fputs(" help=", stdout);
  if (help[0] != '\0')
    PrintQuoted(help);
  else
    fputs("none", stdout);
  putchar('\n');
  fflush(stdout);
  /* The caller takes its screenshot, then lets the next step go. */
  {
    char line[16];
    if (fgets(line, sizeof line, stdin) == NULL) {
      /* No caller listening: go on. */
    }
  }
}

/* Waits until the dialog of CAPTION is shown and takes the keys (the wait dialog before the
   Calibrator Properties does not). */
static void WaitForDialog(const char* caption) {
  const DWORD start = GetTickCount();
  for (;;) {
    const Shown shown = WhatIsShown();
    char shown_caption[64] = "";
    if (shown.dialog != NULL) GetWindowTextA(shown.dialog, shown_caption, sizeof shown_caption);
    if (strcmp(shown_caption, caption) == 0) {
      if (GetForegroundWindow() == shown.dialog) return;
      SetForegroundWindow(shown.dialog);
    }
    if (GetTickCount() - start > STEP_LIMIT_MS) Fail("no dialog was shown within 30 s", NULL);
    if (WaitForSingleObject(g_call_returned, 10) == WAIT_OBJECT_0) Fail("the call returned without a dialog", NULL);
  }
}

static void RunStep(const char* step) {
  static const WORD kAlt = VK_MENU;
  static const WORD kControl = VK_CONTROL;
  static const WORD kShift = VK_SHIFT;
  if (strcmp(step, "tab") == 0) {
    PressKey(VK_TAB, step);
  } else if (strcmp(step, "enter") == 0) {
    PressKey(VK_RETURN, step);
  } else if (strcmp(step, "escape") == 0) {
    PressKey(VK_ESCAPE, step);
  } else if (strcmp(step, "backspace") == 0) {
    PressKey(VK_BACK, step);
  } else if (strcmp(step, "f1") == 0) {
    PressKey(VK_F1, step);
  } else if (strcmp(step, "help") == 0) {
    const WORD key = 'H';
    PressKeys(&key, 1, &kAlt, 1, step);
  } else if (strcmp(step, "driver") == 0) {
    const WORD key = 'D';
    PressKeys(&key, 1, &kAlt, 1, step);
  } else if (strncmp(step, "type:", 5) == 0) {
    TypeText(step + 5, step);
  } else if (strncmp(step, "paste:", 6) == 0) {
    const WORD v = 'V';
    SetClipboard(step + 6, step);
    PressKeys(&v, 1, &kControl, 1, step);
  } else if (strcmp(step, "shift-insert") == 0) {
    const WORD insert = VK_INSERT;
    PressKeys(&insert, 1, &kShift, 1, step);
  } else if (strcmp(step, "paste-request") == 0) {
    /* What the edit's context menu, or another program, sends. */
    GUITHREADINFO thread;
    memset(&thread, 0, sizeof thread);
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(g_dialog_thread, &thread) && thread.hwndFocus != NULL)
      SendMessageA(thread.hwndFocus, WM_PASTE, 0, 0);
  } else {
    Fail("a step this host does not know", step);
  }
}

static DWORD WINAPI Typist(LPVOID caption) {
  int i;
  WaitForDialog((const char*)caption);
  Report(0, "shown");
  for (i = 0; i < g_step_count; ++i) {
    RunStep(g_steps[i]);
    Report(i + 1, g_steps[i]);
  }
  return 0;
}

int main(int argc, char** argv) {
  ICalibratorInfo* info = NULL;
  tagFCISTATUS status = FCI_FAILED;
  HANDLE typist;
  HHOOK hook;
  HRESULT created;
  int calibrator;
  setvbuf(stdout, NULL, _IONBF, 0);
  calibrator = argc >= 3 && strcmp(argv[1], "calibrator") == 0;
  if (!(argc >= 2 && strcmp(argv[1], "driver") == 0) && !calibrator) {
    fprintf(stderr, "usage: dialogs_host driver STEP... | calibrator PORT STEP...\n");
    return 2;
  }
  g_steps = argv + (calibrator ? 3 : 2);
  g_step_count = argc - (calibrator ? 3 : 2);
  g_dialog_thread = GetCurrentThreadId();
  g_marker_taken = CreateEventA(NULL, TRUE, FALSE, NULL);
  g_call_returned = CreateEventA(NULL, TRUE, FALSE, NULL);
  g_help_ready = CreateEventA(NULL, TRUE, FALSE, NULL);
  InitializeCriticalSection(&g_help_lock);
  CreateThread(NULL, 0, HelpViewer, NULL, 0, NULL);
  WaitForSingleObject(g_help_ready, INFINITE);
  if (g_help_window == NULL) Fail("the help viewer's window could not be made", NULL);

  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) Fail("COM did not start", NULL);
  created = CoCreateInstance(&CLSID_Varek740, NULL, CLSCTX_INPROC_SERVER, &IID_ICalibratorInfo, (void**)&info);
  if (FAILED(created)) {
    fprintf(stderr, "dialogs_host: CoCreateInstance failed with 0x%08lx\n", (unsigned long)created);
    return 1;
  }
  hook = SetWindowsHookExA(WH_GETMESSAGE, MessageHook, NULL, g_dialog_thread);
  if (hook == NULL) Fail("the message hook could not be set", NULL);
  typist = CreateThread(NULL, 0, Typist,
                        (LPVOID)(calibrator ? "Calibrator  Properties" : "Calibrator Driver Properties"), 0, NULL);
  if (calibrator) {
    LONG session = 0;
    LONG capabilities = 0;
    tagFCISTATUS opened = FCI_FAILED;
    tagFCISTATUS closed = FCI_FAILED;
    info->lpVtbl->Open(info, atoi(argv[2]), &session, &capabilities, &opened);
    if (opened != FCI_OK) {
      fprintf(stderr, "dialogs_host: Open on port %s gave status %d\n", argv[2], (int)opened);
      return 1;
    }
    info->lpVtbl->Properties(info, session, &status);
    info->lpVtbl->Close(info, session, &closed);
  } else {
    info->lpVtbl->DriverProperties(info, &status);
  }
  SetEvent(g_call_returned);
  if (WaitForSingleObject(typist, STEP_LIMIT_MS) != WAIT_OBJECT_0) Fail("the steps did not end", NULL);
  UnhookWindowsHookEx(hook);
  printf("status %d\n", (int)status);
  info->lpVtbl->Release(info);
  CoUninitialize();
  return 0;
}
