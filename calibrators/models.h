// The calibrators this driver takes, the oldest firmware it works with, and the models that
// cannot power the device's loop. One table for the driver, which judges an instrument and a
// test by it, and for fci, which has to tell a person why an instrument or a tag was refused:
// the interface hands a host only the status, not the reason.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace calibrators {

struct TakenModel {
  const char* manufacturer;  // compared without regard to case
  const char* model_part;    // the model the instrument reports must contain it
  bool named;                // named to people among the models the driver takes
};

// The order is the one people are told. An instrument whose model reads HVC390 gives its maker
// as "Unknown"; it is taken, but not offered by name.
inline constexpr TakenModel kTakenModels[] = {
    {"Varek", "HVC740", true},   {"Varek", "HVC410", true},    {"Varek", "HVC430", true},
    {"Tormalind", "Q520", true}, {"Unknown", "HVC390", false},
};

// A firmware version as three numbers, compared number by number.
using Revision = std::array<std::int64_t, 3>;

inline constexpr Revision kMinimumFirmware = {2, 2, 5};

// The three numbers of a firmware version text such as "V2.30": the first is read from the
// second character on, each further one from one character after the end of the one before.
// Each reading skips leading white space, takes a sign and decimal digits, saturating at the
// largest 32-bit value; a number that is missing or has no digits counts as 0 and the reading
// moves on by one character. So "V2.30" is 2.30.0, "V2.02.04" is 2.2.4 and "Unknown" is 0.0.0.
constexpr Revision ReadRevision(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  constexpr std::int64_t kLimit = 0x7FFFFFFF;
  Revision numbers = {0, 0, 0};
  std::size_t start = 1;  // the first character (the "V") is skipped
  for (std::int64_t& number : numbers) {
    if (start > text.size()) start = text.size();
    std::size_t at = start;
    while (at < text.size() && is_space(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
      number = 0;
      start += 1;
      continue;
    }
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      value = value * 10 + (text[at] - '0');
      if (value > kLimit) value = kLimit;
    }
    number = negative ? -value : value;
    start = at + 1;
  }
  return numbers;
}

// The intrinsically safe variants: their model contains one of these, and they supply no loop
// power.
inline constexpr const char* kModelsWithoutLoopPower[] = {"HVC740IS", "Q520IS"};

// The power sources of a proportional test for which the calibrator is to power the loop.
constexpr bool CalibratorPowersLoop(unsigned power_source) { return power_source == 2 || power_source == 3; }

}  // namespace calibrators
