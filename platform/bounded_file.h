// Reads a whole file that may be no longer than a given limit, taking only what is there: the
// memory grows with the bytes read, never to the limit at once. A regular file larger than
// the limit is refused by its size before a byte of it is read; a file whose size the system
// does not know (a pipe, a device that never ends) is read until one byte past the limit.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class FileRead {
  Read,        // `text` holds the whole file
  CannotOpen,  // no such file, no permission, a folder
  TooLarge,    // longer than the limit; `text` is empty
  ReadFailed,  // the system failed while the file was read; `text` is empty
};

[[nodiscard]] FileRead ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text);

// What a reader says of a file it could not take: "PATH: " and `too_large` for a file over
// its limit, "PATH: cannot be read" otherwise; empty for a file read whole.
std::string FileReadProblem(FileRead read, const std::string& path, const std::string& too_large);

}  // namespace platform
