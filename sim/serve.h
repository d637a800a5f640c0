// Runs an engine on a pty until a stop signal: the transport of the hvcsim program.
#pragma once

#include <string>

#include "sim/engine.h"

namespace sim {

// Creates the pty, makes `link` (when not empty) a symbolic link to its device, prints
// "ready PATH" on standard output and serves until a stop signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT); then removes the link. Between clients it frees the port from the exclusive flag
// of a client that was killed. Returns the program's exit code; reasons for failure go to
// standard error.
int ServeOnPty(Engine& engine, const std::string& link);

}  // namespace sim
