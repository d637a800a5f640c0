// Calendar time of the instrument's own clock, and the texts it writes for it.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct Stamp {
  int year = 2024, month = 1, day = 1, hour = 0, minute = 0;
};

// Unix time in milliseconds, read as UTC.
Stamp StampFromUnixMs(std::int64_t unix_ms);
std::int64_t UnixMsFromStamp(const Stamp& stamp);

std::string DateText(const Stamp& stamp);  // dd/mm/yyyy
std::string TimeText(const Stamp& stamp);  // hh:mm

}  // namespace sim
