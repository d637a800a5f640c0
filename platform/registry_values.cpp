// The parts of the registry interface that every backend shares: status names, the key
// object, and the string and number shapes built on QueryValue and SetValue.
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace platform::registry {

const char* StatusName(Status status) {
  switch (status) {
    case Status::Ok: return "Ok";
    case Status::NotFound: return "NotFound";
    case Status::MoreData: return "MoreData";
    case Status::AccessDenied: return "AccessDenied";
    case Status::HasSubkeys: return "HasSubkeys";
    case Status::BadName: return "BadName";
    case Status::Failed: return "Failed";
    case Status::Busy: return "Busy";
  }
  return "Unknown";
}

Key::Key(Key&& other) noexcept
    : id_(std::exchange(other.id_, 0)), access_(other.access_), path_(std::move(other.path_)) {}

Key& Key::operator=(Key&& other) noexcept {
  if (this != &other) {
    id_ = std::exchange(other.id_, 0);
    access_ = other.access_;
    path_ = std::move(other.path_);
  }
  return *this;
}

void Key::Close() {
  id_ = 0;
  access_ = Access::Query;
  path_.clear();
}

Status SetString(const Key& key, std::string_view name, std::string_view text) {
  // REG_SZ holds the text with its terminating NUL.
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return SetValue(key, name, kTypeString, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

Status SetDword(const Key& key, std::string_view name, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return SetValue(key, name, kTypeDword, bytes, sizeof bytes);
}

Status GetString(const Key& key, std::string_view name, std::string& text) {
  text.clear();
  if (!key.IsOpen()) return Status::NotFound;
  std::uint32_t type = kTypeNone;
  std::uint32_t size = 0;
  Status status = QueryValue(key, name, &type, nullptr, size);
  // The value may change between the two reads; a few rounds settle it.
  for (int round = 0; round < 4 && status == Status::MoreData; ++round) {
    std::vector<char> buffer(size);
    status = QueryValue(key, name, &type, buffer.data(), size);
    if (status == Status::Ok) text.assign(buffer.data(), size);
  }
  if (status != Status::Ok) return status;
  if (type != kTypeString && type != kTypeExpandString) {
    text.clear();
    return Status::NotFound;
  }
  // Stored text may or may not end in its NUL; the text stops at the first one.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return Status::Ok;
}

}  // namespace platform::registry
