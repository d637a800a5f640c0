// Which instruments a session accepts, and the oldest firmware it works with.
#pragma once

#include <array>
#include <cstdint>

struct CalibratorIdentity;

struct AcceptedModel {
  const char* manufacturer;  // compared without regard to case
  const char* model_part;    // the model must contain it
};

inline constexpr AcceptedModel AcceptedModels[] = {
    {"Tormalind", "Q520"}, {"Varek", "HVC740"}, {"Varek", "HVC410"}, {"Varek", "HVC430"}, {"Unknown", "HVC390"},
};

using Revision = std::array<std::int64_t, 3>;

inline constexpr Revision MinimumRevision = {2, 2, 5};

[[nodiscard]] bool IsAcceptedModel(const CalibratorIdentity& identity);

// The three numbers of a firmware version text such as "V2.30": the first is read from the
// second character on, each further one from one character after the end of the one before.
// Each reading skips leading white space, takes a sign and decimal digits; a number that is
// missing or has no digits counts as 0. So "V2.30" is 2.30.0, "V2.02.04" is 2.2.4 and
// "Unknown" is 0.0.0.
Revision ReadRevision(const char* version);

// Compared number by number, in order.
[[nodiscard]] bool IsBelowMinimumRevision(const char* version);
