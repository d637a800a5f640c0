// The system's own words for an error code (FormatMessageA), without the line end and the
// full stop, or "system error N" when it has none. For the messages of the Windows backend.
#pragma once

#include <string>

namespace platform::win {

std::string SystemMessage(unsigned long code);

}  // namespace platform::win
