/*
 * Turns calendar dates written as text into a count of days and back, so that callers can add
 * intervals and compare dates as plain integers. Parsing is strict about the first ten characters
 * and gives an empty result for anything that is no real date. The clock functions write
 * fixed-width, zero-padded fields, so their texts sort in time order.
 */
#include "host/records/record_calendar.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace host {
namespace {

// On false, value may hold the digits read so far, so a caller must not use it.
bool Digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
  if (text.size() < from + count) return false;
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> DayNumber(const std::string& date) {
  int year = 0, month = 0, day = 0;
  // The size test stands before date[4] and date[7], which keeps both reads inside the text.
  if (!Digits(date, 0, 4, year) || date.size() < 10 || date[4] != '-' || !Digits(date, 5, 2, month) || date[7] != '-' ||
      !Digits(date, 8, 2, day)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(day))};
  // Rejects days such as 2026-02-30, which sys_days would otherwise carry over into March.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

std::string DateOfDay(std::int64_t day) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(day))};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

std::string LocalTimestampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is not in <ctime>; one conversion at a time is all a command makes.
  if (const std::tm* converted = std::localtime(&now)) local = *converted;
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0: 126 and 11 give 2026-12.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string LocalDateToday() { return LocalTimestampNow().substr(0, 10); }

}  // namespace host
