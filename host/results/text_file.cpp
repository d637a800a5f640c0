#include "host/results/text_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <system_error>

#include "platform/file_sync.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A name of our own in the folder of `path`: hidden, and different for every call.
fs::path BesideName(const fs::path& path) {
  std::random_device random;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", static_cast<unsigned>(random()),
                static_cast<unsigned>(random()));
  // Appended piece by piece: g++ 12 warns (wrongly) about overlapping copies in "." + name.
  std::string name(1, '.');
  name.append(path.filename().string());
  name.append(suffix);
  return path.parent_path() / name;
}

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
  fs::path target(path);
  if (target.filename().empty()) return Fail(error, path + " names a folder, not a file");
  // A link is kept a link: the file it leads to is the one replaced.
  std::error_code resolved_code;
  if (fs::is_symlink(target, resolved_code)) {
    const fs::path resolved = fs::weakly_canonical(target, resolved_code);
    if (!resolved_code) target = resolved;
  }
  const fs::path partial = BesideName(target);
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) return Fail(error, "cannot create a file in the folder of " + path);
    file << text;
    file.close();
    if (!file) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      return Fail(error, "cannot write " + path + " whole (is the disk full?); the old file is unchanged");
    }
  }
  // The new file keeps the old one's permissions.
  std::error_code mode_code;
  const fs::file_status old_status = fs::status(target, mode_code);
  if (!mode_code && fs::exists(old_status)) fs::permissions(partial, old_status.permissions(), mode_code);
  // On the disk before it takes the old file's name: a crash after the rename must not leave
  // an empty file where the old one was.
  std::string why;
  if (!platform::SyncFileToDisk(partial.string(), why)) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return Fail(error, "cannot flush " + path + " to the disk (" + why + "); the old file is unchanged");
  }
  std::error_code code;
  fs::rename(partial, target, code);
  if (code) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return Fail(error, "cannot replace " + path + ": " + code.message());
  }
  platform::SyncFolderToDisk(target.parent_path().string());
  return true;
}

bool CanWriteFile(const std::string& path, std::string& error) {
  const fs::path target(path);
  std::error_code code;
  if (target.filename().empty() || fs::is_directory(target, code)) {
    error = path + " names a folder, not a file";
    return false;
  }
  const fs::path probe = BesideName(target);
  {
    std::ofstream file(probe, std::ios::binary);
    if (!file) {
      const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
      error = fs::is_directory(folder, code) ? "cannot write files in the folder " + folder.string()
                                             : "the folder " + folder.string() + " does not exist";
      return false;
    }
  }
  fs::remove(probe, code);
  return true;
}

bool CanWriteOutput(const std::string& path, std::string& error) {
  return path.empty() || path == kStandardOutput || CanWriteFile(path, error);
}

bool HoldsData(const std::string& path) {
  std::error_code code;
  if (!fs::is_regular_file(fs::status(path, code)) || code) return false;
  const std::uintmax_t size = fs::file_size(path, code);
  return !code && size > 0;
}

bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
  if (path.empty()) return true;
  if (path != kStandardOutput) return WriteTextFile(path, text, &error);
  std::cout << text << std::flush;
  if (std::cout) return true;
  error = "standard output cannot be written";
  return false;
}

}  // namespace host
