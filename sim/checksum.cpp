#include "sim/checksum.h"

#include <cstdint>

namespace sim {

std::string Checksum(std::string_view text) {
  long sum = 0;
  for (char c : text) sum += static_cast<std::int8_t>(c);
  const long rest = sum % 100;  // keeps the sign of the sum, as the host's arithmetic does
  if (rest < 0) return "-" + std::to_string(-rest);  // "%02d" of -5 is "-5"
  std::string digits = std::to_string(rest);
  return digits.size() < 2 ? "0" + digits : digits;
}

}  // namespace sim
