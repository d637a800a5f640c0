// The instrument's line checksum: the byte values of a text, each taken as a signed 8-bit
// value, summed, the remainder of that sum by 100, written as at least two decimal digits
// (a negative remainder keeps its minus sign).
#pragma once

#include <string>
#include <string_view>

namespace sim {

std::string Checksum(std::string_view text);

}  // namespace sim
