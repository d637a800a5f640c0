// Serial ports through the system's communications calls: CreateFileA on "COM1".."COM9",
// GetCommState/SetCommState, BuildCommDCBA for mode texts, GetCommProperties,
// GetCommTimeouts/SetCommTimeouts, SetCommMask, ReadFile, WriteFile, ClearCommError,
// PurgeComm and CloseHandle. A wait for input is a one-byte read with the time-outs that make
// it return as soon as a byte comes; that byte is held for the next read.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/serial_device.h"
#include "platform/serial_internal.h"
#include "platform/stop_request.h"
#include "platform/system_services.h"
#include "platform/windows/system_message.h"

namespace platform {
namespace {

void ToDcb(const LineSettings& settings, DCB& dcb) {
  dcb.BaudRate = settings.baud_rate;
  dcb.ByteSize = settings.data_bits;
  dcb.Parity = static_cast<BYTE>(settings.parity);
  dcb.StopBits = static_cast<BYTE>(settings.stop_bits);
  dcb.fBinary = settings.binary;
  dcb.fParity = settings.parity_check;
  dcb.fOutxCtsFlow = settings.outx_cts_flow;
  dcb.fOutxDsrFlow = settings.outx_dsr_flow;
  dcb.fDtrControl = static_cast<DWORD>(settings.dtr_control);
  dcb.fDsrSensitivity = settings.dsr_sensitivity;
  dcb.fTXContinueOnXoff = settings.tx_continue_on_xoff;
  dcb.fOutX = settings.outx;
  dcb.fInX = settings.inx;
  dcb.fErrorChar = settings.error_char;
  dcb.fNull = settings.null_strip;
  dcb.fRtsControl = static_cast<DWORD>(settings.rts_control);
  dcb.fAbortOnError = settings.abort_on_error;
}

void FromDcb(const DCB& dcb, LineSettings& settings) {
  settings.baud_rate = dcb.BaudRate;
  settings.data_bits = dcb.ByteSize;
  settings.parity = dcb.Parity <= 4 ? static_cast<Parity>(dcb.Parity) : Parity::None;
  settings.stop_bits = dcb.StopBits <= 2 ? static_cast<StopBits>(dcb.StopBits) : StopBits::One;
  settings.binary = dcb.fBinary != 0;
  settings.parity_check = dcb.fParity != 0;
  settings.outx_cts_flow = dcb.fOutxCtsFlow != 0;
  settings.outx_dsr_flow = dcb.fOutxDsrFlow != 0;
  settings.dtr_control = static_cast<DtrControl>(dcb.fDtrControl);
  settings.dsr_sensitivity = dcb.fDsrSensitivity != 0;
  settings.tx_continue_on_xoff = dcb.fTXContinueOnXoff != 0;
  settings.outx = dcb.fOutX != 0;
  settings.inx = dcb.fInX != 0;
  settings.error_char = dcb.fErrorChar != 0;
  settings.null_strip = dcb.fNull != 0;
  settings.rts_control = static_cast<RtsControl>(dcb.fRtsControl);
  settings.abort_on_error = dcb.fAbortOnError != 0;
}

class CommDevice final : public SerialDevice {
 public:
  explicit CommDevice(HANDLE handle) : handle_(handle) {}
  ~CommDevice() override { CloseHandle(handle_); }
  CommDevice(const CommDevice&) = delete;
  CommDevice& operator=(const CommDevice&) = delete;

  bool GetSettings(LineSettings& settings) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return false;
    FromDcb(dcb, settings);
    return true;
  }

  bool SetSettings(const LineSettings& settings) override {
    // The fields LineSettings does not carry (buffer limits, special characters) stay as the
    // port has them.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return false;
    ToDcb(settings, dcb);
    return SetCommState(handle_, &dcb) != FALSE;
  }

  bool SupportsIntervalTimeouts() override {
    COMMPROP properties{};
    return GetCommProperties(handle_, &properties) && (properties.dwProvCapabilities & PCF_INTTIMEOUTS) != 0;
  }

  bool GetTimeouts(Timeouts& timeouts) override {
    COMMTIMEOUTS system{};
    if (!GetCommTimeouts(handle_, &system)) return false;
    timeouts = {system.ReadIntervalTimeout, system.ReadTotalTimeoutMultiplier, system.ReadTotalTimeoutConstant,
                system.WriteTotalTimeoutMultiplier, system.WriteTotalTimeoutConstant};
    return true;
  }

  bool SetTimeouts(const Timeouts& timeouts) override {
    COMMTIMEOUTS system{timeouts.read_interval, timeouts.read_total_multiplier, timeouts.read_total_constant,
                        timeouts.write_total_multiplier, timeouts.write_total_constant};
    return SetCommTimeouts(handle_, &system) != FALSE;
  }

  bool SetEventMask(std::uint32_t mask) override { return SetCommMask(handle_, mask) != FALSE; }

  // A stop request fails the read before it waits; one read call waits no longer than its
  // time-outs, a few hundred milliseconds for the driver's.
  // A byte a wait took comes first; the read then takes only what the port already holds.
  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    received = 0;
    if (StopRequested()) return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (held_ && count > 0 && out != nullptr) {
      out[0] = held_byte_;
      held_ = false;
      received = 1;
      std::uint32_t queued = 0;
      if (count == 1 || !QueuedInPort(queued) || queued == 0) return true;
      DWORD got = 0;
      const BOOL ok = ReadFile(handle_, out + 1, std::min(count - 1, queued), &got, nullptr);
      received += got;
      return ok != FALSE;
    }
    DWORD got = 0;
    const BOOL ok = ReadFile(handle_, buffer, count, &got, nullptr);
    received = got;
    return ok != FALSE;
  }

  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    DWORD put = 0;
    const BOOL ok = WriteFile(handle_, data, count, &put, nullptr);
    written = put;
    return ok != FALSE;
  }

  bool ClearErrorAndCount(std::uint32_t& waiting) override {
    waiting = 0;
    if (!QueuedInPort(waiting)) return false;
    if (held_) ++waiting;
    return true;
  }

  // Waits in slices, so that a stop request ends the wait within one of them.
  bool WaitForInput(std::uint32_t count, std::uint32_t ms) override {
    return internal::WaitForInputBySteps(*this, count, ms, [this](std::uint32_t missing, std::uint32_t left) {
      const DWORD slice = std::min<DWORD>(left, kWaitSliceMs);
      if (missing == 0) return ReadFirstByte(slice);
      internal::SystemSleepMs(std::min<DWORD>(slice, MissingBytesMs(missing)));
      return true;
    });
  }

  bool Purge() override {
    held_ = false;
    return PurgeComm(handle_, PURGE_TXCLEAR | PURGE_RXCLEAR) != FALSE;
  }

 private:
  // The longest a wait sits in one system call before it looks at the stop request.
  static constexpr DWORD kWaitSliceMs = 100;

  bool QueuedInPort(std::uint32_t& queued) {
    DWORD errors = 0;
    COMSTAT status{};
    queued = 0;
    if (!ClearCommError(handle_, &errors, &status)) return false;
    queued = status.cbInQue;
    return true;
  }

  // One read of one byte with ReadIntervalTimeout and ReadTotalTimeoutMultiplier at MAXDWORD
  // and the constant at `ms` (1 .. MAXDWORD - 1): the system returns as soon as a byte is
  // there, or after `ms` with none. The port's own time-outs are put back after it.
  bool ReadFirstByte(DWORD ms) {
    COMMTIMEOUTS saved{};
    if (!GetCommTimeouts(handle_, &saved)) return false;
    COMMTIMEOUTS first_byte = saved;
    first_byte.ReadIntervalTimeout = MAXDWORD;
    first_byte.ReadTotalTimeoutMultiplier = MAXDWORD;
    first_byte.ReadTotalTimeoutConstant = std::max<DWORD>(ms, 1);
    if (!SetCommTimeouts(handle_, &first_byte)) return false;
    DWORD got = 0;
    const BOOL read = ReadFile(handle_, &held_byte_, 1, &got, nullptr);
    const BOOL restored = SetCommTimeouts(handle_, &saved);
    if (read != FALSE && got == 1) held_ = true;
    return read != FALSE && restored != FALSE;
  }

  // About the time `bytes` bytes take on the line, at ten bits each.
  DWORD MissingBytesMs(std::uint32_t bytes) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const DWORD baud = GetCommState(handle_, &dcb) && dcb.BaudRate >= 50 ? dcb.BaudRate : 9600;
    return static_cast<DWORD>(std::max<ULONGLONG>((ULONGLONG{bytes} * 10 * 1000 + baud - 1) / baud, 1));
  }

  HANDLE handle_;
  bool held_ = false;  // a wait took `held_byte_` from the port
  std::uint8_t held_byte_ = 0;
};

using win::SystemMessage;

OpenError ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenError::NoSuchDevice;
    // A port another program holds answers "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return OpenError::Busy;
    default: return OpenError::Other;
  }
}

}  // namespace

namespace internal {

// Opens a device by the name the system knows it by, not shared, as an existing device
// without overlapped transfers; and checks that it is a serial device.
std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& name, const std::string& label) {
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    SetLastOpenFailure({ErrorOf(code), name, SystemMessage(code)});
    return nullptr;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    SetLastOpenFailure({OpenError::NotASerialDevice, name, SystemMessage(code)});
    return nullptr;
  }
  SetLastOpenFailure({});
  return WithTrace(std::make_unique<CommDevice>(handle), label);
}

}  // namespace internal

namespace {
std::string WithDetail(const OpenFailure& failure) { return internal::FailureDetail(failure); }
}  // namespace

std::string DescribeOpenFailure(const OpenFailure& failure) {
  const std::string& device = failure.device_path;
  switch (failure.error) {
    case OpenError::None: return "The serial port opened without error.";
    case OpenError::NoSuchDevice:
      return "Serial port " + device + " is not there" + WithDetail(failure) +
             ". Connect the calibrator's cable or adapter, and check in the Device Manager which COM port it has.";
    case OpenError::Busy:
    case OpenError::PermissionDenied:
      return "Serial port " + device + " is in use by another program" + WithDetail(failure) +
             ". Close the program that holds it, then try again.";
    case OpenError::NotASerialDevice: return device + " is not a serial port" + WithDetail(failure) + ".";
    case OpenError::Other: break;
  }
  return "Serial port " + device + " cannot be opened" + WithDetail(failure) + ".";
}

bool ParseModeText(const char* text, LineSettings& settings) {
  if (text == nullptr) return false;
  // The system's parser changes only what the text names, starting from our settings.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ToDcb(settings, dcb);
  if (!BuildCommDCBA(text, &dcb)) return false;
  FromDcb(dcb, settings);
  return true;
}

std::string DevicePathForPort(const std::string& port_name) {
  // The system maps COM1..COM9 itself.
  if (port_name.size() == 4 && port_name.compare(0, 3, "COM") == 0 && port_name[3] >= '1' && port_name[3] <= '9')
    return port_name;
  return {};
}

}  // namespace platform
