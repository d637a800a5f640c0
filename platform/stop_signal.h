// Lets a program end cleanly when it is asked to: the handlers only make the stop request
// (stop_request.h), which ends the platform's waits, and the program's loop asks for it between
// its calls. A second signal while the program is still stopping ends it at once.
#pragma once

#include "platform/stop_request.h"

namespace platform {

// Installs the handlers: SIGINT (Ctrl-C), SIGTERM, SIGHUP (the terminal closed) and SIGQUIT
// (Ctrl-\) on POSIX; Ctrl-C, Ctrl-Break and the console closing on Windows.
void InstallStopSignalHandlers();

}  // namespace platform
