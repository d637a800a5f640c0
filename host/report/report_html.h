// The calibration report: one self-contained HTML file (styles and plots inline, nothing
// fetched) with a certificate page per tag, laid out to print on A4.
#pragma once

#include <string>

#include "host/results/checked_tag.h"

namespace host {

// The whole HTML document. Every text from the instrument or a file is escaped. When the upload
// did not bring back every result whole, every page says so, with the counts.
std::string ReportHtml(const ResultsDocument& document);

}  // namespace host
