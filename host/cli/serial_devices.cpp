/*
 * Lists the serial ports by merging two directory walks in one map keyed by device path. The walk
 * of /dev brings in adapters and ports with a UART; the walk of the by-id links then adds stable
 * names to those entries. A directory that cannot be opened adds nothing. The map's order makes
 * the list sorted by path.
 */
#include "host/cli/serial_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace host {
namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A built-in port node exists whether or not a UART sits behind it; the kernel reports the
// UART type, 0 when there is none.
bool HasUart(const std::string& name) {
  std::ifstream type("/sys/class/tty/" + name + "/type");
  int value = 0;
  return static_cast<bool>(type >> value) && value != 0;
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices() {
  std::map<std::string, SerialDeviceInfo> devices;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    const bool adapter = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
    if (adapter || (StartsWith(name, "ttyS") && HasUart(name)))
      devices[entry.path().string()].path = entry.path().string();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
    std::error_code resolve_error;
    const fs::path target = fs::canonical(entry.path(), resolve_error);
    if (resolve_error) continue;
    // A link to a device the first walk passed over makes a new entry, which is why the path is
    // set again.
    SerialDeviceInfo& device = devices[target.string()];
    device.path = target.string();
    device.stable.push_back(entry.path().string());
  }
  std::vector<SerialDeviceInfo> list;
  for (auto& [path, device] : devices) {
    std::sort(device.stable.begin(), device.stable.end());
    list.push_back(std::move(device));
  }
  return list;
}

}  // namespace host
