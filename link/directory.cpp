// The memory directory: reading the listing, taking its lines apart, and the counts and
// look-ups the upload and the dialogs work on.
#include "link/directory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "link/instrument_link.h"
#include "link/port_lock.h"
#include "link/text_scan.h"

namespace {

constexpr std::uint32_t kListingWaitMs = 3000;
// What one entry line may take on the line when the time a listing may last is reckoned: the
// four columns at their longest, their separators and a rest of the line (the time of day)
// with room to spare. The lines themselves are read up to the reply buffer's size.
constexpr std::uint32_t kEntryLineAllowance = 128;
// The most entries an announced count is believed for when the listing's time is reckoned.
constexpr std::uint32_t kMostEntries = CSerialPort::kLargestTransfer / kEntryLineAllowance;

bool EndsWith(const char* name, std::size_t length, const char* ending) {
  const std::size_t size = std::strlen(ending);
  return length >= size && std::memcmp(name + length - size, ending, size) == 0;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Moves `cursor` to the next `separator` and copies what lies before it into `field`. False
// when the separator is missing within the line, or when the field is too long for its buffer
// or holds a control character: a line spoiled on the way is not an entry. `required`: an
// empty field is not one either.
bool TakeField(const char*& cursor, char separator, const char* last, char* field, std::size_t capacity,
               bool required) {
  const char* start = cursor;
  ScanForward(cursor, separator, last);
  if (cursor > last || *cursor != separator) return false;
  std::memset(field, 0, capacity);
  const std::size_t length = static_cast<std::size_t>(cursor - start);
  if (length >= capacity || (required && length == 0)) return false;
  for (const char* c = start; c < cursor; ++c) {
    if (IsControl(*c)) return false;
  }
  std::memcpy(field, start, length);
  ++cursor;
  return true;
}

// The kind words an instrument lists in the third column. A listed word that does not fit
// the kind of the name beside it shows a line spoiled on the way ("PT-101." listed as an
// as-found file lost its last character); another word, or none, says nothing.
bool KindAgrees(EntryKind kind, const char* word) {
  static constexpr struct {
    const char* word;
    bool (*fits)(EntryKind);
  } kWords[] = {
      {"PROC", [](EntryKind k) { return k == EntryProcedure; }},
      {"ASFOUND", [](EntryKind k) { return k == EntryAsFound; }},
      {"ASLEFT", [](EntryKind k) { return k == EntryAsLeft; }},
      {"DATA", [](EntryKind k) { return k == EntryOther || k == EntryIdFile || k == EntrySnFile; }},
  };
  for (const auto& listed : kWords) {
    if (std::strcmp(listed.word, word) == 0) return listed.fits(kind);
  }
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
  if (!TakeField(cursor, '\t', last, entry->name, sizeof entry->name, true)) return false;
  entry->kind = ClassifyFileName(entry->name);
  if (!TakeField(cursor, '\t', last, entry->second_column, sizeof entry->second_column, false)) return false;
  if (!TakeField(cursor, '\t', last, entry->third_column, sizeof entry->third_column, false)) return false;
  if (!TakeField(cursor, ' ', last, entry->fourth_column, sizeof entry->fourth_column, false)) return false;
  if (!KindAgrees(static_cast<EntryKind>(entry->kind), entry->third_column)) return false;
  directory_.push_back(std::move(entry));
  return true;
}

std::optional<std::uint32_t> CInstrumentLink::AnnouncedEntries() const {
  const char* equals = std::strstr(reply_, "ML=");
  if (equals == nullptr) return std::nullopt;
  const char* digits = equals + 3;
  const char* end = digits;
  while (*end >= '0' && *end <= '9') ++end;
  std::uint32_t count = 0;
  const auto [stop, error] = std::from_chars(digits, end, count);
  if (digits == end || error != std::errc() || stop != end) return std::nullopt;
  // The count ends the line; in checksum mode the instrument's checksum may follow it.
  if (*end == ':' && checksum_mode_ != 0) {
    ++end;
    if (*end == '-') ++end;
    while (*end >= '0' && *end <= '9') ++end;
  }
  if (*end != '\r' && *end != '\n') return std::nullopt;
  return count;
}

bool CInstrumentLink::ReadDirectory() {
  PortExchange exchange;
  directory_.clear();
  if (ReadListing()) return true;
  // Nothing of a listing that did not come whole is kept: an entry read before the fault may
  // stand for a file that is gone, and one lost on the way leaves no trace among the others.
  directory_.clear();
  return false;
}

bool CInstrumentLink::ReadListing() {
  // A command that did not go out shows as a listing that did not come.
  static_cast<void>(SendCommand("ML?"));
  static_cast<void>(AwaitReply(kListingWaitMs, true));
  if (reply_[0] == '\0') RetryReads();
  // The listing follows the ML= line. A line that did not arrive whole (a read failed part-way)
  // leaves its rest at the head of the listing, where its line end would read as the empty line
  // that closes the listing: an empty directory reported as read.
  if (std::strchr(reply_, '\n') == nullptr) return false;
  const std::optional<std::uint32_t> announced = AnnouncedEntries();
  if (!announced) return false;

  // The listing follows its first line at once; the count bounds how long it can take.
  const std::uint32_t most_entries = std::min(*announced, kMostEntries);
  AwaitTransfer(0, TransferEnd::EmptyLine, most_entries, (most_entries + 1) * kEntryLineAllowance);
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
    // The empty line ends the listing, which is whole when it held every entry announced.
    if (reply_[0] == '\0') return directory_.size() == *announced;
    if (directory_.size() >= *announced) return false;  // more entries than announced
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
