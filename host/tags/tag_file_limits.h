// The limits of each tag of a tags file: the test definition that was downloaded says what
// the device must meet.
#pragma once

#include <string>
#include <vector>

#include "host/calibration/tag_limits.h"
#include "host/tags/tag_file.h"

namespace host {

// The tags of `file_name` as read by ReadTagFile, each with the limits of its test: none for a
// tag whose test is missing or not proportional, or has a limit that is negative or not a
// number. A tag without a name matches no result and is left out.
TagLimitBook LimitBookOf(const std::vector<TagDefinition>& tags, std::string file_name);

}  // namespace host
