// The uploaded tags as a table for a person at a terminal.
#pragma once

#include <string>
#include <vector>

#include "host/results/checked_tag.h"

namespace host {

// Per tag a line with tag, serial number, technician, status and verdict, the limits (or why
// there are none), then per record its test date and verdict and one line per test point:
// the applied input, the expected output, the reading, the error in % of span and the point's
// verdict under the decision rule (with the guarded rule, its uncertainty and acceptance zone
// follow the limits). With `color` a FAIL is shown in bold red.
std::string UploadTable(const std::vector<CheckedTag>& tags, bool color);

// One line per tag: its verdict and how it came about (as found, as left, worst errors and the
// limit), or why it has none.
std::string VerdictLines(const std::vector<CheckedTag>& tags, bool color);

// Colour for standard output: only on a terminal, and never when NO_COLOR is set.
bool ColorOnStandardOutput();

}  // namespace host
