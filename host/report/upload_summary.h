// How fci upload ends, for the person who ran it: one line per tag with its verdict, the
// counts of each verdict, and what to do next, from how the upload went.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/results/checked_tag.h"

namespace host {

// How the upload went, as far as the next steps depend on it.
struct UploadEnd {
  bool complete = false;      // every result counted came back whole
  bool stopped = false;       // by Ctrl-C or SIGTERM
  bool written = false;       // the files asked for were written
  bool limits_given = false;  // a tags file gave the limits (--tags)
  bool clear_asked = false;   // --clear-after
  bool cleared = false;       // the memory was erased
};

// "summary:", a line per tag (VerdictLines), "3 tags: 2 passed, 1 adjusted, 0 failed, 0 with
// no verdict" (with "1 conditional, " before the last when some are), then "next: ..." lines.
std::string UploadSummary(const std::vector<CheckedTag>& tags, const UploadEnd& end, bool color);

}  // namespace host
