// Reading back a results file of fci upload or fci demo, for fci report. The verdicts are not
// taken from the file: they are worked out again from its readings, with the limits the file
// recorded for each tag (or those of a tags file, when the caller checks again). Whether the
// upload was complete is taken from the file.
#pragma once

#include <string>
#include <string_view>

#include "host/results/checked_tag.h"

namespace host {

// False, with `error` naming the file and the field, for text that is not JSON, not of our
// schema, or has a field of the wrong kind. Never throws.
bool ParseResultsJson(std::string_view text, const std::string& file_name, ResultsDocument& document,
                      std::string& error);

// The same for a file on disk; a file that cannot be read is refused too.
bool ReadResultsFile(const std::string& path, ResultsDocument& document, std::string& error);

}  // namespace host
