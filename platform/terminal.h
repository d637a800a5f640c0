// Whether a standard stream is an interactive terminal, so that a host shows progress there
// and nothing when its output goes to a file or a pipe.
#pragma once

namespace platform {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(StandardStream stream);

}  // namespace platform
