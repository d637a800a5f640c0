// A serial device as the driver needs it: line settings, time-outs, one read call, one
// write call, the input queue count, purge. Backends: termios (real ports and ptys) and the
// in-memory loop device (see loop_device.h). Names follow what the driver does with a port,
// not any operating-system call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class DtrControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2 };
enum class RtsControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2, Toggle = 3 };
enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint8_t { One = 0, OnePointFive = 1, Two = 2 };

// Line settings of a port, field for field what a port driver takes.
struct LineSettings {
  std::uint32_t baud_rate = 9600;
  std::uint8_t data_bits = 8;
  Parity parity = Parity::None;
  StopBits stop_bits = StopBits::One;
  bool binary = true;
  bool parity_check = false;
  bool outx_cts_flow = false;
  bool outx_dsr_flow = false;
  DtrControl dtr_control = DtrControl::Enable;
  bool dsr_sensitivity = false;
  bool tx_continue_on_xoff = false;
  bool outx = false;  // XON/XOFF on output
  bool inx = false;   // XON/XOFF on input
  bool error_char = false;
  bool null_strip = false;
  RtsControl rts_control = RtsControl::Enable;
  bool abort_on_error = false;
};

// Builds settings from a mode text such as "9600,N,8,1" or "baud=9600 parity=N data=8 stop=1",
// starting from `settings` and changing only what the text names. False for a text it cannot
// read (then `settings` is unchanged). Locale-independent.
bool ParseModeText(const char* text, LineSettings& settings);

// Read and write time-outs in milliseconds. A read of n bytes returns when n bytes came, when
// `read_interval` passed between two bytes (0: no interval limit), or when
// `read_total_multiplier * n + read_total_constant` passed (both 0: no total limit).
// `read_interval` of kReturnAtOnce with both totals 0 returns at once with what is there.
struct Timeouts {
  std::uint32_t read_interval = 0;
  std::uint32_t read_total_multiplier = 0;
  std::uint32_t read_total_constant = 0;
  std::uint32_t write_total_multiplier = 0;
  std::uint32_t write_total_constant = 0;
};
inline constexpr std::uint32_t kReturnAtOnce = 0xFFFFFFFFu;

// Event mask bits.
inline constexpr std::uint32_t kEventRxChar = 0x0001;
inline constexpr std::uint32_t kEventError = 0x0080;

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual bool GetSettings(LineSettings& settings) = 0;
  virtual bool SetSettings(const LineSettings& settings) = 0;
  // Whether the device honours Timeouts::read_interval.
  virtual bool SupportsIntervalTimeouts() = 0;
  virtual bool GetTimeouts(Timeouts& timeouts) = 0;
  virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
  virtual bool SetEventMask(std::uint32_t mask) = 0;
  // One read call: at most `count` bytes, bounded by the time-outs. False when the call failed.
  virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) = 0;
  // One write call. False when the call failed.
  virtual bool Write(const void* data, std::uint32_t count, std::uint32_t& written) = 0;
  // Clears the error state and reports the bytes waiting in the input queue.
  virtual bool ClearErrorAndCount(std::uint32_t& waiting) = 0;
  // Sleeps until at least `count` bytes wait in the input queue, or `ms` pass, or a stop
  // request is made, whichever comes first; at once when they are there already. Takes no
  // byte, and wakes no more often than the bytes come (never in a loop that only looks).
  // False when the call failed or the far end is gone (no byte will come): the caller then
  // reads as it would after the wait, and waits no further on this call.
  virtual bool WaitForInput(std::uint32_t count, std::uint32_t ms) = 0;
  // Discards both queues without aborting anything in progress.
  virtual bool Purge() = 0;
};

// Why the last open of this thread failed, kept as the system keeps its last error.
enum class OpenError { None, NoSuchDevice, Busy, PermissionDenied, NotASerialDevice, Other };

struct OpenFailure {
  OpenError error = OpenError::None;
  std::string device_path;  // the device that was tried
  std::string detail;       // the system's own words
};
OpenFailure LastOpenFailure();
// A line a user can act on: the device, the reason and what to do about it.
std::string DescribeOpenFailure(const OpenFailure& failure);

// The device path a port name ("COM1".."COM9") maps to: the environment variable
// FCI_COM<n>, else the hive value COM<n> under HKEY_LOCAL_MACHINE\SOFTWARE\FCI\Ports,
// else /dev/ttyS<n-1>. Empty for a name that is not COM1..COM9.
std::string DevicePathForPort(const std::string& port_name);

// Opens a port by name, exclusively. A loop device attached to the name wins over the
// mapping. With FCI_TRACE=FILE set, every byte in both directions is traced to FILE.
// Null on failure, with the reason in LastOpenFailure().
std::unique_ptr<SerialDevice> OpenSerialPort(const std::string& port_name);

// Opens a device path directly with the termios backend (exclusive, traced like any other).
std::unique_ptr<SerialDevice> OpenSerialDevicePath(const std::string& path);

// Sees every byte that ports opened while it is set send and receive, so that a host can tell
// a user what came back from an instrument that did not answer as it should. Calls come on
// the thread that talks to the port.
class SerialObserver {
 public:
  virtual ~SerialObserver() = default;
  virtual void Sent(const std::uint8_t* bytes, std::uint32_t count) = 0;
  virtual void Received(const std::uint8_t* bytes, std::uint32_t count) = 0;
};
// One observer per process; null removes it. Ports already open keep reporting to it until
// they close, so remove it only once they are closed.
void SetSerialObserver(SerialObserver* observer);

// The trace file for ports opened from now on, in place of FCI_TRACE; empty: FCI_TRACE again.
// Set it before opening ports, on the thread that opens them.
void SetSerialTraceFile(const std::string& path);
// The trace file in use (the one set, else FCI_TRACE), empty when there is none.
std::string SerialTraceFile();

}  // namespace platform
