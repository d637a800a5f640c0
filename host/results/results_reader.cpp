/*
 * Reads a results file back into a ResultsDocument. The text is parsed, its schema number is
 * checked, and then nested Fields objects walk the JSON, sharing one problem string that keeps the
 * first thing found wrong. Helpers that meet a problem return a stand-by value and carry on, so
 * the decision to refuse the file falls at the end of ParseResultsJson. Stored verdicts and errors
 * are not read: CheckUploadedTag works them out again from the points, limits and rule. The
 * caller's document changes only on success.
 */
#include "host/results/results_reader.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "host/results/result_values.h"
#include "host/results/results_json.h"
#include "host/results/status_names.h"
#include "platform/bounded_file.h"

namespace host {

namespace {

using json = nlohmann::json;

// The value IsNoValue recognises, so a field missing from the file looks like one the driver did
// not give.
constexpr double kNoValue = std::numeric_limits<double>::min();
// The files this reader takes stay far below this; a bigger one is not ours.
constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

// Reads fields of one JSON object; the first problem is kept, with the field's path.
class Fields {
 public:
  // Holds references to the object and to the problem text, so both must outlive it. The path is a
  // prefix put directly before a key, which is why nested ones end in a dot.
  Fields(const json& object, std::string path, std::string& problem)
      : object_(object), path_(std::move(path)), problem_(problem) {}

  // Later problems are dropped, since they often follow from the first. With the path
  // "tags[2].as_found.input." and the key "lrv" the text is "tags[2].as_found.input.lrv: not a
  // number".
  bool Fail(const std::string& key, const std::string& what) {
    if (problem_.empty()) problem_ = path_ + key + ": " + what;
    return false;
  }
  // Treats null and an absent key alike, as the writer puts null for what is not known. The
  // pointer refers into the parsed document and holds as long as that does.
  const json* Find(const std::string& key) {
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }
  // Empty both for a missing text and for a value of another kind; the second also records a
  // problem, which is what tells them apart.
  std::optional<std::string> Text(const std::string& key) {
    const json* value = Find(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
      Fail(key, "not a text");
      return std::nullopt;
    }
    return value->get<std::string>();
  }
  // A number, or `missing` for null or an absent key.
  double Number(const std::string& key, double missing) {
    const json* value = Find(key);
    if (value == nullptr) return missing;
    if (!value->is_number()) {
      Fail(key, "not a number");
      return missing;
    }
    return value->get<double>();
  }
  std::int32_t Integer(const std::string& key, std::int32_t missing) {
    const json* value = Find(key);
    if (value == nullptr) return missing;
    // The kind is tested first because get would throw on a text. A number written as 3.0 is a
    // floating-point value to the parser and is refused, and 3000000000 lies above the 32-bit
    // maximum of 2147483647.
    if (!value->is_number_integer() || value->get<long long>() < std::numeric_limits<std::int32_t>::min() ||
        value->get<long long>() > std::numeric_limits<std::int32_t>::max()) {
      Fail(key, "not a whole number");
      return missing;
    }
    return static_cast<std::int32_t>(value->get<long long>());
  }
  // A nested object, or null when absent; a value of another kind is a problem.
  const json* Object(const std::string& key) {
    const json* value = Find(key);
    if (value != nullptr && !value->is_object()) {
      Fail(key, "not an object");
      return nullptr;
    }
    return value;
  }
  // The path and the problem text are handed on to the Fields of a nested object, so that its
  // messages carry the full path and land in the same place.
  const std::string& path() const { return path_; }
  std::string& problem() { return problem_; }

 private:
  const json& object_;
  std::string path_;
  std::string& problem_;
};

void ReadRange(Fields& parent, const std::string& key, double& lrv, double& urv, std::int32_t& units) {
  // The markers are set before anything is looked up, so a missing range leaves the caller with
  // "not given" in all three and not with stale values.
  lrv = urv = kNoValue;
  units = kNoUnit;
  const json* object = parent.Object(key);
  if (object == nullptr) return;
  Fields range(*object, parent.path() + key + ".", parent.problem());
  lrv = range.Number("lrv", kNoValue);
  urv = range.Number("urv", kNoValue);
  units = range.Integer("units", kNoUnit);
}

SYSTEMTIME ReadDate(Fields& parent) {
  // All zero is the form IsZeroDate takes for a date never read, so a missing test_date stays one.
  SYSTEMTIME date{};
  const json* object = parent.Object("test_date");
  if (object == nullptr) return date;
  Fields fields(*object, parent.path() + "test_date.", parent.problem());
  // The parts of SYSTEMTIME are 16-bit words: without the check 65537 would be cut down to 1. A
  // missing part reads as 0.
  const auto word = [&fields](const char* key) {
    const std::int32_t value = fields.Integer(key, 0);
    if (value < 0 || value > 0xFFFF) {
      fields.Fail(key, "out of range");
      return WORD{0};
    }
    return static_cast<WORD>(value);
  };
  date.wYear = word("year");
  date.wMonth = word("month");
  date.wDay = word("day");
  date.wHour = word("hour");
  date.wMinute = word("minute");
  return date;
}

// A point's input or output: a number, or null for a reading that was not a finite number (the
// upload writes NaN and infinities as null, which JSON has in their place); not a number for
// no reading. Empty when the key is absent or holds something else.
std::optional<double> PointValue(const json& point, const char* key) {
  const auto it = point.find(key);
  if (it == point.end()) return std::nullopt;
  // NaN and not the marker: the point was there, but without a usable number. IsReading turns down
  // both, so it goes out as null again.
  if (it->is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (!it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Empty when the tag has no such record, which is no problem. Otherwise a result is returned even
// if some of its fields were wrong; the recorded problem then keeps it from reaching the caller.
std::optional<UploadedResult> ReadResult(Fields& tag, const std::string& key) {
  const json* object = tag.Object(key);
  if (object == nullptr) return std::nullopt;
  Fields fields(*object, tag.path() + key + ".", tag.problem());
  UploadedResult result;
  ReadRange(fields, "input", result.input_lrv, result.input_urv, result.input_units);
  ReadRange(fields, "output", result.output_lrv, result.output_urv, result.output_units);
  result.relationship = fields.Integer("relationship", kNoUnit);
  const json* points = fields.Find("points");
  if (points != nullptr && !points->is_array()) fields.Fail("points", "not a list");
  if (points != nullptr && points->is_array()) {
    // Too many points are a problem, and the loop below stops at the maximum all the same, so the
    // result does not grow beyond it.
    if (points->size() > static_cast<std::size_t>(kFciMaxTestPoints)) fields.Fail("points", "more than 21 points");
    for (std::size_t i = 0; i < points->size() && i < static_cast<std::size_t>(kFciMaxTestPoints); ++i) {
      const json& point = (*points)[i];
      const std::string path = fields.path() + "points[" + std::to_string(i) + "].";
      if (!point.is_object()) {
        fields.Fail("points[" + std::to_string(i) + "]", "not an object");
        break;
      }
      // Exists to give a message the path of this point, such as "as_left.points[3].input".
      Fields reading(point, path, fields.problem());
      const std::optional<double> input = PointValue(point, "input");
      const std::optional<double> output = PointValue(point, "output");
      // A key that is absent differs from null here: null is a reading that failed, absence means
      // the point is malformed. The message is placed at input whichever of the two is lacking,
      // and its text names both.
      if (!input || !output) {
        reading.Fail("input", "a point needs the numbers input and output (null where there was no reading)");
        break;
      }
      result.points.push_back({*input, *output});
    }
  }
  // A file without num_points gets the number of points just read, so this has to come after the
  // loop.
  result.num_points = fields.Integer("num_points", static_cast<std::int32_t>(result.points.size()));
  if (const json* aux = fields.Object("aux_equipment")) {
    Fields equipment(*aux, fields.path() + "aux_equipment.", fields.problem());
    result.aux_manufacturer = equipment.Text("manufacturer");
    result.aux_model = equipment.Text("model");
    result.aux_serial = equipment.Text("serial");
  }
  // Set beforehand for a file without ambient_temperature; the block below replaces them when the
  // object is there.
  result.ambient_temperature = kNoValue;
  result.ambient_units = kNoUnit;
  if (const json* ambient = fields.Object("ambient_temperature")) {
    Fields temperature(*ambient, fields.path() + "ambient_temperature.", fields.problem());
    result.ambient_temperature = temperature.Number("value", kNoValue);
    result.ambient_units = temperature.Integer("units", kNoUnit);
  }
  result.test_date = ReadDate(fields);
  return result;
}

// Inverts StatusName by comparing the name with that of each value from 0 to FCI_END. A missing or
// unfamiliar name becomes FCI_FAILED and is not a problem, so the rest of the tag can still be
// read.
tagFCISTATUS StatusFromName(const std::optional<std::string>& name) {
  if (!name) return FCI_FAILED;
  for (int value = 0; value <= FCI_END; ++value) {
    if (*name == StatusName(static_cast<tagFCISTATUS>(value))) return static_cast<tagFCISTATUS>(value);
  }
  return FCI_FAILED;
}

// Gives the limits in the form a lookup in the limit book has, so CheckUploadedTag handles both
// sources alike. Without limits the reason is filled in, from the file where it states one.
LimitsLookup ReadLimits(Fields& tag) {
  const json* object = tag.Object("limits");
  if (object == nullptr) {
    return {std::nullopt, tag.Text("limits_reason").value_or("the results file records no limits")};
  }
  Fields fields(*object, tag.path() + "limits.", tag.problem());
  CalibrationLimits limits;
  // NaN marks a limit that is missing, and the test below then turns it down together with the
  // negative ones.
  const double none = std::numeric_limits<double>::quiet_NaN();
  limits.point_tolerance = fields.Number("point_tolerance_pct_span", none);
  limits.adjustment_limit = fields.Number("adjustment_limit_pct_span", none);
  limits.max_error = fields.Number("max_error_pct_span", none);
  for (double value : {limits.point_tolerance, limits.adjustment_limit, limits.max_error}) {
    // Written as a negation because comparisons with NaN are false: 0 and 0.5 pass, while -0.1 and
    // a missing limit do not. One bad limit discards the three of them.
    if (!(value >= 0)) {
      fields.Fail("max_error_pct_span", "the three limits must be numbers of 0 or more");
      return {std::nullopt, "the results file records unusable limits"};
    }
  }
  return {limits, ""};
}

// The rule the tag was judged by; simple acceptance without an uncertainty when the file does
// not say (files written before there was a choice).
DecisionRule ReadDecisionRule(Fields& tag) {
  DecisionRule rule;
  const json* object = tag.Object("decision_rule");
  if (object == nullptr) return rule;
  Fields fields(*object, tag.path() + "decision_rule.", tag.problem());
  const std::optional<std::string> key = fields.Text("rule");
  if (key) {
    const auto kind = DecisionRuleOfKey(*key);
    // An unfamiliar rule is a problem and not quietly taken as simple acceptance; the fallback on
    // the next line just gives the variable a value until the file is refused.
    if (!kind) fields.Fail("rule", "neither \"simple\" nor \"guarded\"");
    rule.kind = kind.value_or(DecisionRule::Kind::kSimpleAcceptance);
  }
  // Asked for separately because an absent uncertainty must stay empty: 0 would say that it was
  // evaluated and found to be zero.
  if (fields.Find("uncertainty_pct_span") != nullptr) {
    const double uncertainty = fields.Number("uncertainty_pct_span", 0);
    if (!(uncertainty >= 0)) fields.Fail("uncertainty_pct_span", "not a number of 0 or more");
    rule.uncertainty = uncertainty;
  }
  return rule;
}

std::optional<MethodUsed> ReadMethod(Fields& tag) {
  const json* object = tag.Object("method");
  if (object == nullptr) return std::nullopt;
  Fields fields(*object, tag.path() + "method.", tag.problem());
  MethodUsed method;
  // A missing source becomes an empty text, which the next test refuses, so a method has to name
  // its source. The other three may be absent, as they depend on which source it was.
  method.source = fields.Text("source").value_or("");
  if (method.source != "download" && method.source != "tags file")
    fields.Fail("source", "neither \"download\" nor \"tags file\"");
  method.downloaded_at = fields.Text("downloaded_at");
  method.definition_sha256 = fields.Text("definition_sha256");
  method.tags_file = fields.Text("tags_file");
  return method;
}

// The reference standards as the register had them at the upload; empty when it was not
// consulted.
std::optional<std::vector<StandardUsed>> ReadStandards(Fields& tag) {
  const json* list = tag.Find("standards");
  // Null means no register was consulted, whereas [] passes on and returns a list without entries.
  if (list == nullptr) return std::nullopt;
  if (!list->is_array()) {
    tag.Fail("standards", "not a list");
    return std::nullopt;
  }
  std::vector<StandardUsed> standards;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string key = "standards[" + std::to_string(i) + "]";
    if (!(*list)[i].is_object()) {
      tag.Fail(key, "not an object");
      return std::nullopt;
    }
    Fields fields((*list)[i], tag.path() + key + ".", tag.problem());
    StandardUsed standard;
    standard.role = fields.Text("role").value_or("");
    standard.description = fields.Text("description").value_or("");
    standard.serial = fields.Text("serial").value_or("");
    // Without a register entry the optional stays empty, which marks a standard the register does
    // not hold. Within an entry, missing texts become empty ones.
    if (const json* entry = fields.Object("register")) {
      Fields e(*entry, fields.path() + "register.", tag.problem());
      standard.entry =
          StandardEntry{e.Text("kind").value_or(""), e.Text("calibrated").value_or(""), e.Text("due").value_or(""),
                        e.Text("certificate").value_or(""), e.Text("uncertainty").value_or("")};
    }
    if (const json* warnings = fields.Find("warnings")) {
      for (std::size_t w = 0; warnings->is_array() && w < warnings->size(); ++w) {
        // Entries that are not texts are passed over without a problem, as is a value of warnings
        // that is not a list.
        if ((*warnings)[w].is_string()) standard.warnings.push_back((*warnings)[w].get<std::string>());
      }
    }
    standards.push_back(std::move(standard));
  }
  return standards;
}

// Whether the upload delivered every result the instrument listed, as the file says; empty when
// it does not say. A file that says "complete": false without naming a problem still counts as
// incomplete, and one that names problems as incomplete whatever "complete" says.
std::optional<UploadAccount> ReadUploadAccount(Fields& top) {
  // The key "complete" decides whether there is an account at all; without it the other counts are
  // not looked at.
  const json* complete = top.Find("complete");
  if (complete == nullptr) return std::nullopt;
  if (!complete->is_boolean()) {
    top.Fail("complete", "not true or false");
    return std::nullopt;
  }
  UploadAccount account;
  // A count that is absent stays empty, meaning not counted, and is kept apart from a listed count
  // of 0.
  if (top.Find("results_listed") != nullptr) {
    const std::int32_t listed = top.Integer("results_listed", 0);
    if (listed < 0) top.Fail("results_listed", "not a count");
    account.listed = listed;
  }
  // The default of -1 lets a missing count fail the same test as a negative one, so the count is
  // required once "complete" is there.
  const std::int32_t whole = top.Integer("results_whole", -1);
  if (whole < 0) top.Fail("results_whole", "missing or not a count");
  // A negative number must not reach the conversion, since -1 would become the largest
  // std::size_t.
  account.whole = whole < 0 ? 0 : static_cast<std::size_t>(whole);
  if (const json* problems = top.Find("problems")) {
    if (!problems->is_array()) top.Fail("problems", "not a list");
    for (std::size_t i = 0; problems->is_array() && i < problems->size(); ++i) {
      if (!(*problems)[i].is_string()) {
        top.Fail("problems[" + std::to_string(i) + "]", "not a text");
        break;
      }
      account.problems.push_back((*problems)[i].get<std::string>());
    }
  }
  // UploadAccount::complete() looks at nothing but whether problems is empty, so a bare
  // "complete": false needs a text here or it would read as complete.
  if (!complete->get<bool>() && account.problems.empty()) {
    account.problems.push_back("the results file says the upload was incomplete");
  }
  return account;
}

}  // namespace

// On false, error holds the file name and one problem, and document is as it was before the call.
bool ParseResultsJson(std::string_view text, const std::string& file_name, ResultsDocument& document,
                      std::string& error) {
  // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
  const json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    error = file_name + ": not valid JSON";
    return false;
  }
  if (!root.is_object()) {
    error = file_name + ": not a results file (expected an object with \"schema\" and \"tags\")";
    return false;
  }
  std::string problem;
  Fields top(root, "", problem);
  // The schema is settled before other fields are read, so a file of another layout is refused for
  // its number and not for some field that changed its form.
  const auto schema = root.find("schema");
  if (schema == root.end() || !schema->is_number_integer()) {
    error = file_name + ": no \"schema\" number: not a results file of this fci";
    return false;
  }
  if (schema->get<long long>() != kResultsSchema) {
    error = file_name + ": results schema " + std::to_string(schema->get<long long>()) + ", this fci reads schema " +
            std::to_string(kResultsSchema);
    return false;
  }
  // Filled apart from the caller's document and moved over at the end, so a failure halfway leaves
  // no partial result behind.
  ResultsDocument read;
  read.uploaded_at = top.Text("uploaded_at").value_or("");
  if (const json* calibrator = top.Object("calibrator")) {
    Fields fields(*calibrator, "calibrator.", problem);
    read.calibrator = {fields.Text("manufacturer"), fields.Text("model"), fields.Text("serial"),
                       fields.Text("firmware")};
  }
  if (const json* software = top.Object("software")) {
    Fields fields(*software, "software.", problem);
    read.software = {fields.Text("fci"), fields.Text("driver")};
  }
  read.upload = ReadUploadAccount(top);
  const json* tags = top.Find("tags");
  if (tags == nullptr || !tags->is_array()) {
    top.Fail("tags", "missing or not a list");
  } else {
    // Stops at the first problem, including one found above in the calibrator, the software or the
    // upload account, because the file is refused by then.
    for (std::size_t i = 0; i < tags->size() && problem.empty(); ++i) {
      const json& entry = (*tags)[i];
      const std::string path = "tags[" + std::to_string(i) + "]";
      if (!entry.is_object()) {
        top.Fail(path, "not an object");
        break;
      }
      Fields fields(entry, path + ".", problem);
      UploadedTag tag;
      tag.status = StatusFromName(fields.Text("status"));
      tag.location = fields.Text("location");
      tag.tag = fields.Text("tag");
      tag.serial = fields.Text("serial");
      tag.technician = fields.Text("technician");
      tag.service_note = fields.Text("service_note");
      tag.temperature_std = fields.Integer("temperature_std", 0);
      tag.as_found = ReadResult(fields, "as_found");
      tag.as_left = ReadResult(fields, "as_left");
      // Limits and rule are needed for the verdicts and so are read before the tag is judged.
      const LimitsLookup limits = ReadLimits(fields);
      const DecisionRule rule = ReadDecisionRule(fields);
      const std::optional<std::string> recorded_serial = fields.Text("recorded_serial");
      // Judges the tag anew with the limits and rule recorded in the file, not with those of a
      // current limit book. The tag is moved away here, so what follows is attached to the new
      // last element.
      read.tags.push_back(CheckUploadedTag(std::move(tag), limits, rule));
      read.tags.back().recorded_serial = recorded_serial;
      if (const json* device = fields.Object("device")) {
        Fields description(*device, fields.path() + "device.", problem);
        read.tags.back().device = {description.Text("make"), description.Text("model"), description.Text("range")};
      }
      read.tags.back().method = ReadMethod(fields);
      read.tags.back().standards = ReadStandards(fields);
    }
  }
  // The one place where a problem recorded by a helper turns into a refusal; code added above may
  // record one and go on, but must not return the document itself.
  if (!problem.empty()) {
    error = file_name + ": " + problem;
    return false;
  }
  document = std::move(read);
  return true;
}

// Reads the file up to the size limit and parses it, with the path as the name in messages. A file
// that cannot be read or is too large fails before any parsing.
bool ReadResultsFile(const std::string& path, ResultsDocument& document, std::string& error) {
  std::string text;
  const platform::FileRead read = platform::ReadBoundedFile(path, kMaxFileBytes, text);
  if (read != platform::FileRead::Read) {
    error = platform::FileReadProblem(read, path, "larger than a results file can be");
    return false;
  }
  return ParseResultsJson(text, path, document, error);
}

}  // namespace host
