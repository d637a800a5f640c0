#include "driver/session_id.h"

std::int32_t NextSessionId(std::uint64_t seconds) {
  // A linear congruential generator whose bits 16 to 30 are the 15-bit value.
  std::uint32_t state = static_cast<std::uint32_t>(seconds);
  state = state * 214013u + 2531011u;
  const auto value = static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
  return value + 1;
}
