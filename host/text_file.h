// Writing a whole text file for another program to read.
#pragma once

#include <string>

namespace host {

// Replaces the file at `path` with `text`, byte for byte; false when it was not written whole.
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace host
