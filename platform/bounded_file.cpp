/*
 * Reads a file in chunks of at most 64 KiB, holding the limit against the bytes actually read, and
 * words the outcome as a message. A known size only allows an early refusal and a reservation; the
 * loop decides.
 */
#include "platform/bounded_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

FileRead ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || std::filesystem::is_directory(status)) return FileRead::CannotOpen;
  std::ifstream file(path, std::ios::binary);
  if (!file) return FileRead::CannotOpen;
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > limit) return FileRead::TooLarge;
    // The file may still grow while it is read; the reads below keep the bound either way.
    if (!error) text.reserve(static_cast<std::size_t>(size));
  }
  char chunk[kChunkBytes];
  for (;;) {
    // With limit 10 and 8 bytes held, room is 3: getting 3 makes 11 and is refused, getting 2
    // makes 10 and is accepted.
    const std::size_t room = limit + 1 - text.size();  // one byte past the limit tells a longer file
    file.read(chunk, static_cast<std::streamsize>(std::min(room, sizeof chunk)));
    const auto got = static_cast<std::size_t>(file.gcount());
    text.append(chunk, got);
    if (text.size() > limit) {
      text.clear();
      text.shrink_to_fit();
      return FileRead::TooLarge;
    }
    // A short last read also makes the stream test false, so its bytes are appended before this
    // test.
    if (got == 0 || !file) break;
  }
  // Reaching the end fails the stream too; only bad() marks a real read error.
  if (file.bad()) {
    text.clear();
    return FileRead::ReadFailed;
  }
  return FileRead::Read;
}

std::string FileReadProblem(FileRead read, const std::string& path, const std::string& too_large) {
  switch (read) {
    case FileRead::Read: return "";
    case FileRead::TooLarge: return path + ": " + too_large;
    case FileRead::CannotOpen:
    case FileRead::ReadFailed: break;
  }
  return path + ": cannot be read";
}

}  // namespace platform
