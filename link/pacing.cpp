#include "link/pacing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "settings/driver_settings.h"
#include "platform/clock.h"
#include "platform/stop_request.h"

namespace {

// Sleeps until bytes are in the input queue or the clock reaches `deadline`; a stop request
// ends the wait, and the read after it fails.
void AwaitBytes(CSerialPort& port, std::uint64_t deadline) { port.AwaitInput(1, deadline); }

// The gaps between the deliveries of a transfer's last bytes show how the line delivers them.
// A transfer of known size is slept through in waits for all of its rest; once such a wait
// ends short of it (a line that holds bytes back), its last bytes are taken as they come, one
// wake-up per delivery, so that their gaps show.
constexpr std::uint32_t kLastStretchBytes = 64;
// A wait for bytes that must come gives them a share of their time more than they take, and
// a few bytes' time, for a line whose deliveries jitter.
constexpr std::uint32_t kWaitSlackShare = 32;
constexpr std::uint32_t kWaitSlackBytes = 4;
// Bytes added on the way come on the heels of the rest; a line that delivers them late (an
// adapter that holds bytes back to send them in packets) shows it in the gaps between the
// last deliveries and in how many bytes each brings at once. The settle is twice the longest
// such gap, and never less than four bytes' time.
constexpr std::uint32_t kSettleGapFactor = 2;
constexpr std::uint32_t kSettleLeastBytes = 4;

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
                               std::uint32_t expected_bytes, std::uint64_t longest_ms,
                               const TransferStillToCome& still_to_come) {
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
  bool settling = false;             // complete, taking what still comes
  std::uint64_t settle_ms = 0;       // how long a complete transfer of known size waits for more
  std::uint64_t longest_gap_ms = 0;  // between deliveries in the last stretch
  bool woke_for_next_byte = true;    // the last wait ended with the first byte that came, not a batch
  bool rest_came_late = false;       // a wait for the whole rest of a transfer of known size ended short
  std::uint32_t awaited = 0;         // the bytes the last wait was for, when it was for more than one
  for (;;) {
    if (awaited > 0 && expected_bytes > 0 && port.BytesAvailable() < awaited) rest_came_late = true;
    awaited = 0;
    if (const std::uint32_t available = port.BytesAvailable(); available > 0) {
      std::uint32_t received = 0;
      const auto count = std::min<std::uint32_t>(available, CSerialPort::kChunkSize - 1);
      const PortResult result = port.ReadChunk(chunk, static_cast<int>(count), received);
      if (result != PortDone && result != PortNothing) {
        failed = true;
        break;
      }
      if (result == PortDone) {
        const std::uint64_t now = platform::now_ms();
        if (expected_bytes > 0 && text.size() + received + kLastStretchBytes >= expected_bytes) {
          // Bytes that came together faster than the line carries them were held back on the
          // way about as long as the excess takes; after a wait for the next byte, the time
          // since the delivery before is a gap of the line's own.
          const std::uint64_t since = text.empty() ? 0 : now - last_byte_at;
          const std::uint64_t carried = port.LineTimeMs(received) - 1;
          if (carried > since) longest_gap_ms = std::max(longest_gap_ms, carried - since);
          if (woke_for_next_byte) longest_gap_ms = std::max(longest_gap_ms, since);
        }
        last_byte_at = now;
        if (text.size() + received > CSerialPort::kLargestTransfer || last_byte_at > deadline) {
          failed = true;  // what came is kept; the chunk past the bound is not
          break;
        }
        text.append(chunk, received);
        if (!settling && complete && complete(text)) {
          if (expected_bytes == 0) break;
          settling = true;
          settle_ms = std::min<std::uint64_t>(
              quiet_ms, std::max(kSettleGapFactor * longest_gap_ms, port.LineTimeMs(kSettleLeastBytes)));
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
    // The read wakes once the bytes that must still come can have come, not for every byte: the
    // rest of a transfer of known size (until it is seen to come late), or what the caller
    // says must still come before the text can be whole.
    std::uint32_t want = 1;
    if (!settling && !text.empty()) {
      if (expected_bytes > text.size()) {
        const auto rest = static_cast<std::uint32_t>(expected_bytes - text.size());
        want = !rest_came_late ? rest : rest > kLastStretchBytes ? rest - kLastStretchBytes : 1;
      } else if (expected_bytes == 0 && still_to_come) {
        want = std::max<std::uint32_t>(still_to_come(text), 1);
      }
      want = std::min<std::uint32_t>(want, CSerialPort::kChunkSize - 1);
    }
    std::uint64_t wait_end = until;
    if (want > 1) {
      wait_end = std::min(until, now + port.LineTimeMs(want + want / kWaitSlackShare + kWaitSlackBytes));
      awaited = want;
    }
    woke_for_next_byte = want == 1;
    port.AwaitInput(want, wait_end);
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
