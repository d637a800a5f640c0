// The uploaded tags as files for other programs: JSON that keeps every value as the driver
// gave it (markers for what was not read become null), and CSV with one row per test point.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/results/checked_tag.h"

namespace host {

// The version of the layout of the results JSON; a reader refuses others.
inline constexpr int kResultsSchema = 1;

// {"schema", "uploaded_at", "calibrator", "software", "tags": [...]}; each tag with its status name,
// everything its call carried, its limits and verdicts, keys in a fixed order for a reader.
nlohmann::ordered_json UploadJson(const ResultsDocument& document);
// The same as the text of a file: indented by two, ending in a newline.
std::string UploadJsonText(const ResultsDocument& document);

// Header line, then one line per test point of each record: tag, serial, technician, test
// date, record (as_found or as_left), point index from 0, input, expected, output, error in %
// of span, the maximum error limit, the point's verdict under the decision rule, input units,
// output units, and on each row what holds for its tag: the tag's verdict (so that an ADJUSTED
// device does not read as FAIL from its as-found rows), adjustment_needed (true or false), the
// decision rule (simple or guarded) and the expanded uncertainty in % of span. What is not
// known is an empty cell. Lines end in CR LF.
std::string UploadCsv(const std::vector<CheckedTag>& tags);

// A CSV cell of a text: quoted where it holds a comma, a quotation mark or a line end; one that
// a spreadsheet would run as a formula (it starts with = + - @ or a TAB or CR) is kept as text.
// Nothing for an empty text.
std::string CsvText(const std::optional<std::string>& text);

}  // namespace host
