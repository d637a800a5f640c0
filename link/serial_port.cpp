#include "link/serial_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/stop_request.h"

namespace {

// Module-wide, as the port itself is: every OpenPort replaces them.
std::uint8_t g_retry_count = 3;
std::uint32_t g_retry_wait_ms = 1000;

// A one-byte read returns at once when a byte is there and after 10 + 250 ms when none comes.
constexpr std::uint32_t kReadIntervalMs = 100;
constexpr std::uint32_t kReadTotalMultiplierMs = 10;
constexpr std::uint32_t kReadTotalConstantMs = 250;

constexpr std::size_t kBulkInitialSize = 1100;
constexpr std::size_t kBulkGrowStep = 550;
constexpr std::uint32_t kBulkMinimumWaitMs = 250;

// Bits one byte takes on the line: start, data, parity and stop bits (one and a half count
// as two).
std::uint32_t BitsPerByte(const platform::LineSettings& line) {
  const std::uint32_t parity = line.parity == platform::Parity::None ? 0 : 1;
  const std::uint32_t stop = line.stop_bits == platform::StopBits::One ? 1 : 2;
  return 1 + line.data_bits + parity + stop;
}

}  // namespace

std::uint8_t PortRetryCount() { return g_retry_count; }
std::uint32_t PortRetryWaitMs() { return g_retry_wait_ms; }

CSerialPort& TheSerialPort() {
  static CSerialPort port;
  return port;
}

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() { ClosePort(); }

bool CSerialPort::IsOpen() const { return device_ != nullptr; }

bool CSerialPort::OpenPort(int port_number, const char* mode, std::uint8_t retries, std::uint32_t retry_wait_ms) {
  g_retry_count = retries;
  g_retry_wait_ms = retry_wait_ms;

  if (!IsOpen()) {
    // Only COM1..COM9 exist for the instrument; any other number names no port.
    if (port_number < 1 || port_number > 9) return false;
    std::snprintf(name_, sizeof name_, "COM%c", static_cast<char>('0' + port_number));
    device_ = platform::OpenSerialPort(name_);
    if (!device_) return false;
  }

  if (!Configure(mode)) {
    ClosePort();
    return false;
  }

  if (device_->SupportsIntervalTimeouts()) {
    if (!device_->GetTimeouts(timeouts_)) {
      ClosePort();
      return false;
    }
  }
  // A device without interval support still gets bounded read time-outs: with the all-zero
  // record a one-byte read on a silent line would never return.
  timeouts_.read_interval = kReadIntervalMs;
  timeouts_.read_total_multiplier = kReadTotalMultiplierMs;
  timeouts_.read_total_constant = kReadTotalConstantMs;
  if (!device_->SetTimeouts(timeouts_)) {
    ClosePort();
    return false;
  }
  device_->SetEventMask(platform::kEventRxChar | platform::kEventError);
  return true;
}

bool CSerialPort::Configure(const char* mode) {
  if (!IsOpen() || mode == nullptr) return false;
  platform::LineSettings settings;
  if (!device_->GetSettings(settings)) return false;
  if (!platform::ParseModeText(mode, settings)) return false;
  settings.binary = true;
  settings.parity_check = true;
  settings.outx_cts_flow = false;
  settings.outx_dsr_flow = false;
  settings.dtr_control = platform::DtrControl::Enable;
  settings.dsr_sensitivity = false;
  settings.outx = false;
  settings.inx = false;
  settings.null_strip = false;
  settings.rts_control = platform::RtsControl::Handshake;
  settings.abort_on_error = false;
  line_settings_ = settings;
  return device_->SetSettings(settings);
}

void CSerialPort::ClosePort() { device_.reset(); }

PortResult CSerialPort::Write(const void* data, int length, std::uint32_t& written) {
  written = 0;
  if (!IsOpen()) return PortNotOpen;
  device_->Purge();
  if (data == nullptr || length < 0) return PortReadFailed;
  if (!device_->Write(data, static_cast<std::uint32_t>(length), written)) return PortWriteFailed;
  return PortDone;
}

CSerialPort::ByteRead CSerialPort::ReadOneByte(std::uint8_t& byte) {
  std::uint32_t received = 0;
  if (!device_->Read(&byte, 1, received)) return ByteRead::Failed;
  if (received > 0) return ByteRead::Byte;
  for (unsigned attempt = 0; attempt < g_retry_count; ++attempt) {
    platform::sleep_ms(g_retry_wait_ms);
    // A call failing while the read waits for a late byte ends the line as a silent line
    // does: by what was stored, not as a failed read.
    if (!device_->Read(&byte, 1, received)) return ByteRead::Nothing;
    if (received > 0) return ByteRead::Byte;
  }
  return ByteRead::Nothing;
}

PortResult CSerialPort::ReadLine(char* buffer, std::uint16_t capacity) {
  if (buffer != nullptr) std::memset(buffer, 0, capacity);
  if (!IsOpen()) return PortNotOpen;
  // A line needs room for at least one byte and its terminating NUL.
  if (buffer == nullptr || capacity < 2) return PortReadFailed;

  platform::sleep_ms(CSerialPort::kLinePauseMs);
  std::size_t stored = 0;
  for (;;) {
    std::uint8_t byte = 0;
    const ByteRead got = ReadOneByte(byte);
    if (got == ByteRead::Failed) return PortReadFailed;
    if (got == ByteRead::Nothing) break;
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') {
      buffer[stored] = '\0';
      return PortDone;
    }
    if (stored == capacity - 1u) {
      // Too long for the buffer: the rest of the reply is thrown away.
      device_->Purge();
      break;
    }
  }
  if (stored == 0 || buffer[0] == '\r') return PortNothing;
  return PortIncomplete;
}

PortResult CSerialPort::ReadChunk(char* buffer, int count, std::uint32_t& received) {
  received = 0;
  if (buffer != nullptr && count > 0) std::memset(buffer, 0, static_cast<std::size_t>(count));
  if (!IsOpen()) return PortNotOpen;
  if (buffer == nullptr || count <= 0) return PortReadFailed;
  if (!device_->Read(buffer, static_cast<std::uint32_t>(count), received)) {
    received = 0;
    return PortReadFailed;
  }
  // The device never reports more than was asked for; the clamp keeps callers inside `buffer`.
  received = std::min(received, static_cast<std::uint32_t>(count));
  return received == 0 ? PortNothing : PortDone;
}

std::uint32_t CSerialPort::BytesAvailable() {
  if (!IsOpen()) return 0;
  std::uint32_t waiting = 0;
  if (!device_->ClearErrorAndCount(waiting)) return 0;
  return waiting;
}

void CSerialPort::AwaitInput(std::uint32_t count, std::uint64_t deadline) {
  const std::uint64_t now = platform::now_ms();
  if (now >= deadline || platform::StopRequested()) return;
  const auto ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline - now, 0xFFFFFFFEu));
  if (!IsOpen() || !device_->WaitForInput(count, ms)) platform::sleep_until_ms(deadline);
}

bool CSerialPort::Purge() { return IsOpen() && device_->Purge(); }

std::uint64_t CSerialPort::LineTimeMs(std::uint64_t bytes) const {
  const std::uint64_t baud = std::max<std::uint32_t>(line_settings_.baud_rate, 1);
  return (bytes * BitsPerByte(line_settings_) * 1000 + baud - 1) / baud;
}

std::uint64_t CSerialPort::LongestTransferMs() const { return 2 * LineTimeMs(kLargestTransfer); }

BulkResult CSerialPort::ReadBulk(platform::BulkHandle& block, std::uint32_t& total, std::uint32_t wait_ms,
                                 std::uint8_t wait_count, std::uint64_t longest_ms) {
  total = 0;
  const std::uint32_t wait = std::max(wait_ms, kBulkMinimumWaitMs);
  const unsigned waits = std::max<unsigned>(wait_count, 1);
  // No transfer can be longer than the instrument's memory, nor take longer than that at the
  // line rate (or than the caller's bound for a transfer of known size): a line that never
  // falls silent must not hold the caller for ever.
  const std::uint64_t longest = longest_ms > 0 ? longest_ms : LongestTransferMs();
  const std::uint64_t deadline = platform::now_ms() + std::uint64_t{waits} * wait + longest;
  std::size_t received_in_all = 0;

  if (block == nullptr) {
    block = platform::BulkAlloc(kBulkInitialSize);
    if (block == nullptr) return BulkFailed;
  }
  std::size_t size = platform::BulkSize(block);
  char* text = platform::BulkLock(block);
  if (text == nullptr) return BulkFailed;
  if (size == 0) {
    // No byte of it can hold text, not even the terminating NUL.
    platform::BulkUnlock(block);
    return BulkFailed;
  }

  // Reads what the input queue holds, at most one chunk.
  auto read_available = [this](std::uint32_t available, std::uint32_t& received) {
    const auto count = std::min<std::uint32_t>(available, kChunkSize - 1);
    return ReadChunk(chunk_, static_cast<int>(count), received);
  };

  for (;;) {
    text[size - 1] = '\0';
    const std::size_t length = std::strlen(text);
    total = static_cast<std::uint32_t>(length);

    std::uint32_t received = 0;
    PortResult chunk = PortNothing;
    if (const std::uint32_t available = BytesAvailable(); available > 0) {
      chunk = read_available(available, received);
      if (chunk == PortDone) total += received;
    }
    if (chunk == PortNothing) {
      for (unsigned attempt = 0; attempt < waits; ++attempt) {
        platform::sleep_ms(wait);
        if (platform::StopRequested()) {
          chunk = PortReadFailed;  // the wait was cut short: no silence ended the transfer
          break;
        }
        const std::uint32_t available = BytesAvailable();
        if (available == 0) {
          if (total > 0) break;  // the transfer is over
          continue;
        }
        chunk = read_available(available, received);
        total += received;
        if (chunk != PortNothing) break;
      }
    }
    if (chunk != PortDone) {
      platform::BulkUnlock(block);
      return chunk == PortNothing && total > 0 ? BulkDone : BulkFailed;
    }
    received_in_all += received;
    if (received_in_all > kLargestTransfer || platform::now_ms() > deadline) {
      // What came is kept; the chunk past the bound is not.
      total = static_cast<std::uint32_t>(length);
      platform::BulkUnlock(block);
      return BulkFailed;
    }

    if (size - 1 < total) {
      const std::size_t grown = size + std::max<std::size_t>(received, kBulkGrowStep);
      platform::BulkUnlock(block);
      platform::BulkHandle bigger = platform::BulkReAlloc(block, grown);
      if (bigger == nullptr) return BulkFailed;  // the caller still owns the old block
      block = bigger;
      size = platform::BulkSize(block);
      text = platform::BulkLock(block);
      if (text == nullptr || size - 1 < total) {
        if (text != nullptr) platform::BulkUnlock(block);
        return BulkFailed;
      }
    }
    // The text stays one NUL-terminated string: NUL bytes from the line become spaces.
    for (std::uint32_t i = 0; i < received; ++i) text[length + i] = chunk_[i] == '\0' ? ' ' : chunk_[i];
    text[length + received] = '\0';
  }
}
