// Opening a port by name or by path, and the reason the last open of a thread failed, kept
// as the system keeps its last error so that a host can tell the user what to do.
#include <grp.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/serial_device.h"
#include "platform/serial_internal.h"
#include "platform/termios_device.h"

namespace platform {
namespace {

thread_local OpenFailure t_last_failure;

// The name of the group owning `path`, or empty when it cannot be found out.
std::string OwningGroup(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->gr_name == nullptr) {
    return {};
  }
  return found->gr_name;
}

std::string WithDetail(const OpenFailure& failure) {
  return failure.detail.empty() ? std::string() : " (" + failure.detail + ")";
}

std::unique_ptr<SerialDevice> OpenPath(const std::string& path, const std::string& label) {
  OpenFailure failure;
  std::unique_ptr<SerialDevice> device = internal::OpenTermiosDevice(path, failure);
  internal::SetLastOpenFailure(std::move(failure));
  return device ? internal::WithTrace(std::move(device), label) : nullptr;
}

}  // namespace

namespace internal {

void SetLastOpenFailure(OpenFailure failure) { t_last_failure = std::move(failure); }

}  // namespace internal

const OpenFailure& LastOpenFailure() { return t_last_failure; }

std::string DescribeOpenFailure(const OpenFailure& failure) {
  const std::string& device = failure.device_path;
  switch (failure.error) {
    case OpenError::None:
      return "The serial port opened without error.";
    case OpenError::NoSuchDevice:
      return "Serial device " + device + " is not there" + WithDetail(failure) +
             ". Connect the calibrator's cable or adapter, or point the port at the right device "
             "with FCI_COM<n> (for example FCI_COM1=/dev/ttyUSB0).";
    case OpenError::Busy:
      return "Serial device " + device + " is in use by another program" + WithDetail(failure) +
             ". Close the program that holds it, then try again.";
    case OpenError::PermissionDenied: {
      const std::string group = OwningGroup(device);
      const std::string who = group.empty() ? "the group that owns the device" : "the group \"" + group + "\"";
      return "No permission to open serial device " + device + WithDetail(failure) + ". Add your user to " + who +
             (group.empty() ? std::string() : " (sudo usermod -aG " + group + " $USER)") +
             ", then log out and in again.";
    }
    case OpenError::NotASerialDevice:
      return device + " is not a serial device. Point the port at a serial device with FCI_COM<n> "
                      "(for example FCI_COM1=/dev/ttyUSB0).";
    case OpenError::Other:
      break;
  }
  return "Serial device " + device + " cannot be opened" + WithDetail(failure) + ".";
}

std::unique_ptr<SerialDevice> OpenSerialPort(const std::string& port_name) {
  if (std::unique_ptr<SerialDevice> loop = internal::OpenAttachedLoop(port_name)) {
    internal::SetLastOpenFailure({});
    return internal::WithTrace(std::move(loop), port_name);
  }
  const std::string path = DevicePathForPort(port_name);
  if (path.empty()) {
    internal::SetLastOpenFailure({OpenError::NoSuchDevice, port_name, "no such port; the ports are COM1 to COM9"});
    return nullptr;
  }
  return OpenPath(path, port_name);
}

std::unique_ptr<SerialDevice> OpenSerialDevicePath(const std::string& path) { return OpenPath(path, path); }

}  // namespace platform
