// The registry text of a class id, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: written by every
// backend's StringFromCLSID that does not have the system's own, and read back by
// CLSIDFromText. Inside platform/ only.
#pragma once

#include <string>

#include "fci/com_base.h"

namespace platform::internal {

// 38 characters and the NUL.
inline constexpr int kClsidTextSize = 39;

// Writes the braced upper-case form and its NUL into `text`.
void FormatClsid(const GUID& guid, OLECHAR text[kClsidTextSize]);
// The same as 8-bit text, for messages and registry paths.
std::string ClsidString(const GUID& guid);

}  // namespace platform::internal
