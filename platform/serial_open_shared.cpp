// Opening a port by name or by path on every backend: a loop device attached to the name
// wins, else the name maps to a device of the system. The reason the last open of a thread
// failed is kept, as the system keeps its last error, so that a host can tell the user what
// to do.
#include <string>
#include <utility>

#include "platform/serial_device.h"
#include "platform/serial_internal.h"

namespace platform {
namespace {

thread_local OpenFailure t_last_failure;

}  // namespace

namespace internal {

void SetLastOpenFailure(OpenFailure failure) { t_last_failure = std::move(failure); }

std::string FailureDetail(const OpenFailure& failure) {
  return failure.detail.empty() ? std::string() : " (" + failure.detail + ")";
}

}  // namespace internal

const OpenFailure& LastOpenFailure() { return t_last_failure; }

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
