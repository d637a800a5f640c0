// Writing a whole text file for another program to read. A file is written beside its final
// name and renamed over it only once complete, so a reader (or a later run) finds either the
// old file or the new one, never a fragment, even when the disk fills up.
#pragma once

#include <string>

namespace host {

// The file name that stands for standard output in every output option of fci.
inline constexpr const char* kStandardOutput = "-";

// Replaces the file at `path` with `text`, byte for byte; false (the old file left as it was)
// when it was not written whole, with the reason in `error` when given.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error = nullptr);

// Whether a file can be written at `path`, tried by making (and removing) one beside it, so
// that a command learns before it talks to the instrument that its output would be lost.
bool CanWriteFile(const std::string& path, std::string& error);
// The same for an output option: none given (empty) and standard output can always be written.
bool CanWriteOutput(const std::string& path, std::string& error);

// A file is at `path` (or a link leads to one) and it is not empty. A device such as /dev/null
// holds nothing.
bool HoldsData(const std::string& path);

// Writes an output option: a file whole (WriteTextFile), standard output for "-", nothing for
// none; false with the reason in `error` when it was not written.
bool WriteOutput(const std::string& path, const std::string& text, std::string& error);

}  // namespace host
