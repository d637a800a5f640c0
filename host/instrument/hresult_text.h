// HRESULTs as fci prints them: 0x8007007A.
#pragma once

#include <cstdio>
#include <string>

#include "fci/com_base.h"

namespace host {

inline std::string HResultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace host
