// The serial devices present on this machine, for fci ports.
#pragma once

#include <string>
#include <vector>

namespace host {

struct SerialDeviceInfo {
  std::string path;                 // /dev/ttyUSB0
  std::vector<std::string> stable;  // its /dev/serial/by-id names
};

// USB and ACM adapters, and the built-in ports that have hardware behind them, by path.
std::vector<SerialDeviceInfo> ListSerialDevices();

}  // namespace host
