#include "sim/directory_store.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/bounded_file.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxStoredFileBytes = std::size_t{16} << 20;

// A regular file of the folder, never a link that could lead out of it.
bool IsPlainFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_regular_file(status);
}

Stamp ModificationStamp(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return Stamp{};
  const auto system = std::chrono::file_clock::to_sys(written);
  return StampFromUnixMs(std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count());
}

}  // namespace

DirectoryStore::DirectoryStore(fs::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  fs::create_directories(folder_, error);
  ok_ = fs::is_directory(folder_, error);
}

std::vector<FileEntry> DirectoryStore::List() {
  std::vector<FileEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsStorableName(name) || !IsPlainFile(it->path())) continue;
    std::error_code size_error;
    const auto size = fs::file_size(it->path(), size_error);
    if (size_error) continue;
    entries.push_back({name, static_cast<std::size_t>(size), ModificationStamp(it->path())});
  }
  std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::string> DirectoryStore::Read(const std::string& name) {
  if (!IsStorableName(name)) return std::nullopt;
  const fs::path path = folder_ / name;
  if (!IsPlainFile(path)) return std::nullopt;
  // A file put there by hand may be of any size: one larger than any instrument's memory is
  // not one of its files, and is never read into memory whole.
  std::string bytes;
  if (platform::ReadBoundedFile(path.string(), kMaxStoredFileBytes, bytes) != platform::FileRead::Read) {
    return std::nullopt;
  }
  return bytes;
}

bool DirectoryStore::Write(const std::string& name, const std::string& bytes, const Stamp&) {
  // The host file's own modification time is the stamp the listing shows.
  if (!IsStorableName(name)) return false;
  const fs::path path = folder_ / name;
  std::error_code error;
  if (fs::exists(fs::symlink_status(path, error)) && !IsPlainFile(path)) return false;
  // Written beside and renamed, so a reader never sees half a file.
  const fs::path temporary = folder_ / ("." + name + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (!error) return true;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return false;
}

bool DirectoryStore::EraseAll() {
  bool all = true;
  for (const FileEntry& entry : List()) {
    std::error_code error;
    if (!fs::remove(folder_ / entry.name, error) || error) all = false;
  }
  return all;
}

}  // namespace sim
