#include "link/pacing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "settings/driver_settings.h"
#include "platform/clock.h"
#include "platform/stop_request.h"

namespace {

// How often a reply-driven wait looks at the input queue. A byte takes 1.04 ms at 9600 baud.
constexpr std::uint32_t kPollMs = 1;

// Waits until bytes are in the input queue or the clock reaches `deadline`; a stop request
// ends the wait, and the read after it fails.
void AwaitBytes(CSerialPort& port, std::uint64_t deadline) {
  for (;;) {
    if (port.BytesAvailable() > 0 || platform::StopRequested()) return;
    const std::uint64_t now = platform::now_ms();
    if (now >= deadline) return;
    platform::sleep_ms(static_cast<std::uint32_t>(std::min<std::uint64_t>(kPollMs, deadline - now)));
  }
}

// One read call for one byte. -1: the call failed, 0: no byte, 1: `byte` holds one.
int ReadByte(CSerialPort& port, std::uint8_t& byte) {
  char c = 0;
  std::uint32_t received = 0;
  const PortResult result = port.ReadChunk(&c, 1, received);
  if (result == PortDone) {
    byte = static_cast<std::uint8_t>(c);
    return 1;
  }
  return result == PortNothing ? 0 : -1;
}

// One byte as ReadLine takes it: a read call, then up to the retry count of retry waits with a
// read after each; here each wait ends as soon as a byte has arrived. A call failing during
// the retries ends the line as a silent line does, by what was stored.
int ReadByteWithRetries(CSerialPort& port, std::uint8_t& byte) {
  int got = ReadByte(port, byte);
  for (unsigned attempt = 0; got == 0 && attempt < PortRetryCount(); ++attempt) {
    AwaitBytes(port, platform::now_ms() + PortRetryWaitMs());
    got = ReadByte(port, byte);
    if (got < 0) return 0;
  }
  return got;
}

}  // namespace

bool ReplyDrivenPacing() { return TheDriverSettings().ReplyDriven != 0; }

std::uint32_t CursorWaitLength(std::uint32_t ms) {
  if (ms == 0) return 0;
  return 100 + ms % 1000 + 1200 * (ms / 1000);
}

PortResult ReadLineAsItArrives(CSerialPort& port, char* buffer, std::uint16_t capacity, std::uint32_t lead_ms) {
  if (buffer != nullptr) std::memset(buffer, 0, capacity);
  if (!port.IsOpen()) return PortNotOpen;
  if (buffer == nullptr || capacity < 2) return PortReadFailed;

  const std::uint64_t lead_end = platform::now_ms() + lead_ms;
  std::size_t stored = 0;
  for (;;) {
    AwaitBytes(port, lead_end);  // returns at once when the lead is over
    std::uint8_t byte = 0;
    const int got = ReadByteWithRetries(port, byte);
    if (got < 0) return PortReadFailed;
    if (got == 0) break;
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') {
      buffer[stored] = '\0';
      return PortDone;
    }
    if (stored == capacity - 1u) {
      static_cast<void>(port.Purge());  // too long for the buffer, as ReadLine: the rest is thrown away
      break;
    }
  }
  if (stored == 0 || buffer[0] == '\r') return PortNothing;
  return PortIncomplete;
}

void DiscardUntilQuiet(CSerialPort& port, std::uint32_t quiet_ms, std::uint64_t until) {
  char chunk[CSerialPort::kChunkSize];
  std::uint64_t last_byte_at = platform::now_ms();
  for (;;) {
    const std::uint64_t end = std::min(until, last_byte_at + quiet_ms);
    if (platform::now_ms() >= end || platform::StopRequested()) return;
    AwaitBytes(port, end);
    const std::uint32_t available = port.BytesAvailable();
    if (available == 0) continue;
    std::uint32_t received = 0;
    const auto count = std::min<std::uint32_t>(available, CSerialPort::kChunkSize - 1);
    if (port.ReadChunk(chunk, static_cast<int>(count), received) != PortDone) return;
    last_byte_at = platform::now_ms();
  }
}

BulkResult ReadBulkAsItArrives(CSerialPort& port, platform::BulkHandle& block, std::uint32_t& total,
                               std::uint32_t first_byte_ms, std::uint32_t quiet_ms, const TransferComplete& complete,
                               std::uint32_t settle_ms, std::uint64_t longest_ms) {
  total = 0;
  if (block != nullptr) return BulkFailed;  // only fresh blocks are handed out
  std::string text;
  const std::uint64_t start = platform::now_ms();
  std::uint64_t last_byte_at = start;
  // As ReadBulk: no transfer is longer than the instrument's memory, nor goes on longer than
  // twice that at the line rate (or the caller's bound) after its start was due.
  const std::uint64_t deadline = start + first_byte_ms + (longest_ms > 0 ? longest_ms : port.LongestTransferMs());
  char chunk[CSerialPort::kChunkSize];
  bool failed = false;
  bool settling = false;  // complete, taking what still comes
  for (;;) {
    if (const std::uint32_t available = port.BytesAvailable(); available > 0) {
      std::uint32_t received = 0;
      const auto count = std::min<std::uint32_t>(available, CSerialPort::kChunkSize - 1);
      const PortResult result = port.ReadChunk(chunk, static_cast<int>(count), received);
      if (result != PortDone && result != PortNothing) {
        failed = true;
        break;
      }
      if (result == PortDone) {
        last_byte_at = platform::now_ms();
        if (text.size() + received > CSerialPort::kLargestTransfer || last_byte_at > deadline) {
          failed = true;  // what came is kept; the chunk past the bound is not
          break;
        }
        text.append(chunk, received);
        if (!settling && complete && complete(text)) {
          if (settle_ms == 0) break;
          settling = true;
        }
        continue;
      }
    }
    if (platform::StopRequested()) {
      failed = true;  // the line did not fall silent: the transfer was cut
      break;
    }
    const std::uint64_t now = platform::now_ms();
    const std::uint64_t until = text.empty() ? start + first_byte_ms : last_byte_at + (settling ? settle_ms : quiet_ms);
    if (now >= until) break;
    platform::sleep_ms(static_cast<std::uint32_t>(std::min<std::uint64_t>(kPollMs, until - now)));
  }
  total = static_cast<std::uint32_t>(text.size());
  if (failed || text.empty()) return BulkFailed;

  block = platform::BulkAlloc(text.size() + 1);
  char* bytes = platform::BulkLock(block);
  if (bytes == nullptr) return BulkFailed;
  // One NUL-terminated string, as ReadBulk gives it: NUL bytes from the line become spaces.
  std::replace_copy(text.begin(), text.end(), bytes, '\0', ' ');
  bytes[text.size()] = '\0';
  static_cast<void>(platform::BulkUnlock(block));
  return BulkDone;
}
