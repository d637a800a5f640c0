/*
 * Lays out uploaded results as plain text, growing one string tag by tag. A tag gets a summary
 * line and, when one of its runs holds points, a heading and rows that pair as-found and as-left
 * points by index. The helpers turn a missing run or point into an empty cell, so the row loop
 * needs no case for it.
 */
#include "host/upload_table.h"

#include <algorithm>
#include <cstdio>

#include "host/result_values.h"
#include "host/status_names.h"

namespace host {

namespace {

constexpr std::size_t kColumnWidth = 16;

// Pads but does not cut, and the extra space keeps a long text apart from the next column: 5
// characters become 17, 20 become 21.
std::string Pad(std::string text) {
  if (text.size() < kColumnWidth) text.append(kColumnWidth - text.size(), ' ');
  return text + ' ';
}

std::string DateText(const SYSTEMTIME& date) {
  if (IsZeroDate(date)) return "no date";
  char text[40];
  std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u", unsigned{date.wDay}, unsigned{date.wMonth},
                unsigned{date.wYear}, unsigned{date.wHour}, unsigned{date.wMinute});
  return text;
}

std::string Heading(const char* name, const std::optional<UploadedResult>& result, bool input) {
  std::string heading = name;
  if (result) {
    if (const auto unit = UnitName(input ? result->input_units : result->output_units)) heading += " [" + *unit + "]";
  }
  return heading;
}

std::string Reading(const std::optional<UploadedResult>& result, std::size_t i, bool input) {
  // The runs may differ in length: with 5 as-found and 3 as-left points, rows 3 and 4 get an empty
  // as-left cell.
  if (!result || i >= result->points.size()) return "";
  return FormatNumber(input ? result->points[i].input : result->points[i].output);
}

}  // namespace

std::string UploadTable(const std::vector<UploadedTag>& tags) {
  std::string table;
  if (tags.empty()) return "no results in the calibrator\n";
  for (const UploadedTag& tag : tags) {
    table += tag.tag.value_or("-") + "  S/N " + tag.serial.value_or("-") + "  technician " +
             tag.technician.value_or("-") + "  " + (tag.as_found ? DateText(tag.as_found->test_date) : "no date") +
             "  " + StatusName(tag.status) + "\n";
    const std::size_t found = tag.as_found ? tag.as_found->points.size() : 0;
    const std::size_t left = tag.as_left ? tag.as_left->points.size() : 0;
    const std::size_t rows = std::max(found, left);
    if (rows == 0) continue;
    // With `rows` above zero at least one run exists, so the input heading has a run to take its
    // unit from.
    table += "  " + Pad(Heading("input", tag.as_found ? tag.as_found : tag.as_left, true)) +
             Pad(Heading("as found", tag.as_found, false)) + Heading("as left", tag.as_left, false) + "\n";
    for (std::size_t i = 0; i < rows; ++i) {
      // The applied input of a point as the as-found run gave it, else as the as-left run did.
      const std::string input = i < found ? Reading(tag.as_found, i, true) : Reading(tag.as_left, i, true);
      table += "  " + Pad(input) + Pad(Reading(tag.as_found, i, false)) + Reading(tag.as_left, i, false) + "\n";
    }
  }
  return table;
}

}  // namespace host
