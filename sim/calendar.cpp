/*
 * Converts between Unix milliseconds and a calendar minute in UTC, and formats that minute as
 * text. Seconds and milliseconds are dropped on the way in, so a round trip lands on the start of
 * the minute.
 */
#include "sim/calendar.h"

#include <chrono>
#include <cstdio>

namespace sim {

Stamp StampFromUnixMs(std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> tp{milliseconds{unix_ms}};
  // Rounds down rather than toward zero, so the rest of the day is never negative: -1 ms gives 31
  // December 1969, 23:59.
  const sys_days day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> hms{tp - day};
  return Stamp{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
               static_cast<int>(hms.minutes().count())};
}

std::int64_t UnixMsFromStamp(const Stamp& stamp) {
  using namespace std::chrono;
  const sys_days day{year{stamp.year} / month{static_cast<unsigned>(stamp.month)} /
                     std::chrono::day{static_cast<unsigned>(stamp.day)}};
  // Added as durations, so an hour of 24 carries into the next day.
  const auto tp = day + hours{stamp.hour} + minutes{stamp.minute};
  return duration_cast<milliseconds>(tp.time_since_epoch()).count();
}

std::string DateText(const Stamp& stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", stamp.day, stamp.month, stamp.year);
  return text;
}

std::string TimeText(const Stamp& stamp) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", stamp.hour, stamp.minute);
  return text;
}

}  // namespace sim
