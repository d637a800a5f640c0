// The hive, or one key with everything below it, as registry export text ("REGEDIT4").
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace host {

// `key` is a full path such as "HKEY_CLASSES_ROOT\CLSID" (or "HKCR\CLSID"); empty exports
// every root. False, with nothing written, when the root is unknown or the key missing.
bool ExportRegistry(std::string_view key, std::ostream& out, std::string& error);

}  // namespace host
