// Dates and moments of the records as texts: a day count for due dates, and the clock of this
// PC for downloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// Days since 1970-01-01 of a date written as 2026-12-22 (what follows the day, such as a
// time, is not read); empty for text that is not a date of the Gregorian calendar.
std::optional<std::int64_t> DayNumber(const std::string& date);
// The date of a day number, as 2026-12-22.
std::string DateOfDay(std::int64_t day);

// Today on this PC's clock, as 2026-12-22.
std::string LocalDateToday();
// Now on this PC's clock, as 2026-12-22T08:50:00.
std::string LocalTimestampNow();

}  // namespace host
