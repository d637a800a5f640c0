#include "sim/checksum.h"

#include <cstdint>
#include <cstdio>

namespace sim {

std::string Checksum(std::string_view text) {
  long sum = 0;
  for (char c : text) sum += static_cast<std::int8_t>(c);
  const long rest = sum % 100;  // keeps the sign of the sum, as the host's arithmetic does
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02ld", rest);  // "%02d" of -5 is "-5"
  return digits;
}

}  // namespace sim
