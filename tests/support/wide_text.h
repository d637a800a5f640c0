// A wide string from the driver as 8-bit text, for comparing with literals: each character
// becomes its low byte; empty for null.
#pragma once

#include <string>

#include "fci/com_base.h"

namespace testsupport {

inline std::string Narrow(LPCWSTR text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

}  // namespace testsupport
