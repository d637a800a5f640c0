// The limits each tag must meet, found by tag name for the results of an upload. Where the
// limits come from (the tags file the procedures were downloaded from) is not this file's
// concern: it keeps them by name and says why a tag has none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/calibration/verdicts.h"

namespace host {

// The limits of one tag, or why there are none.
struct LimitsLookup {
  std::optional<CalibrationLimits> limits;
  std::string reason;  // set when `limits` is empty
};

// The limits a test definition gives, each as the decimal number it was written as; none when
// one of them is negative or not a number.
LimitsLookup LimitsOfTest(float point_tolerance, float adjustment_limit, float max_error);

class TagLimitBook {
 public:
  // A book without a tags file: every lookup says so.
  TagLimitBook() = default;
  // An empty book of the tags of `file_name`, which the reasons name.
  explicit TagLimitBook(std::string file_name);

  // The limits (or why there are none) of the tag named `tag`. A tag added twice has none.
  void Add(const std::string& tag, LimitsLookup lookup);

  // The limits of the tag named exactly `tag` (case and spaces count). No limits for a tag
  // missing from the book or added to it twice.
  LimitsLookup Find(const std::optional<std::string>& tag) const;

 private:
  struct Entry {
    std::string tag;
    LimitsLookup lookup;
  };
  std::optional<std::string> file_name_;
  std::vector<Entry> entries_;
};

// A single-precision limit as the decimal number it was written as (0.1f gives 0.1, not
// 0.10000000149011612), so that a reading exactly on a limit of the file is on it.
double DecimalOfFloat(float value);

}  // namespace host
