/*
 * Renders uploaded tags in two independent forms: an ordered JSON tree, built from small helpers
 * that each return one subtree, and flat CSV rows appended to a single string. In the JSON an
 * absent text or record becomes null, so its key stays present. The CSV has rows only for points,
 * so a tag without any leaves no trace there.
 */
#include "host/results_json.h"

#include "host/result_values.h"
#include "host/status_names.h"

namespace host {

namespace {

using json = nlohmann::ordered_json;

json Text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Doubles go out as the shortest text that reads back as the same double.
json Value(double value) { return IsNoValue(value) ? json(nullptr) : json(value); }
json Code(std::int32_t code) { return IsNoUnit(code) ? json(nullptr) : json(code); }

json Date(const SYSTEMTIME& date) {
  if (IsZeroDate(date)) return nullptr;
  // Seconds and milliseconds are left out; the minute is the finest part written.
  return {{"year", date.wYear}, {"month", date.wMonth}, {"day", date.wDay}, {"hour", date.wHour},
          {"minute", date.wMinute}};
}

json Result(const std::optional<UploadedResult>& result) {
  if (!result) return nullptr;
  // An explicit array, so that a record without points gives [] and not the null of a default json
  // value.
  json points = json::array();
  for (const UploadedPoint& point : result->points) {
    points.push_back({{"input", point.input}, {"output", point.output}});
  }
  // The library makes a braced list an object only when every item is a pair starting with a
  // string. num_points is the record's own count and may differ from the length of points.
  return {
      {"type", "proportional"},
      {"input", {{"lrv", Value(result->input_lrv)}, {"urv", Value(result->input_urv)},
                 {"units", Code(result->input_units)}}},
      {"output", {{"lrv", Value(result->output_lrv)}, {"urv", Value(result->output_urv)},
                  {"units", Code(result->output_units)}}},
      {"relationship", Code(result->relationship)},
      {"num_points", result->num_points},
      {"points", points},
      {"aux_equipment", {{"manufacturer", Text(result->aux_manufacturer)}, {"model", Text(result->aux_model)},
                         {"serial", Text(result->aux_serial)}}},
      {"ambient_temperature", {{"value", Value(result->ambient_temperature)},
                               {"units", Code(result->ambient_units)}}},
      {"test_date", Date(result->test_date)},
  };
}

// A code outside the two cases still yields an object, but its number is lost.
json Comm(std::int32_t type) {
  switch (type) {
    case FCI_COMMTYPE_NONE: return {{"type", "none"}};
    case FCI_COMMTYPE_HART: return {{"type", "hart"}};
    default: return {{"type", nullptr}};
  }
}

// Spreadsheets run a cell that starts with one of these as a formula; texts from the
// instrument are kept as text.
std::string CsvText(const std::optional<std::string>& text) {
  std::string cell = text.value_or("");
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                        cell[0] == '\t' || cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  // The apostrophe is already in place here, so it ends up inside the quotes: =A1,"x" becomes
  // "'=A1,""x""".
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void CsvRecord(std::string& csv, const UploadedTag& tag, const char* record, const UploadedResult& result) {
  // Bounded by the points held, not by num_points, which may be larger. Numbers bypass CsvText, so
  // a negative reading gets no apostrophe.
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    csv += CsvText(tag.tag) + ',' + record + ',' + std::to_string(i) + ',' + FormatNumber(result.points[i].input) +
           ',' + FormatNumber(result.points[i].output) + ',' + CsvText(UnitName(result.input_units)) + ',' +
           CsvText(UnitName(result.output_units)) + "\r\n";
  }
}

}  // namespace

json UploadJson(const std::vector<UploadedTag>& tags) {
  json list = json::array();
  for (const UploadedTag& tag : tags) {
    list.push_back({
        {"status", StatusName(tag.status)},
        {"location", Text(tag.location)},
        {"tag", Text(tag.tag)},
        {"serial", Text(tag.serial)},
        {"technician", Text(tag.technician)},
        {"service_note", Text(tag.service_note)},
        {"temperature_std", tag.temperature_std},
        {"comm", Comm(tag.comm_type)},
        {"as_found", Result(tag.as_found)},
        {"as_left", Result(tag.as_left)},
    });
  }
  // Both pairs of braces matter: with one, the result would be the array ["tags", list].
  return {{"tags", list}};
}

std::string UploadJsonText(const std::vector<UploadedTag>& tags) {
  // Our texts are valid UTF-8 already; replace rather than throw all the same.
  return UploadJson(tags).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string UploadCsv(const std::vector<UploadedTag>& tags) {
  std::string csv = "tag,record,point,input,output,input_units,output_units\r\n";
  for (const UploadedTag& tag : tags) {
    // Point indexes restart at 0 for each record, so a row is identified by tag, record and point
    // together.
    if (tag.as_found) CsvRecord(csv, tag, "as_found", *tag.as_found);
    if (tag.as_left) CsvRecord(csv, tag, "as_left", *tag.as_left);
  }
  return csv;
}

}  // namespace host
