// Ctrl-C, Ctrl-Break and the console closing on Windows: the handler makes the stop request,
// as the POSIX signal handler does; a second Ctrl-C or Ctrl-Break, while the program is still
// stopping, gets the system's default, which ends the program. The console closing (or the
// user logging off) ends the program once the handler returns, so the handler holds that off
// for a few seconds while the program closes its session; the system gives it about five.
#include <windows.h>

#include "platform/stop_signal.h"

namespace platform {
namespace {

constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (StopRequested()) return FALSE;
      RequestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestStop();
      Sleep(kCloseGraceMs);  // the program exits meanwhile, ending this thread with it
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void InstallStopSignalHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace platform
