// The link's waits for replies and transfers, in the two pacings: the protocol's fixed waits,
// or reply-driven (link/pacing.h), where the same waits are upper bounds.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "link/answer_shape.h"
#include "link/cursor_wait.h"
#include "link/instrument_link.h"
#include "link/pacing.h"
#include "platform/clock.h"

namespace {

// The line's quiet time: a transfer whose end is not recognised, or what still comes after an
// answer, is over once the line has been silent this long.
constexpr std::uint32_t kTransferQuietMs = 250;
// Longer than the longest reaction of a query the instrument may still be answering (the
// listing and a file request, 50 ms), so what an earlier exchange left has come by then.
constexpr std::uint32_t kLeftoverQuietMs = 60;
// A transfer of known size may take this much longer than its bytes take on the line: the
// instrument's own pauses and an adapter's delivery, never the minutes a chattering line
// would otherwise hold a read.
constexpr std::uint32_t kTransferMarginMs = 3000;

// Whether `reply` is exactly the register's answer with no error: "RE=", zeros, in checksum
// mode ":" and two digits, and the line end. An instrument that takes a command whole answers
// it once, so after such an answer nothing more is coming; a procedure spoiled on its way
// before its opening quotation mark is refused (its answer holds an error) and each of its
// lines then brings an answer of its own.
bool IsCleanAnswer(const char* reply) {
  if (std::strncmp(reply, "RE=", 3) != 0) return false;
  const char* cursor = reply + 3;
  if (*cursor != '0') return false;
  while (*cursor == '0') ++cursor;
  if (*cursor == ':') {
    if (std::isdigit(static_cast<unsigned char>(cursor[1])) == 0 ||
        std::isdigit(static_cast<unsigned char>(cursor[2])) == 0) {
      return false;
    }
    cursor += 3;
  }
  return std::strcmp(cursor, "\r\n") == 0;
}

// The NUL-terminated text in a buffer of `capacity` bytes, the whole buffer when it holds no NUL.
std::string_view TextIn(const char* buffer, std::size_t capacity) {
  const void* nul = std::memchr(buffer, '\0', capacity);
  return {buffer, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : capacity};
}

// The shortest line a listing entry can be: a name of one character, the three tabs, the
// space after the fourth column, the line end.
constexpr std::uint32_t kLeastEntryLine = 7;

// The fewest bytes a listing of `entries` entries still needs after `text`: the rest of the
// line under way, every entry line still to come at its shortest, and the empty line.
std::uint32_t ListingStillToCome(std::string_view text, std::uint32_t entries) {
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t last_feed = text.rfind('\n');
  const std::size_t partial = last_feed == std::string_view::npos ? text.size() : text.size() - last_feed - 1;
  if (lines >= entries) return partial >= 2 ? 1 : static_cast<std::uint32_t>(2 - partial);
  const std::uint64_t current = partial >= kLeastEntryLine ? 1 : kLeastEntryLine - partial;
  const std::uint64_t least = current + (entries - lines - 1) * std::uint64_t{kLeastEntryLine} + 2;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(least, 0xFFFFFFFFu));
}

}  // namespace

PortResult CInstrumentLink::AwaitReply(std::uint32_t wait_ms, bool pulsed, Rest rest) {
  if (!ReplyDrivenPacing()) {
    if (pulsed) {
      WaitWithCursor(wait_ms);
    } else {
      platform::sleep_ms(wait_ms);
    }
    return ReadReply();
  }
  ClearReply();
  const std::uint32_t wait = pulsed ? CursorWaitLength(wait_ms) : wait_ms;
  const std::uint32_t lead = wait + CSerialPort::kLinePauseMs;
  const std::uint64_t lead_end = platform::now_ms() + lead;
  const PortResult read = ReadLineAsItArrives(TheSerialPort(), reply_, kReplySize, lead);
  if (rest == Rest::Dropped && !(read == PortDone && IsCleanAnswer(reply_))) {
    DiscardUntilQuiet(TheSerialPort(), kTransferQuietMs, lead_end);
  }
  if (rest == Rest::LeftoversDropped) DiscardUntilQuiet(TheSerialPort(), kLeftoverQuietMs, lead_end);
  // A silent line brought nothing out of step; anything else must be the command's answer.
  const bool silent = read == PortNothing && reply_[0] == '\0';
  if (checking_answers_ && !silent && !AnswersCommand(TextIn(command_, kCommandSize), TextIn(reply_, kReplySize))) {
    answers_misaligned_ = true;
  }
  return read;
}

void CInstrumentLink::DropLeftovers(std::uint32_t longest_ms) {
  DiscardUntilQuiet(TheSerialPort(), kLeftoverQuietMs, platform::now_ms() + longest_ms);
}

void CInstrumentLink::SettleAfter(std::uint32_t wait_ms, Rest rest) {
  if (!ReplyDrivenPacing()) {
    WaitWithCursor(wait_ms);
    return;
  }
  // Its error code goes into the instrument's register, which the next query reads as before.
  static_cast<void>(AwaitReply(wait_ms, true, rest));
}

void CInstrumentLink::AwaitTransfer(std::uint32_t wait_ms, TransferEnd end, std::uint32_t length,
                                    std::uint32_t most_bytes) {
  transfer_most_bytes_ = most_bytes;
  if (!ReplyDrivenPacing()) {
    WaitWithCursor(wait_ms);
    return;
  }
  transfer_end_ = end;
  transfer_length_ = length;
  transfer_lead_ms_ = CursorWaitLength(wait_ms);
}

BulkResult CInstrumentLink::ReadTransfer(platform::BulkHandle& block, std::uint32_t& total) {
  CSerialPort& port = TheSerialPort();
  const std::uint64_t longest_ms =
      transfer_most_bytes_ > 0 ? port.LineTimeMs(transfer_most_bytes_) + kTransferMarginMs : 0;
  transfer_most_bytes_ = 0;
  if (!ReplyDrivenPacing()) return port.ReadBulk(block, total, kTransferQuietMs, 1, longest_ms);
  const std::uint32_t first_byte_ms = transfer_lead_ms_ + kTransferQuietMs;
  // A transfer that reached the length the listing gave may still be coming when bytes were
  // added on the way (line noise) or the listing understates it: the rest is taken with it,
  // not left to become the next command's reply, for as long as the line's own gaps say.
  const std::uint32_t expected =
      transfer_end_ == TransferEnd::Length ? std::max<std::uint32_t>(transfer_length_, 1) : 0;
  TransferStillToCome still_to_come;
  if (transfer_end_ == TransferEnd::EmptyLine) {
    still_to_come = [entries = transfer_length_](std::string_view text) { return ListingStillToCome(text, entries); };
  }
  const BulkResult result = ReadBulkAsItArrives(
      port, block, total, first_byte_ms, kTransferQuietMs,
      [this](std::string_view text) { return TransferIsComplete(text); }, expected, longest_ms, still_to_come);
  transfer_end_ = TransferEnd::Silence;
  transfer_length_ = 0;
  transfer_lead_ms_ = 0;
  return result;
}

bool CInstrumentLink::TransferIsComplete(std::string_view text) const {
  // The instrument's refusal instead of a file is one line with "!RE=" at its start, where the
  // upload looks for it.
  const std::size_t line_end = text.find('\n');
  if (line_end != std::string_view::npos && text.substr(0, 9).find("!RE=") != std::string_view::npos) return true;
  switch (transfer_end_) {
    case TransferEnd::EmptyLine: return text == "\r\n" || text.ends_with("\n\r\n");
    case TransferEnd::Length: return text.size() >= transfer_length_;
    case TransferEnd::Silence: break;
  }
  return false;
}

std::optional<std::uint32_t> CInstrumentLink::ListedSize(const char* name) const {
  if (name == nullptr) return std::nullopt;
  for (const auto& entry : directory_) {
    if (std::strcmp(entry->name, name) != 0) continue;
    const char* first = entry->second_column;
    const char* last = first + std::strlen(first);
    std::uint32_t size = 0;
    const auto [end, error] = std::from_chars(first, last, size);
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return size;
  }
  return std::nullopt;
}
