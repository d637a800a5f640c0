// Whether a standard stream is a console, through the C runtime's descriptors.
#include "platform/terminal.h"

#include <io.h>

namespace platform {

bool IsTerminal(StandardStream stream) { return _isatty(static_cast<int>(stream)) != 0; }

}  // namespace platform
