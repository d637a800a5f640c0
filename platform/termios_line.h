// What a termios record says of the characters on the line, shared by the termios device and
// the pty: baud rates as termios codes, and the character format read back.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

#include "platform/serial_device.h"

namespace platform::internal {

// The termios code of a baud rate; none for a rate termios has no code for.
std::optional<speed_t> SpeedFor(std::uint32_t baud);
// The baud rate of a termios code; 0 for an unknown code.
std::uint32_t BaudFor(speed_t speed);

// Sets the baud rate, data bits, parity and stop bits of `settings` from `tio`.
void ReadCharacterFormat(const termios& tio, LineSettings& settings);

}  // namespace platform::internal
