// The limits of each tag in a tags file, found by tag name for the results of an upload: the
// test definition that was downloaded says what the device must meet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/tags/tag_file.h"
#include "host/calibration/verdicts.h"

namespace host {

// The limits of one tag, or why there are none.
struct LimitsLookup {
  std::optional<CalibrationLimits> limits;
  std::string reason;  // set when `limits` is empty
};

class TagLimitBook {
 public:
  // A book without a tags file: every lookup says so.
  TagLimitBook() = default;
  // The tags of `file_name` as read by ReadTagFile.
  TagLimitBook(const std::vector<TagDefinition>& tags, std::string file_name);

  // The limits of the tag named exactly `tag` (case and spaces count). No limits for a tag
  // missing from the file, named twice in it, or whose test is not proportional or has a
  // limit that is negative or not a number.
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
