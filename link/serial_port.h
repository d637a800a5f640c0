// The module's one serial port to the instrument: opens COM1..COM9 with fixed line settings,
// writes command text, reads reply lines byte by byte with patient retries, and collects
// transfers of unannounced length into a growing bulk block.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/bulk_block.h"
#include "platform/serial_device.h"

// Result of the port's transfer operations.
enum PortResult : int {
  PortDone = 0,         // line complete, bytes written or received
  PortReadFailed = 1,   // no buffer given, or a platform read call failed
  PortNothing = 2,      // nothing received; for ReadLine also a lone carriage return
  PortIncomplete = 3,   // ReadLine only: bytes arrived but no line feed
  PortWriteFailed = 5,  // the platform write call failed
  PortNotOpen = 6,
};

// The end of a bulk transfer.
enum BulkResult : int {
  BulkDone = 0,    // text came, then the line fell silent
  BulkFailed = 1,  // no block, nothing received, or the transfer could not be collected
};

class CSerialPort {
 public:
  static constexpr std::size_t kChunkSize = 1024;  // a bulk read takes at most kChunkSize - 1 bytes per call
  // The instrument's whole memory: no listing or file it sends can be longer.
  static constexpr std::size_t kLargestTransfer = 131072;
  static constexpr std::uint32_t kLinePauseMs = 400;  // ReadLine's pause before the first byte

  CSerialPort();
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  [[nodiscard]] bool IsOpen() const;
  // Opens "COM<port_number>" (1..9) unless a port is already open, which is then reused
  // whatever number was asked for, and configures it. Stores the retry count and wait as the
  // module-wide values for ReadLine. False, with the port closed, on any failure.
  [[nodiscard]] bool OpenPort(int port_number, const char* mode, std::uint8_t retries, std::uint32_t retry_wait_ms);
  // Applies a mode text such as "9600,N,8,1" with binary mode, parity checking, DTR on and
  // RTS handshake forced and every other flow control off.
  [[nodiscard]] bool Configure(const char* mode);
  void ClosePort();

  // Discards both queues, then writes the bytes in one call.
  [[nodiscard]] PortResult Write(const void* data, int length, std::uint32_t& written);
  // Reads one line up to and including its line feed into `buffer` (NUL-terminated, at most
  // capacity - 1 bytes); a line longer than that is cut and the rest of the input discarded.
  [[nodiscard]] PortResult ReadLine(char* buffer, std::uint16_t capacity);
  // One read call for up to `count` bytes.
  [[nodiscard]] PortResult ReadChunk(char* buffer, int count, std::uint32_t& received);
  // Bytes waiting in the input queue; also clears the port's error state.
  std::uint32_t BytesAvailable();
  // Sleeps until at least `count` bytes wait in the input queue or the clock reaches
  // `deadline` (or a stop request is made), without taking any. When the device cannot wait
  // (its call failed, the far end is gone), sleeps to `deadline`: a read then tells.
  void AwaitInput(std::uint32_t count, std::uint64_t deadline);
  [[nodiscard]] bool Purge();
  // Appends a transfer that ends when the line falls silent to the text in `block` (allocated
  // when null; the caller owns and frees it). NUL bytes become spaces. BulkDone when some text
  // came and then a wait passed with nothing more, else BulkFailed: also when more than
  // kLargestTransfer bytes came, or the transfer went on past the waits for its start plus
  // `longest_ms` (LongestTransferMs when not given).
  [[nodiscard]] BulkResult ReadBulk(platform::BulkHandle& block, std::uint32_t& total, std::uint32_t wait_ms,
                                    std::uint8_t wait_count, std::uint64_t longest_ms = 0);
  // Twice the time kLargestTransfer bytes take at the applied line rate.
  std::uint64_t LongestTransferMs() const;
  // The time `bytes` bytes take on the line at the applied line rate, rounded up.
  std::uint64_t LineTimeMs(std::uint64_t bytes) const;

  const char* Name() const { return name_; }
  const platform::LineSettings& AppliedLineSettings() const { return line_settings_; }
  const platform::Timeouts& AppliedTimeouts() const { return timeouts_; }

 private:
  enum class ByteRead { Failed, Nothing, Byte };
  // Reads one byte, retrying after the retry wait while none comes: Byte when `byte` holds
  // one, Nothing when the retries ran out or a retry's read call failed, Failed when the
  // first read call failed.
  [[nodiscard]] ByteRead ReadOneByte(std::uint8_t& byte);

  char name_[20] = {};
  platform::LineSettings line_settings_;
  std::unique_ptr<platform::SerialDevice> device_;
  platform::Timeouts timeouts_;  // kept between opens
  char chunk_[kChunkSize] = {};
};

// The module's one port, built when the module loads and closed when it unloads.
CSerialPort& TheSerialPort();

// The module-wide retry count and wait of ReadLine: 3 and 1000 ms until a port is opened,
// then the values of the last OpenPort.
std::uint8_t PortRetryCount();
std::uint32_t PortRetryWaitMs();
