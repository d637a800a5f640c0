// Opening a termios device, and what a user can do about the reason an open failed.
#include <grp.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/serial_device.h"
#include "platform/serial_internal.h"
#include "platform/termios_device.h"
#include "platform/uucp_lock.h"

namespace platform {
namespace {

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

std::string WithDetail(const OpenFailure& failure) { return internal::FailureDetail(failure); }

}  // namespace

namespace internal {

// The lock file first, as the other serial programs take it: a port one of them holds is
// busy, and the message names who holds it.
std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& path, const std::string& label) {
  SerialLockResult lock = TakeSerialLock(path);
  if (lock.held_by_other) {
    std::string holder = "held by process " + std::to_string(lock.holder);
    if (!lock.holder_name.empty()) holder += " (" + lock.holder_name + ")";
    SetLastOpenFailure({OpenError::Busy, path, holder + ", lock file " + lock.lock_path});
    return nullptr;
  }
  OpenFailure failure;
  std::unique_ptr<SerialDevice> device = OpenTermiosDevice(path, failure);
  SetLastOpenFailure(std::move(failure));
  if (!device) return nullptr;  // the lock goes with `lock`
  device = WithSerialLock(std::move(device), std::move(lock.lock));
  return WithTrace(WithFailurePoints(std::move(device)), label);
}

}  // namespace internal

std::string DescribeOpenFailure(const OpenFailure& failure) {
  const std::string& device = failure.device_path;
  switch (failure.error) {
    case OpenError::None: return "The serial port opened without error.";
    case OpenError::NoSuchDevice:
      return "Serial device " + device + " is not there" + WithDetail(failure) +
             ". Connect the calibrator's cable or adapter, or point the port at the right device "
             "with FCI_COM<n> (for example FCI_COM1=/dev/ttyUSB0).";
    case OpenError::Busy:
      return "Serial device " + device + " is in use by another program" + WithDetail(failure) +
             ". Close the program that holds it, then try again.";
    case OpenError::PermissionDenied: {
      const std::string group = OwningGroup(device);
      // Joining root's group would give far more than one port: an administrator gives the
      // device a group of its own instead.
      if (group == "root") {
        return "No permission to open serial device " + device + WithDetail(failure) +
               ". It belongs to the group \"root\": ask an administrator to give it a serial group such as "
               "\"dialout\" (a udev rule), then join that group.";
      }
      const std::string who = group.empty() ? "the group that owns the device" : "the group \"" + group + "\"";
      return "No permission to open serial device " + device + WithDetail(failure) + ". Add your user to " + who +
             (group.empty() ? std::string() : " (sudo usermod -aG " + group + " $USER)") +
             ", then log out and in again.";
    }
    case OpenError::NotASerialDevice:
      return device +
             " is not a serial device. Point the port at a serial device with FCI_COM<n> "
             "(for example FCI_COM1=/dev/ttyUSB0).";
    case OpenError::Other: break;
  }
  return "Serial device " + device + " cannot be opened" + WithDetail(failure) + ".";
}

}  // namespace platform
