/*
 * Decides which names can be stored, and keeps files in a sorted map from name to bytes and stamp.
 * Write checks the name first, so a refused one changes nothing; an existing file is replaced
 * whole, its stamp included. IsStorableName is also the base of the check on procedure names.
 */
#include "sim/memory_store.h"

#include <array>

namespace sim {
namespace {

constexpr std::size_t kMaxNameLength = 24;  // what the directory listing's name column holds

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares the whole base: "com1" is a device name, while COM0, COM10 and CONSOLE are not.
bool IsDeviceName(std::string_view base) {
  std::string upper;
  for (char c : base) upper += Upper(c);
  constexpr std::array<std::string_view, 4> kFixed = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view fixed : kFixed) {
    if (upper == fixed) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

bool IsStorableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name.front() == ' ' || name.back() == ' ' || name.front() == '.') return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
    if (std::string_view("/\\\":*?<>|").find(c) != std::string_view::npos) return false;
  }
  // Without a '.' the whole name is the base; "nul.txt" is refused for its "nul".
  return !IsDeviceName(name.substr(0, name.find('.')));
}

std::vector<FileEntry> InMemoryStore::List() {
  std::vector<FileEntry> entries;
  for (const auto& [name, file] : files_) entries.push_back({name, file.bytes.size(), file.stamp});
  return entries;
}

std::optional<std::string> InMemoryStore::Read(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

bool InMemoryStore::Write(const std::string& name, const std::string& bytes, const Stamp& stamp) {
  if (!IsStorableName(name)) return false;
  files_[name] = Stored{bytes, stamp};
  return true;
}

bool InMemoryStore::EraseAll() {
  files_.clear();
  return true;
}

}  // namespace sim
