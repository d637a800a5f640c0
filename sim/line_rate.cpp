/*
 * Adds up the length of one character from a port's settings, keeping the default of 9600 when
 * they give no baud rate.
 */
#include "sim/line_rate.h"

namespace sim {

LineRate LineRate::Of(const platform::LineSettings& settings) {
  LineRate rate;
  if (settings.baud_rate != 0) rate.baud = settings.baud_rate;
  std::uint32_t half_bits = 2 * (1 + settings.data_bits);  // the start bit and the data
  // 7 data bits, parity and two stops: 16 + 2 + 4 = 22.
  if (settings.parity != platform::Parity::None) half_bits += 2;
  switch (settings.stop_bits) {
    case platform::StopBits::One: half_bits += 2; break;
    case platform::StopBits::OnePointFive: half_bits += 3; break;
    case platform::StopBits::Two: half_bits += 4; break;
  }
  rate.half_bits = half_bits;
  return rate;
}

}  // namespace sim
