// The memory directory: reading the listing, taking its lines apart, and the counts and
// look-ups the upload and the dialogs work on.
#include "link/directory.h"

#include <cstring>
#include <memory>

#include "link/instrument_link.h"
#include "link/port_lock.h"
#include "link/text_scan.h"

namespace {

constexpr std::uint32_t kListingWaitMs = 3000;

bool EndsWith(const char* name, std::size_t length, const char* ending) {
  const std::size_t size = std::strlen(ending);
  return length >= size && std::memcmp(name + length - size, ending, size) == 0;
}

// Moves `cursor` to the next `separator` and copies what lies before it into `field`. False
// when the separator is missing within the line. A field too long for its buffer stays empty.
bool TakeField(const char*& cursor, char separator, const char* last, char* field, std::size_t capacity) {
  const char* start = cursor;
  ScanForward(cursor, separator, last);
  if (cursor > last || *cursor != separator) return false;
  CopyRange(field, capacity, start, cursor - 1);
  ++cursor;
  return true;
}

}  // namespace

EntryKind ClassifyFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return EntryOther;
  if (std::strchr(name, '.') == nullptr) return EntryProcedure;
  const std::size_t length = std::strlen(name);
  if (EndsWith(name, length, ".1")) return EntryAsFound;
  if (EndsWith(name, length, ".2")) return EntryAsLeft;
  if (EndsWith(name, length, ".ID")) return EntryIdFile;
  if (EndsWith(name, length, ".SN")) return EntrySnFile;
  return EntryOther;
}

bool CInstrumentLink::ParseDirectoryLine(const char* line, int capacity) {
  if (line == nullptr || line[0] == '\0' || capacity <= 0) return false;
  // Measured only up to one past the capacity, so an unterminated line is never overrun.
  std::size_t length = 0;
  while (length <= static_cast<std::size_t>(capacity) && line[length] != '\0') ++length;
  if (length > static_cast<std::size_t>(capacity)) return false;

  auto entry = std::make_unique<DirectoryEntry>();
  const char* last = line + length - 1;
  const char* cursor = line;
  if (!TakeField(cursor, '\t', last, entry->name, sizeof entry->name)) return false;
  entry->kind = ClassifyFileName(entry->name);
  if (!TakeField(cursor, '\t', last, entry->second_column, sizeof entry->second_column)) return false;
  if (!TakeField(cursor, '\t', last, entry->third_column, sizeof entry->third_column)) return false;
  if (!TakeField(cursor, ' ', last, entry->fourth_column, sizeof entry->fourth_column)) return false;
  directory_.push_back(std::move(entry));
  return true;
}

bool CInstrumentLink::ReadDirectory() {
  PortExchange exchange;
  directory_.clear();
  // A command that did not go out shows as a listing that did not come.
  static_cast<void>(SendCommand("ML?"));
  static_cast<void>(AwaitReply(kListingWaitMs, true));
  if (reply_[0] == '\0') RetryReads();
  if (std::strstr(reply_, "ML=") == nullptr) return false;
  // The listing follows the ML= line. A line that did not arrive whole (a read failed part-way)
  // leaves its rest at the head of the listing, where its line end would read as the empty line
  // that closes the listing: an empty directory reported as read.
  if (std::strchr(reply_, '\n') == nullptr) return false;

  AwaitTransfer(0, TransferEnd::EmptyLine, 0);  // the listing follows its first line at once
  platform::BulkHandle block = nullptr;
  std::uint32_t total = 0;
  char* first = nullptr;
  char* last = nullptr;
  const bool received = ReadBulkText(&block, &total, &first, &last);
  // The block goes back whatever the listing held.
  struct BlockRelease {
    platform::BulkHandle& block;
    ~BlockRelease() {
      if (block == nullptr) return;
      platform::BulkUnlock(block);
      platform::BulkFree(block);
    }
  } release{block};
  if (!received || first == nullptr || last == nullptr || total == 0) return false;

  const char* line = first;
  for (;;) {
    if (line > last) return false;  // the listing ended without its empty line
    const void* found = std::memchr(line, '\n', static_cast<std::size_t>(last - line) + 1);
    if (found == nullptr) return false;
    const char* feed = static_cast<const char*>(found);
    CopyRange(reply_, kReplySize, line, feed);
    line = feed + 1;
    char* end = std::strchr(reply_, '\r');
    if (end == nullptr) return false;
    *end = '\0';
    if (reply_[0] == '\0') return true;
    if (!ParseDirectoryLine(reply_, static_cast<int>(kReplySize))) return false;
  }
}

int CInstrumentLink::CountProcedures() const {
  int count = 0;
  for (const auto& entry : directory_) count += entry->kind == EntryProcedure ? 1 : 0;
  return count;
}

int CInstrumentLink::CountResults() const {
  int count = 0;
  for (const auto& entry : directory_) count += entry->kind == EntryAsFound ? 1 : 0;
  return count;
}

DirectoryEntry* CInstrumentLink::NextUntakenResult(DirectoryPosition* position) {
  if (position != nullptr) *position = nullptr;
  for (const auto& entry : directory_) {
    if (entry->kind == EntryAsFound && entry->taken == 0) {
      if (position != nullptr) *position = entry.get();
      return entry.get();
    }
  }
  return nullptr;
}

bool CInstrumentLink::FindEntry(const char* name, DirectoryPosition* position) {
  if (position != nullptr) *position = nullptr;
  if (name == nullptr) return false;
  for (const auto& entry : directory_) {
    if (std::strcmp(entry->name, name) == 0) {
      if (position != nullptr) *position = entry.get();
      return true;
    }
  }
  return false;
}

void CInstrumentLink::MarkTaken(DirectoryPosition position, std::int32_t value) {
  if (position != nullptr) position->taken = value;
}
