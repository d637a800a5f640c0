/*
 * Carries out the command and reply exchanges with the instrument over the one serial port. A
 * command is framed into `command_` and written, and the answer line lands in `reply_`, which the
 * parsing methods then read; both buffers are shared, so a reply must be used before the next send
 * or read clears it. File contents take another path, as a bulk block handed to the caller.
 * PortExchange is nested freely: a method holds one over its whole exchange while the methods it
 * calls take their own.
 */
#include "link/instrument_link.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "settings/driver_settings.h"
#include "link/port_lock.h"
#include "link/text_scan.h"

namespace {

constexpr std::uint32_t kErrorStatusPauseMs = 250;
constexpr std::uint32_t kModeWaitMs = 100;
constexpr std::uint32_t kRetryWaitMs = 1000;
constexpr std::uint32_t kEraseWaitMs = 2000;
constexpr std::uint32_t kFileRequestWaitMs = 1000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a hexadecimal number: leading white space, an optional "0x", digits up to the first
// other character. Saturates rather than wrapping when the digits do not fit.
std::uint32_t ParseHex(const char* text) {
  while (IsSpace(*text)) ++text;
  // The prefix is skipped just when a hex digit follows it; otherwise "0x" reads as the 0 before
  // the x.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) text += 2;
  std::uint64_t value = 0;
  for (int digit = HexDigit(*text); digit >= 0; digit = HexDigit(*++text)) {
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Clamping in each round keeps the 64-bit value from overflowing, and further digits, even
    // zeros, leave it at the maximum.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

CInstrumentLink::CInstrumentLink() = default;

CInstrumentLink::~CInstrumentLink() {
  PortExchange exchange;
  if (TheSerialPort().IsOpen()) static_cast<void>(SetLocalMode());
  directory_.clear();
}

// A NUL in the first byte is how RetryReads and its callers see that nothing came.
void CInstrumentLink::ClearReply() { std::memset(reply_, 0, sizeof reply_); }

// Sums the characters as signed values and writes the remainder by 100 with at least two digits.
// "#RE?:" sums to 35 + 82 + 69 + 63 + 58 = 307, which gives "07".
bool CInstrumentLink::ComputeChecksum(const char* text, std::size_t limit, char* result, std::size_t capacity) {
  if (text == nullptr || result == nullptr || capacity < 3) return false;
  std::memset(result, 0, capacity);
  int sum = 0;
  for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i) sum += static_cast<signed char>(text[i]);
  const int remainder = sum % 100;  // negative when bytes above 127 outweigh the rest
  char digits[8] = {};
  char* end = digits;
  if (remainder >= 0 && remainder < 10) *end++ = '0';
  end = std::to_chars(end, digits + sizeof digits, remainder).ptr;
  // As a bounded "%02d" would: cut to the result's capacity.
  const auto length = std::min<std::size_t>(static_cast<std::size_t>(end - digits), capacity - 1);
  std::memcpy(result, digits, length);
  return true;
}

bool CInstrumentLink::FrameCommand(const char* text) {
  if (text == nullptr) return false;
  std::memset(command_, 0, sizeof command_);
  const std::size_t length = std::strlen(text);
  std::string working = "#";
  working += text;
  char checksum[4] = {};
  if (checksum_mode_ != 0) {
    working += ':';
    // The limit exceeds the `length` + 2 characters held here, so the sum covers all of them, the
    // "#" and the ":" included.
    if (!ComputeChecksum(working.c_str(), length + 10, checksum, sizeof checksum)) return false;
  }
  // Keeps room for three checksum characters and the carriage return, in either mode. A command
  // that is too long is refused, not cut.
  if (working.size() + 4 >= kCommandSize - 1) return false;
  working += checksum;
  working += '\r';
  std::memcpy(command_, working.data(), working.size());
  command_[kCommandSize - 1] = '\0';
  return true;
}

// LinkFailed means that the command could not be framed, LinkCommError that the port was closed or
// the write failed.
LinkResult CInstrumentLink::SendCommand(const char* text) {
  if (text == nullptr) return LinkFailed;
  if (!TheSerialPort().IsOpen()) return LinkCommError;
  if (!FrameCommand(text)) return LinkFailed;
  return SendRaw(command_, static_cast<int>(std::strlen(command_)));
}

LinkResult CInstrumentLink::SendRaw(const void* bytes, int length) {
  PortExchange exchange;
  if (bytes == nullptr) return LinkCommError;
  // Cleared before the write, so that a failed one leaves no older reply to pass for its answer.
  ClearReply();
  CSerialPort& port = TheSerialPort();
  if (!port.IsOpen()) return LinkCommError;
  static_cast<void>(port.Purge());  // a failed purge shows in the write that follows
  std::uint32_t written = 0;
  return port.Write(bytes, length, written) == PortDone ? LinkOk : LinkCommError;
}

PortResult CInstrumentLink::ReadReply() {
  PortExchange exchange;
  ClearReply();
  return TheSerialPort().ReadLine(reply_, kReplySize);
}

// A reply without "RE=", an empty one included, counts as clear with code 0, so a caller that
// needs proof of an answer asks RegisterAnswered first, as EraseMemory does. "RE=1F\r" gives code
// 31 and RegisterError. The line end in `reply_` is overwritten with a NUL.
ErrorRegister CInstrumentLink::ParseErrorReply(std::uint32_t* code) {
  if (code == nullptr) return RegisterError;
  *code = 0;
  reply_[kReplySize - 1] = '\0';
  const char* last = reply_ + kReplySize - 1;
  char* cursor = std::strstr(reply_, "RE=");
  if (cursor == nullptr) return RegisterClear;
  ScanForward(cursor, '=', last);
  if (cursor > last || *cursor != '=') return RegisterError;
  char* value = cursor + 1;
  char* end = value;
  ScanToLineEnd(end, last);
  if (end > last || (*end != '\r' && *end != '\n')) return RegisterError;
  *end = '\0';
  *code = ParseHex(value);
  return *code != 0 ? RegisterError : RegisterClear;
}

// Gives a late reply up to `Retries` further waits and stops at the first that leaves something in
// the buffer. With `Retries` at 0 it does nothing.
void CInstrumentLink::RetryReads() {
  PortExchange exchange;
  const unsigned retries = TheDriverSettings().Retries;
  for (unsigned attempt = 0; attempt < retries; ++attempt) {
    static_cast<void>(AwaitReply(kRetryWaitMs, true));  // judged by the reply held
    if (reply_[0] != '\0') break;
  }
}

// Takes what stands between the first "=" and the line end, without the spaces around it: "XX= ABC
// \r" gives "ABC".
bool CInstrumentLink::ExtractValue(char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return false;
  std::memset(buffer, 0, std::min<std::size_t>(4, static_cast<std::size_t>(capacity)));
  reply_[kReplySize - 1] = '\0';
  const char* last = reply_ + kReplySize - 1;
  const char* equals = std::strchr(reply_, '=');
  if (equals == nullptr) return false;

  const char* start = equals + 1;
  SkipSpacesForward(start, last);
  const char* end = start;
  ScanToLineEnd(end, last);
  if (end <= last && (*end == '\r' || *end == '\n')) {
    --end;
    SkipSpacesBackward(end, start);
    CopyRange(buffer, static_cast<std::size_t>(capacity), start, end);
  }
  buffer[capacity - 1] = '\0';
  // Without a line end nothing was copied and the first byte is still the NUL set above, so an
  // unfinished line is refused like an empty value.
  if (buffer[0] == '\0') return false;
  if (checksum_mode_ != 0) {
    // The instrument's own checksum follows the value; it is cut off, not checked.
    if (char* colon = std::strchr(buffer, ':'); colon != nullptr) *colon = '\0';
  }
  return true;
}

// LinkOk says that a reply was read, not that the instrument was content: `code` holds the
// register's value, or 0 when the reply has no "RE=".
LinkResult CInstrumentLink::Query(const char* command, std::uint32_t wait_ms, std::uint32_t* code) {
  PortExchange exchange;
  if (command == nullptr || code == nullptr) return LinkFailed;
  *code = 0;
  if (const LinkResult sent = SendCommand(command); sent != LinkOk) return sent;
  const PortResult read = AwaitReply(wait_ms, true);
  if (read == PortNothing) return LinkCommError;
  if (read != PortDone) return LinkFailed;
  static_cast<void>(ParseErrorReply(code));  // the caller reads the code
  return LinkOk;
}

// On true the caller owns the block, still locked, and must unlock and then free it. `last` is the
// final byte, not one past it: 10 bytes run from `first` to `first` + 9.
bool CInstrumentLink::ReadBulkText(platform::BulkHandle* block, std::uint32_t* total, char** first, char** last) {
  PortExchange exchange;
  if (block == nullptr || total == nullptr || first == nullptr || last == nullptr) return false;
  *block = nullptr;
  *total = 0;
  *first = nullptr;
  *last = nullptr;
  if (ReadTransfer(*block, *total) != BulkDone) return false;
  char* text = platform::BulkLock(*block);
  if (text == nullptr) {
    // Freed and then nulled, because ReadListing releases a block that is not null even after a
    // false return.
    platform::BulkFree(*block);
    *block = nullptr;
    return false;
  }
  *first = text;
  *last = text + *total - 1;
  return true;
}

void CInstrumentLink::QueryErrorStatus() {
  PortExchange exchange;
  // Here and below, the reply held (or none) is the outcome of the command.
  static_cast<void>(SendCommand("RE?"));
  static_cast<void>(AwaitReply(kErrorStatusPauseMs, false));
  if (reply_[0] == '\0') RetryReads();
}

ErrorRegister CInstrumentLink::SetLocalMode() {
  PortExchange exchange;
  static_cast<void>(SendCommand("KM=L"));
  static_cast<void>(AwaitReply(kModeWaitMs, true));
  std::uint32_t code = 0;
  return ParseErrorReply(&code);
}

// The result tells whether the command went out, not whether the instrument obeyed.
LinkResult CInstrumentLink::SetRemoteMode() {
  // With the fixed waits no reply is read: the purge before the next write discards it.
  PortExchange exchange;
  const LinkResult sent = SendCommand("KM=R");
  if (sent == LinkOk) SettleAfter(0);
  return sent;
}

bool CInstrumentLink::SetChecksumMode(bool on) {
  PortExchange exchange;
  // Set before anything is sent, so the status query and the FC command are already framed in the
  // new mode.
  checksum_mode_ = on ? 1 : 0;
  QueryErrorStatus();
  static_cast<void>(SendCommand(on ? "FC=1" : "FC=0"));
  static_cast<void>(AwaitReply(kModeWaitMs, true));
  std::uint32_t code = 0;
  return ParseErrorReply(&code) == RegisterClear;
}

void CInstrumentLink::SendFaOff() {
  PortExchange exchange;
  if (!TheSerialPort().IsOpen()) return;
  std::memset(command_, 0, sizeof command_);
  static constexpr char kFaOff[] = "*9900FA=0\r";
  // Written without FrameCommand, which would put a "#" in front and, in checksum mode, a checksum
  // behind. The NUL of the literal is not sent.
  std::memcpy(command_, kFaOff, sizeof kFaOff - 1);
  static_cast<void>(SendRaw(command_, static_cast<int>(sizeof kFaOff - 1)));  // its answer is not awaited
  SettleAfter(kModeWaitMs);
  QueryErrorStatus();
}

bool CInstrumentLink::RegisterAnswered() const {
  // The search for a NUL comes first, since strstr needs a terminated text.
  return std::memchr(reply_, '\0', kReplySize) != nullptr && std::strstr(reply_, "RE=") != nullptr;
}

bool CInstrumentLink::EraseMemory() {
  PortExchange exchange;
  // Reads out an error already standing in the register, so that the read after the erase speaks
  // for the erase.
  QueryErrorStatus();
  // An erase command that never went out must not pass as done: the register read after it
  // would answer for the cleared register alone.
  if (SendCommand("MW=A") != LinkOk) return false;
  SettleAfter(kEraseWaitMs);
  QueryErrorStatus();
  std::uint32_t code = 0;
  // Only an answer of the register can say the erase was done.
  return RegisterAnswered() && ParseErrorReply(&code) == RegisterClear;
}

void CInstrumentLink::RequestFile(const char* name) {
  PortExchange exchange;
  if (name == nullptr) return;
  const std::string command = std::string("MU=") + name;
  static_cast<void>(SendCommand(command.c_str()));  // the bulk read finds what came
  const std::uint32_t size = ListedSize(name).value_or(0);
  // A listed size lets the transfer end at that length. For a file with no size known, or a size
  // of 0, silence on the line has to mark the end.
  AwaitTransfer(kFileRequestWaitMs, size > 0 ? TransferEnd::Length : TransferEnd::Silence, size, size);
}
