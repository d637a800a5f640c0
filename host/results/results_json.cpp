/*
 * Writes judged tags as JSON and as CSV. Small helpers turn one kind of value into JSON, with null
 * for what is not known, and UploadJson assembles their results into the document. UploadCsv goes
 * over the same tags and has CsvRecord append the rows of each record. Both pair the points of a
 * result with the checks of the same index, so a RecordCheck has to belong to the result it is
 * passed with.
 */
#include "host/results/results_json.h"

#include "host/results/result_values.h"
#include "host/results/status_names.h"

namespace host {

namespace {

using json = nlohmann::ordered_json;

// Null stands for a text not given, so an empty text that was given still goes out as "".
json Text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Doubles go out as the shortest text that reads back as the same double; JSON has no NaN or
// infinity, so a value that is not a finite number is null, as one not given is.
json Value(double value) { return IsReading(value) ? json(value) : json(nullptr); }
// Codes go out as numbers even when they have no name; a reader of the file relies on the number
// and not on the name beside it.
json Code(std::int32_t code) { return IsNoUnit(code) ? json(nullptr) : json(code); }

// A date counts as missing when the whole structure is zero; otherwise its five parts go out as
// numbers, without seconds.
json Date(const SYSTEMTIME& date) {
  if (IsZeroDate(date)) return nullptr;
  return {
      {"year", date.wYear}, {"month", date.wMonth}, {"day", date.wDay}, {"hour", date.wHour}, {"minute", date.wMinute}};
}

// A NaN in here still ends up as null in the file, because the JSON library writes numbers that
// are not finite that way.
json Optional(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }
json Optional(const std::optional<bool>& value) { return value ? json(*value) : json(nullptr); }
json Reason(const std::string& reason) { return reason.empty() ? json(nullptr) : json(reason); }
json VerdictValue(Verdict verdict) { return verdict == Verdict::kNone ? json(nullptr) : json(VerdictName(verdict)); }

// A unit code with its name beside it.
json Range(double lrv, double urv, std::int32_t units) {
  // A braced list of pairs that start with a text becomes a JSON object, and the ordered type
  // keeps the keys in the order written here.
  return {{"lrv", Value(lrv)}, {"urv", Value(urv)}, {"units", Code(units)}, {"unit_name", Text(UnitName(units))}};
}

// Null when the tag has no such record. Otherwise check.points must hold at least as many entries
// as result->points, since the loop indexes both with i and tests the length of the result alone.
json Result(const std::optional<UploadedResult>& result, const RecordCheck& check) {
  if (!result) return nullptr;
  // Made an array at once, so that a record without points gives [] and not null.
  json points = json::array();
  for (std::size_t i = 0; i < result->points.size(); ++i) {
    const UploadedPoint& point = result->points[i];
    const PointCheck& verdict = check.points[i];
    points.push_back({{"input", Value(point.input)},
                      {"output", Value(point.output)},
                      {"expected", Optional(verdict.expected)},
                      {"error_pct_span", Optional(verdict.error_pct_span)},
                      {"within", Optional(verdict.within)},
                      {"verdict", VerdictValue(verdict.verdict)}});
  }
  // The count num_points is written as the result holds it, apart from the length of the points
  // list. The two reasons explain different gaps: one why there are no errors, the other why there
  // is no verdict.
  return {
      {"type", "proportional"},
      {"input", Range(result->input_lrv, result->input_urv, result->input_units)},
      {"output", Range(result->output_lrv, result->output_urv, result->output_units)},
      {"relationship", Code(result->relationship)},
      {"relationship_name", Text(RelationshipName(result->relationship))},
      {"num_points", result->num_points},
      {"points", points},
      {"error_reason", Reason(check.no_error_reason)},
      {"worst_error_pct_span", Optional(check.worst_error)},
      {"verdict", VerdictValue(check.verdict)},
      {"verdict_reason", Reason(check.no_verdict_reason)},
      {"aux_equipment",
       {{"manufacturer", Text(result->aux_manufacturer)},
        {"model", Text(result->aux_model)},
        {"serial", Text(result->aux_serial)}}},
      {"ambient_temperature",
       {{"value", Value(result->ambient_temperature)},
        {"units", Code(result->ambient_units)},
        {"unit_name", Text(UnitName(result->ambient_units))}}},
      {"test_date", Date(result->test_date)},
  };
}

json Limits(const std::optional<CalibrationLimits>& limits) {
  // Null here goes together with limits_reason in the tag, which says why there are none.
  if (!limits) return nullptr;
  return {{"point_tolerance_pct_span", limits->point_tolerance},
          {"adjustment_limit_pct_span", limits->adjustment_limit},
          {"max_error_pct_span", limits->max_error}};
}

// The acceptance limit is written beside the rule and the uncertainty because it can be empty on
// its own account; it comes from the check and is not computed here.
json Rule(const TagCheck& check) {
  return {{"rule", DecisionRuleKey(check.rule.kind)},
          {"uncertainty_pct_span", Optional(check.rule.uncertainty)},
          {"acceptance_limit_pct_span", Optional(check.acceptance_limit)}};
}

// The reference standards as the register had them; null when no register was consulted.
json Standards(const std::optional<std::vector<StandardUsed>>& standards) {
  if (!standards) return nullptr;
  // An empty list and null differ: [] says a register was consulted and no standard was listed.
  json list = json::array();
  for (const StandardUsed& standard : *standards) {
    // Stays null for a standard the register does not hold; the standard itself is still listed,
    // with its warnings.
    json entry = nullptr;
    if (standard.entry) {
      const StandardEntry& e = *standard.entry;
      entry = {{"kind", e.kind},
               {"calibrated", e.calibrated},
               {"due", e.due},
               {"certificate", e.certificate},
               {"uncertainty", e.uncertainty.empty() ? json(nullptr) : json(e.uncertainty)}};
    }
    list.push_back({{"role", standard.role},
                    {"description", standard.description},
                    {"serial", standard.serial.empty() ? json(nullptr) : json(standard.serial)},
                    {"register", entry},
                    {"warnings", standard.warnings}});
  }
  return list;
}

json Method(const std::optional<MethodUsed>& method) {
  if (!method) return nullptr;
  return {{"source", method->source},
          {"downloaded_at", Text(method->downloaded_at)},
          {"definition_sha256", Text(method->definition_sha256)},
          {"tags_file", Text(method->tags_file)}};
}

// Another communication type does not fail the export; its "type" is null.
json Comm(std::int32_t type) {
  switch (type) {
    case FCI_COMMTYPE_NONE: return {{"type", "none"}};
    case FCI_COMMTYPE_HART: return {{"type", "hart"}};
    default: return {{"type", nullptr}};
  }
}

// A reading the instrument did not give, or one that is not a finite number, is an empty cell.
std::string Reading(double value) { return IsReading(value) ? FormatNumber(value) : std::string(); }

std::string CsvNumber(const std::optional<double>& value) { return value ? FormatNumber(*value) : ""; }

// Appends one row per test point to csv, so a record without points adds nothing. The order of the
// cells has to match the header line in UploadCsv.
void CsvRecord(std::string& csv, const CheckedTag& checked, const char* record, const UploadedResult& result,
               const RecordCheck& check) {
  const UploadedTag& tag = checked.tag;
  const TagCheck& tag_check = checked.check;
  const std::string limit = tag_check.limits ? FormatNumber(tag_check.limits->max_error) : "";
  // What holds for the whole tag, at the end of each of its rows.
  const std::string adjustment = !tag_check.adjustment_needed ? "" : *tag_check.adjustment_needed ? "true" : "false";
  // Starts with a comma because it is joined directly to the output unit, the last cell of the
  // point itself.
  const std::string tag_columns = ',' + VerdictName(tag_check.verdict) + ',' + adjustment + ',' +
                                  DecisionRuleKey(tag_check.rule.kind) + ',' + CsvNumber(tag_check.rule.uncertainty);
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    const PointCheck& point = check.points[i];
    // Texts and unit names pass through CsvText, but numbers do not: a reading of -0.5 would
    // otherwise get an apostrophe in front and no longer be a number to a spreadsheet.
    csv += CsvText(tag.tag) + ',' + CsvText(tag.serial) + ',' + CsvText(tag.technician) + ',' +
           CsvText(DateText(result.test_date)) + ',' + record + ',' + std::to_string(i) + ',' +
           Reading(result.points[i].input) + ',' + CsvNumber(point.expected) + ',' + Reading(result.points[i].output) +
           ',' + CsvNumber(point.error_pct_span) + ',' + limit + ',' + VerdictName(point.verdict) + ',' +
           CsvText(UnitName(result.input_units)) + ',' + CsvText(UnitName(result.output_units)) + tag_columns + "\r\n";
  }
}

}  // namespace

std::string CsvText(const std::optional<std::string>& text) {
  std::string cell = text.value_or("");
  if (!cell.empty() &&
      (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' || cell[0] == '\r')) {
    // The apostrophe goes in before the test for quoting, so it ends up inside the quotes: =A1,"x"
    // becomes '=A1,"x" and then "'=A1,""x""".
    cell.insert(cell.begin(), '\'');
  }
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    // A quotation mark inside a quoted cell is written twice, which is how CSV tells it from the
    // closing one.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Values of the tag and verdicts of its check are merged into one object per tag. A new key must
// be one that existing readers can ignore, or kResultsSchema has to change.
json UploadJson(const ResultsDocument& document) {
  json list = json::array();
  for (const CheckedTag& checked : document.tags) {
    const UploadedTag& tag = checked.tag;
    const TagCheck& check = checked.check;
    list.push_back({
        {"status", StatusName(tag.status)},
        {"location", Text(tag.location)},
        {"tag", Text(tag.tag)},
        {"serial", Text(tag.serial)},
        {"recorded_serial", Text(checked.recorded_serial)},
        {"technician", Text(tag.technician)},
        {"service_note", Text(tag.service_note)},
        {"device",
         {{"make", Text(checked.device.make)},
          {"model", Text(checked.device.model)},
          {"range", Text(checked.device.range)}}},
        {"method", Method(checked.method)},
        {"standards", Standards(checked.standards)},
        {"temperature_std", tag.temperature_std},
        {"comm", Comm(tag.comm_type)},
        {"limits", Limits(check.limits)},
        {"limits_reason", Reason(check.no_limits_reason)},
        {"decision_rule", Rule(check)},
        {"verdict", VerdictValue(check.verdict)},
        {"verdict_reason", Reason(check.no_verdict_reason)},
        {"adjustment_needed", Optional(check.adjustment_needed)},
        {"as_found", Result(tag.as_found, check.as_found)},
        {"as_left", Result(tag.as_left, check.as_left)},
    });
  }
  const CalibratorIdentity& calibrator = document.calibrator;
  // An empty upload time means not known and becomes null, as the optional texts do.
  return {{"schema", kResultsSchema},
          {"uploaded_at", document.uploaded_at.empty() ? json(nullptr) : json(document.uploaded_at)},
          {"calibrator",
           {{"manufacturer", Text(calibrator.manufacturer)},
            {"model", Text(calibrator.model)},
            {"serial", Text(calibrator.serial)},
            {"firmware", Text(calibrator.firmware)}}},
          {"software", {{"fci", Text(document.software.fci)}, {"driver", Text(document.software.driver)}}},
          {"tags", list}};
}

std::string UploadJsonText(const ResultsDocument& document) {
  // Our texts are valid UTF-8 already; replace rather than throw all the same.
  return UploadJson(document).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The header names 18 columns: 14 that CsvRecord fills per point and 4 that repeat the values of
// the tag. A column added here needs its cell at the same place there.
std::string UploadCsv(const std::vector<CheckedTag>& tags) {
  std::string csv =
      "tag,serial,technician,date,record,point,input,expected,output,error_pct_span,limit_pct_span,verdict,"
      "input_units,output_units,tag_verdict,adjustment_needed,decision_rule,uncertainty_pct_span\r\n";
  for (const CheckedTag& tag : tags) {
    // As-found rows come before as-left rows, and the point index starts from 0 again in each
    // record.
    if (tag.tag.as_found) CsvRecord(csv, tag, "as_found", *tag.tag.as_found, tag.check.as_found);
    if (tag.tag.as_left) CsvRecord(csv, tag, "as_left", *tag.tag.as_left, tag.check.as_left);
  }
  return csv;
}

}  // namespace host
