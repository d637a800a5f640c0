// The uploaded tags as files for other programs: JSON that keeps every value as the driver
// gave it (markers for what was not read become null), and CSV with one row per test point.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/uploaded_tag.h"

namespace host {

// {"tags": [...]}; each tag with its status name and everything its call carried, keys in a
// fixed order for a reader.
nlohmann::ordered_json UploadJson(const std::vector<UploadedTag>& tags);
// The same as the text of a file: indented by two, ending in a newline.
std::string UploadJsonText(const std::vector<UploadedTag>& tags);

// Header line, then one line per test point of each record: tag, record (as_found or
// as_left), point index from 0, input, output, input units, output units. Lines end in CR LF.
std::string UploadCsv(const std::vector<UploadedTag>& tags);

}  // namespace host
