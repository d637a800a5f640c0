/*
 * Turns calibrations, devices and due entries into JSON and CSV, and an error value into text for
 * a person. Small overloads map each kind of absent value to JSON null, so the object builders can
 * list their keys without branching and a missing value still shows its key. The ordered JSON type
 * keeps keys in the order written here. The CSV side flattens each calibration into one line per
 * measured point, repeating the calibration's own fields on every line.
 */
#include "host/records/records_json.h"

#include "host/results/result_values.h"
#include "host/results/results_json.h"

namespace host {
namespace {

using json = nlohmann::ordered_json;

// An optional text that is present but empty stays "" here, whereas the overload for plain strings
// turns empty into null, because such a string has no other way to say that nothing was recorded.
json Text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
json Text(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }
json Number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }
json Number(const std::optional<std::int64_t>& value) { return value ? json(*value) : json(nullptr); }
json Flag(const std::optional<bool>& value) { return value ? json(*value) : json(nullptr); }

json ResultJson(const RecordedResult& result, bool points) {
  json out = {
      {"test_time", result.test_time},
      {"input",
       {{"lrv", Number(result.input_lrv)}, {"urv", Number(result.input_urv)}, {"units", Number(result.input_units)}}},
      {"output",
       {{"lrv", Number(result.output_lrv)},
        {"urv", Number(result.output_urv)},
        {"units", Number(result.output_units)}}},
      {"relationship", Number(result.relationship)},
      {"ambient_temperature", {{"value", Number(result.ambient_temperature)}, {"units", Number(result.ambient_units)}}},
      {"aux_equipment",
       {{"manufacturer", Text(result.aux_manufacturer)},
        {"model", Text(result.aux_model)},
        {"serial", Text(result.aux_serial)}}},
      {"worst_error_pct_span", Number(result.worst_error)},
      {"verdict", Text(result.verdict)},
      {"verdict_reason", Text(result.verdict_reason)},
  };
  // Without points the key is left out altogether; with points it is an array, which is empty when
  // the result has none.
  if (points) {
    json list = json::array();
    for (const RecordedPoint& point : result.points) {
      list.push_back({{"input", Number(point.input)},
                      {"expected", Number(point.expected)},
                      {"measured", Number(point.measured)},
                      {"error_pct_span", Number(point.error_pct_span)},
                      {"within", Flag(point.within)}});
    }
    out["points"] = list;
  }
  return out;
}

std::string CsvNumber(const std::optional<double>& value) { return value ? FormatNumber(*value) : ""; }

// Appends one line per point, so a result without points adds nothing to the CSV. The field order
// must match the header line in CalibrationsCsv, since nothing else ties the two together.
void CsvRecord(std::string& csv, const StoredCalibration& stored, const char* record, const RecordedResult& result) {
  const RecordedCalibration& c = stored.calibration;
  // The limit belongs to the whole calibration, so it is formatted once and repeated on each line;
  // without limits the field is empty.
  const std::string limit = c.limits ? FormatNumber(c.limits->max_error) : "";
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    const RecordedPoint& point = result.points[i];
    // The within field has three states: empty when the point was not judged, else true or false.
    // The verdict is that of the calibration, not of the single as-found or as-left result.
    csv += CsvText(c.tag) + ',' + CsvText(c.serial) + ',' + CsvText(c.device_serial) + ',' + CsvText(c.technician) +
           ',' + result.test_time + ',' + record + ',' + std::to_string(i) + ',' + CsvNumber(point.input) + ',' +
           CsvNumber(point.expected) + ',' + CsvNumber(point.measured) + ',' + CsvNumber(point.error_pct_span) + ',' +
           (!point.within   ? ""
            : *point.within ? "true"
                            : "false") +
           ',' + limit + ',' + LimitsSourceName(c.limits_source) + ',' + c.verdict + ',' +
           CsvText(stored.calibrator.serial) + ',' + stored.uploaded_at + "\r\n";
  }
}

}  // namespace

// Returns null as a whole when there are no limits, instead of an object with three null members.
json LimitsJson(const std::optional<CalibrationLimits>& limits) {
  if (!limits) return nullptr;
  return {{"point_tolerance_pct_span", limits->point_tolerance},
          {"adjustment_limit_pct_span", limits->adjustment_limit},
          {"max_error_pct_span", limits->max_error}};
}

json DeviceJson(const DeviceRecord& device) {
  return {
      {"tag", device.tag},         {"serial", Text(device.serial)}, {"location", Text(device.location)},
      {"make", Text(device.make)}, {"model", Text(device.model)},   {"interval_days", Number(device.interval_days)}};
}

// The days overdue count from the due date, so without one the number means nothing and null is
// written in its place. interval_days is the interval in force, and default_interval tells whether
// it was the fallback.
json DueJson(const DueDevice& device) {
  return {{"tag", device.tag},
          {"location", Text(device.location)},
          {"interval_days", device.interval_days},
          {"default_interval", device.default_interval},
          {"last_pass", Text(device.last_pass)},
          {"due_date", Text(device.due_date)},
          {"days_overdue", device.due_date ? json(device.days_overdue) : json(nullptr)}};
}

// The as-found record is written for every calibration, while as_left is null when there was none.
// A source of kNone has an empty name, which Text turns into null.
json CalibrationJson(const StoredCalibration& stored, bool points) {
  const RecordedCalibration& c = stored.calibration;
  return {
      {"tag", c.tag},
      {"serial", Text(c.serial)},
      {"device_serial", Text(c.device_serial)},
      {"technician", Text(c.technician)},
      {"service_note", Text(c.service_note)},
      {"uploaded_at", stored.uploaded_at},
      {"calibrator",
       {{"manufacturer", Text(stored.calibrator.manufacturer)},
        {"model", Text(stored.calibrator.model)},
        {"serial", Text(stored.calibrator.serial)},
        {"firmware", Text(stored.calibrator.firmware)}}},
      {"verdict", Text(c.verdict)},
      {"verdict_reason", Text(c.verdict_reason)},
      {"limits", LimitsJson(c.limits)},
      {"limits_reason", Text(c.limits_reason)},
      {"limits_source", Text(LimitsSourceName(c.limits_source))},
      {"procedure_downloaded_at", Text(stored.procedure_downloaded_at)},
      {"tags_file", Text(c.tags_file)},
      {"tags_file_limits", LimitsJson(c.tags_file_limits)},
      {"certificate", Text(stored.certificate)},
      {"certificate_number", Text(stored.certificate_number)},
      {"as_found", ResultJson(c.as_found, points)},
      {"as_left", c.as_left ? ResultJson(*c.as_left, points) : json(nullptr)},
  };
}

std::string CalibrationsCsv(const std::vector<StoredCalibration>& calibrations) {
  std::string csv =
      "tag,serial,device_serial,technician,test_time,record,point,input,expected,measured,error_pct_span,within,"
      "limit_pct_span,limits_source,verdict,calibrator_serial,uploaded_at\r\n";
  for (const StoredCalibration& stored : calibrations) {
    // As-found lines come before the as-left lines of the same calibration, and the point index
    // starts again at 0 for each.
    CsvRecord(csv, stored, "as_found", stored.calibration.as_found);
    if (stored.calibration.as_left) CsvRecord(csv, stored, "as_left", *stored.calibration.as_left);
  }
  return csv;
}

std::string PercentForPeople(const std::optional<double>& value) {
  if (!value) return "-";
  const std::string text = FormatFixed(*value, 3);
  // Adds a plus sign to values from zero up; negative ones bring their own minus. Negative zero
  // also passes the >= 0 test, so the first character is checked to keep a text such as "-0.000"
  // from becoming "+-0.000".
  return (*value >= 0 && text[0] != '-' ? "+" : "") + text + " %";
}

}  // namespace host
