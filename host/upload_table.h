// The uploaded tags as a table for a person at a terminal.
#pragma once

#include <string>
#include <vector>

#include "host/uploaded_tag.h"

namespace host {

// Per tag a line with tag, serial number, technician, test date and status, then one line per
// test point: the applied input and the as-found and as-left readings.
std::string UploadTable(const std::vector<UploadedTag>& tags);

}  // namespace host
