/*
 * Reads a stored procedure text into a Procedure, or gives back a fault and a reason at the first
 * thing that does not fit. ParseProcedure strips the quotes, splits the body at CR, finds each
 * line's key in kKeys and reads its values. Checks that need the whole text come after the loop:
 * required lines, the number of points, and last the name, so BadName means that the other checks
 * passed. Keys without a branch of their own, such as MP or TM, are recognized but their values
 * are not looked at.
 */
#include "sim/procedure.h"

#include <charconv>
#include <cmath>
#include <map>

#include "sim/memory_store.h"
#include "sim/units.h"

namespace sim {
namespace {

constexpr std::size_t kMaxProcedureName = 18;  // 20 characters of FILENAME minus ".1"
constexpr std::size_t kMaxTestPoints = 21;

// The keys a procedure line may begin with, each with the separator that follows it.
// A key written with an empty separator stands alone on its line.
struct KeySpec {
  std::string_view key;
  char separator;
  bool repeatable;
};
constexpr KeySpec kKeys[] = {
    {"NM", ':', false}, {"T", ':', false},  {"IL", ':', false}, {"IH", ':', false}, {"OL", ':', false},
    {"OH", ':', false}, {"NP", ':', false}, {"MP", ':', false}, {"TO", ':', false}, {"IC", '=', false},
    {"OC", '=', false}, {"OU", '=', false}, {"IU", '=', false}, {"UV", '=', false}, {"TA", '=', false},
    {"TF", 0, false},   {"TN", '=', true},  {"TM", '=', true},  {"TP", '=', true},
};
// TP is not listed, since a procedure with NP:0 has no points; the count is compared after the
// loop instead.
constexpr std::string_view kRequired[] = {"NM", "IL", "IH", "OL", "OH", "NP", "TA"};

ParsedProcedure Refuse(ProcedureFault fault, std::string reason) {
  ParsedProcedure parsed;
  parsed.fault = fault;
  parsed.reason = std::move(reason);
  return parsed;
}

// Gives one piece more than there are separators, empty ones included: "a,,b" makes three. The
// pieces are views into `text` and last only as long as it does.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

// "4.0 mA": a number, one space, a unit label the instrument knows.
bool ParseRangeValue(std::string_view text, double& value, std::string& label) {
  // The first space divides number from unit because a label may hold a space itself: "20.0 inH2O
  // 4C" gives 20.0 and "inH2O 4C".
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  const auto number = ParseNumber(text.substr(0, space));
  const std::string_view unit = text.substr(space + 1);
  if (!number || !FindUnitLabel(unit)) return false;
  value = *number;
  label = std::string(unit);
  return true;
}

// `values` must have room for `count` numbers. A bad piece can leave the earlier ones written;
// ParseProcedure then drops the whole procedure.
bool ParseNumberList(std::string_view text, std::size_t count, double* values) {
  const auto pieces = Split(text, ',');
  if (pieces.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto number = ParseNumber(pieces[i]);
    if (!number) return false;
    values[i] = *number;
  }
  return true;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The end check refuses "20 " and "20mA", and also "1e3", where the fixed format stops at the e;
  // isfinite is needed because from_chars also reads "inf" and "nan".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool IsProcedureName(std::string_view name) {
  return IsStorableName(name) && name.size() <= kMaxProcedureName && name.find('.') == std::string_view::npos;
}

ParsedProcedure ParseProcedure(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    return Refuse(ProcedureFault::NotAProcedure, "not a quoted text");
  }
  std::string_view body = text.substr(1, text.size() - 2);
  if (body.find('"') != std::string_view::npos) return Refuse(ProcedureFault::NotAProcedure, "quotation mark inside");
  if (body.find('\n') != std::string_view::npos) return Refuse(ProcedureFault::NotAProcedure, "line feed inside");
  // Split would make an empty last line of it, which matches no key. Only one CR goes, so a blank
  // line at the end is still refused.
  if (body.ends_with('\r')) body.remove_suffix(1);  // the last line's CR before the closing quote

  Procedure procedure;
  std::map<std::string_view, int> seen;
  int announced = -1;
  bool first = true;
  for (std::string_view line : Split(body, '\r')) {
    const KeySpec* spec = nullptr;
    std::string_view value;
    for (const KeySpec& candidate : kKeys) {
      if (!line.starts_with(candidate.key)) continue;
      const std::string_view rest = line.substr(candidate.key.size());
      // The separator must match too, for T is also the start of longer keys: "TA=" begins with T,
      // but A is not ':', so the search goes on to TA.
      if (candidate.separator == 0 ? rest.empty() : (!rest.empty() && rest.front() == candidate.separator)) {
        spec = &candidate;
        value = candidate.separator == 0 ? rest : rest.substr(1);
        break;
      }
    }
    if (spec == nullptr) return Refuse(ProcedureFault::NotAProcedure, "unknown line: " + std::string(line));
    // Refuses both a text that starts with another key and a second NM: later on.
    if (first != (spec->key == "NM")) return Refuse(ProcedureFault::NotAProcedure, "NM: must be the first line");
    first = false;
    if (++seen[spec->key] > 1 && !spec->repeatable) {
      return Refuse(ProcedureFault::NotAProcedure, "line given twice: " + std::string(line));
    }
    bool ok = true;
    const std::string_view key = spec->key;
    if (key == "NM") {
      procedure.name = std::string(value);
    } else if (key == "T") {
      ok = value.size() == 1 && std::string_view("DGA").find(value[0]) != std::string_view::npos;
      if (ok) procedure.pressure_type = value[0];
    } else if (key == "IL") {
      ok = ParseRangeValue(value, procedure.input_low, procedure.input_label);
    } else if (key == "IH") {
      std::string label;
      ok = ParseRangeValue(value, procedure.input_high, label) &&
           (procedure.input_label.empty() || label == procedure.input_label);
      procedure.input_label = label;
    } else if (key == "OL") {
      ok = ParseRangeValue(value, procedure.output_low, procedure.output_label);
    } else if (key == "OH") {
      std::string label;
      ok = ParseRangeValue(value, procedure.output_high, label) &&
           (procedure.output_label.empty() || label == procedure.output_label);
      procedure.output_label = label;
    } else if (key == "NP") {
      const auto count = ParseNumber(value);
      // The range is checked before the cast to int. The search for a point refuses "5.0", which
      // ParseNumber would take.
      ok = count && *count >= 0 && *count <= static_cast<double>(kMaxTestPoints) &&
           value.find('.') == std::string_view::npos;
      if (ok) announced = static_cast<int>(*count);
    } else if (key == "TA") {
      ok = ParseNumberList(value, 7, procedure.ta.data()) && (procedure.ta[5] == 0 || procedure.ta[5] == 1);
      procedure.square_root = procedure.ta[5] == 1;
    } else if (key == "TP") {
      double values[3] = {};
      ok = ParseNumberList(value, 3, values);
      // TP=25.0,0.2500,1 keeps 25.0 and 0.25; the third value must be a number but is not kept.
      if (ok) procedure.points.push_back({values[0], values[1]});
    }
    if (!ok) return Refuse(ProcedureFault::NotAProcedure, "malformed line: " + std::string(line));
  }
  for (std::string_view key : kRequired) {
    if (seen[key] == 0) return Refuse(ProcedureFault::NotAProcedure, "missing line " + std::string(key));
  }
  // `announced` is no longer -1 here: NP is a required line, and a malformed one has already
  // returned.
  if (static_cast<std::size_t>(announced) != procedure.points.size()) {
    return Refuse(ProcedureFault::NotAProcedure, "NP: does not match the TP= lines");
  }
  if (!IsProcedureName(procedure.name)) {
    return Refuse(ProcedureFault::BadName, "name not usable for result files: " + procedure.name);
  }
  ParsedProcedure parsed;
  parsed.procedure = std::move(procedure);
  return parsed;
}

}  // namespace sim
