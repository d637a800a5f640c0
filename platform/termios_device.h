// The termios backend of SerialDevice: real serial ports, USB adapters and ptys.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_device.h"

namespace platform::internal {

// Opens `path` exclusively, in raw mode. Null on failure, with the reason in `failure`.
std::unique_ptr<SerialDevice> OpenTermiosDevice(const std::string& path, OpenFailure& failure);

}  // namespace platform::internal
