// Ctrl-C and Ctrl-Break on Windows: the handler only records the request, as the POSIX signal
// handler does, and the program's loop asks for it between its
// waits; a second request, while the program is still stopping, gets the system's default,
// which ends the program.
#include <windows.h>

#include <atomic>

#include "platform/stop_signal.h"

namespace platform {
namespace {

std::atomic<bool> g_stop{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  // Closing the console ends the program whatever a handler returns: that one is left alone.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_stop.exchange(true)) return FALSE;
  return TRUE;
}

}  // namespace

void InstallStopSignalHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return g_stop.load(); }

}  // namespace platform
