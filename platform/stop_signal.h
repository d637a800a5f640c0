// Lets a long-running program end cleanly on SIGINT or SIGTERM: the handler only records
// the request, and the program's loop asks for it between its waits.
#pragma once

namespace platform {

// Installs the handlers for SIGINT and SIGTERM. Blocking calls are interrupted by them.
void InstallStopSignalHandlers();
bool StopRequested();

}  // namespace platform
