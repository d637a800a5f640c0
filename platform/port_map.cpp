// Port names to device paths. A user points a port at a device with FCI_COM<n> for one run,
// or with the hive value COM<n> under HKEY_LOCAL_MACHINE\SOFTWARE\FCI\Ports for good;
// without either, COM<n> is the n-th on-board serial port.
#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "platform/serial_device.h"

namespace platform {
namespace {

// The port number 1..9 of "COM1".."COM9" (any letter case), else 0.
int PortNumber(const std::string& name) {
  if (name.size() != 4) return 0;
  const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return 0;
  if (name[3] < '1' || name[3] > '9') return 0;
  return name[3] - '0';
}

std::string FromHive(const std::string& value_name) {
  registry::Key key;
  if (registry::OpenKey(registry::Root::LocalMachine, "SOFTWARE\\FCI\\Ports", registry::Access::Query, key) !=
      registry::Status::Ok) {
    return {};
  }
  std::string path;
  if (registry::GetString(key, value_name, path) != registry::Status::Ok) return {};
  // A stored string may carry its terminator or junk after it; the path ends at the first NUL.
  const std::size_t nul = path.find('\0');
  if (nul != std::string::npos) path.resize(nul);
  return path;
}

}  // namespace

std::string DevicePathForPort(const std::string& port_name) {
  const int number = PortNumber(port_name);
  if (number == 0) return {};
  const std::string value_name = "COM" + std::to_string(number);

  const char* from_env = std::getenv(("FCI_" + value_name).c_str());
  if (from_env != nullptr && from_env[0] != '\0') return from_env;

  std::string from_hive = FromHive(value_name);
  if (!from_hive.empty()) return from_hive;

  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace platform
