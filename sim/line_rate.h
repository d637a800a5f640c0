// The pace of the serial line between host and instrument: a character takes its start bit,
// its data bits, its parity bit and its stop bits at the baud rate, one after another.
#pragma once

#include <cstdint>

#include "platform/serial_device.h"

namespace sim {

struct LineRate {
  std::uint32_t baud = 9600;
  std::uint32_t half_bits = 20;  // of one character, in half bits since a stop may be 1.5: 8N1 is 10 bits

  // The rate of a line set as `settings` say; an unknown baud rate (0) counts as 9600.
  static LineRate Of(const platform::LineSettings& settings);

  // Microseconds that `characters` sent back to back take, rounded down.
  std::uint64_t DurationUs(std::uint64_t characters) const { return characters * half_bits * 500000 / baud; }

  bool operator==(const LineRate&) const = default;
};

}  // namespace sim
