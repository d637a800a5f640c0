// Opening a port by name or by path on every backend: a loop device attached to the name
// wins, else the name maps to a device of the system. The reason the last open of a thread
// failed is kept, as the system keeps its last error, so that a host can tell the user what
// to do.
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/serial_device.h"
#include "platform/serial_internal.h"

namespace platform {
namespace {

// The record of each thread is plain bytes. A thread-local object with a destructor would
// have the runtime of a Windows module hold the module loaded for every thread that touched
// it, and unload it from inside that thread's exit, where the thread then waits for ever on
// the loader. Texts longer than a field are cut.
struct FailureRecord {
  OpenError error;
  char device_path[260];
  char detail[512];
};
static_assert(std::is_trivially_destructible_v<FailureRecord>);

thread_local FailureRecord t_last_failure;

template <std::size_t N>
void CopyCut(const std::string& text, char (&field)[N]) {
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

namespace internal {

void SetLastOpenFailure(OpenFailure failure) {
  t_last_failure.error = failure.error;
  CopyCut(failure.device_path, t_last_failure.device_path);
  CopyCut(failure.detail, t_last_failure.detail);
}

std::string FailureDetail(const OpenFailure& failure) {
  return failure.detail.empty() ? std::string() : " (" + failure.detail + ")";
}

}  // namespace internal

OpenFailure LastOpenFailure() { return {t_last_failure.error, t_last_failure.device_path, t_last_failure.detail}; }

std::unique_ptr<SerialDevice> OpenSerialPort(const std::string& port_name) {
  if (std::unique_ptr<SerialDevice> loop = internal::OpenAttachedLoop(port_name)) {
    internal::SetLastOpenFailure({});
    return internal::WithTrace(internal::WithFailurePoints(std::move(loop)), port_name);
  }
  const std::string path = DevicePathForPort(port_name);
  if (path.empty()) {
    internal::SetLastOpenFailure({OpenError::NoSuchDevice, port_name, "no such port; the ports are COM1 to COM9"});
    return nullptr;
  }
  return internal::OpenSystemDevice(path, port_name);
}

std::unique_ptr<SerialDevice> OpenSerialDevicePath(const std::string& path) {
  return internal::OpenSystemDevice(path, path);
}

}  // namespace platform
