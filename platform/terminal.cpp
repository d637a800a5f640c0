/*
 * Asks isatty, with the enumerator's value as descriptor: Error is 2.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace platform {

bool IsTerminal(StandardStream stream) { return isatty(static_cast<int>(stream)) == 1; }

}  // namespace platform
