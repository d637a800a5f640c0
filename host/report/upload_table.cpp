/*
 * Lays out verdicts and readings that were computed elsewhere as plain text, either as a full
 * table or as one line per tag. Both forms word a verdict through VerdictOrReason and colour it
 * through Marker, so a tag reads the same in each. The caller decides on colour once and passes it
 * in.
 */
#include "host/report/upload_table.h"

#include <cstdlib>

#include "host/results/result_values.h"
#include "host/results/status_names.h"
#include "platform/terminal.h"

namespace host {

namespace {

constexpr std::size_t kColumnWidth = 16;

// Text longer than the column is kept whole and pushes the rest of its row to the right. The added
// space keeps it apart from the next column, so a column is 17 characters wide.
std::string Pad(std::string text) {
  if (text.size() < kColumnWidth) text.append(kColumnWidth - text.size(), ' ');
  return text + ' ';
}

std::string Heading(const char* name, std::int32_t units) {
  std::string heading = name;
  if (const auto unit = UnitName(units)) heading += " [" + *unit + "]";
  return heading;
}

// A reading the instrument did not give, or one that is not a finite number, is shown as "-".
std::string Reading(double value) { return IsReading(value) ? FormatNumber(value) : "-"; }

// Wraps exactly the word FAIL in escape codes. These add to the length of the string but not to
// what is seen, so marked text must not go through Pad; the verdict is the last column for that
// reason.
class Marker {
 public:
  explicit Marker(bool color) : color_(color) {}
  std::string operator()(const std::string& verdict) const {
    if (!color_ || verdict != "FAIL") return verdict;
    // The closing code resets the terminal; without it the text that follows would stay bold and
    // red.
    return "\x1b[1;31m" + verdict + "\x1b[0m";
  }

 private:
  bool color_;
};

// The reason is used only when there is no verdict.
std::string VerdictOrReason(Verdict verdict, const std::string& reason, const Marker& mark) {
  if (verdict != Verdict::kNone) return mark(VerdictName(verdict));
  return "no verdict (" + reason + ")";
}

// The points of `check` are read at the same index as those of `result`, so there must be one for
// each test point, in the same order.
void Record(std::string& table, const char* name, const UploadedResult& result, const RecordCheck& check,
            const Marker& mark) {
  table += std::string("  ") + name + "  " + DateText(result.test_date).value_or("no date") + "  " +
           VerdictOrReason(check.verdict, check.no_verdict_reason, mark);
  if (check.worst_error) table += "  worst error " + ErrorForPeople(check.worst_error) + " % of span";
  table += "\n";
  if (result.points.empty()) {
    table += "    no points\n";
    return;
  }
  // The readings are still listed below when no errors could be worked out.
  if (!check.no_error_reason.empty()) table += "    no errors: " + check.no_error_reason + "\n";
  // The expected value is set against the output, so it carries the output's unit.
  table += "    " + Pad(Heading("input", result.input_units)) + Pad(Heading("expected", result.output_units)) +
           Pad(Heading("output", result.output_units)) + Pad("error % span") + "verdict\n";
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    const PointCheck& point = check.points[i];
    // A point without a verdict gets a bare "-"; the reason stands once, on the record's own line.
    const std::string verdict = point.verdict == Verdict::kNone ? "-" : mark(VerdictName(point.verdict));
    table += "    " + Pad(Reading(result.points[i].input)) + Pad(ExpectedForPeople(point.expected)) +
             Pad(Reading(result.points[i].output)) + Pad(ErrorForPeople(point.error_pct_span)) + verdict + "\n";
  }
}

std::string RecordSummary(const char* name, const RecordCheck& check, const Marker& mark) {
  std::string text = std::string(name) + " " + VerdictOrReason(check.verdict, check.no_verdict_reason, mark);
  if (check.worst_error) text += " (worst error " + ErrorForPeople(check.worst_error) + " % of span)";
  return text;
}

}  // namespace

// A failed tag not tested as left, with no worst error and a limit of 0.5, reads "FT-1: FAIL: as
// found FAIL, not tested as left; limit 0.5 % of span".
std::string VerdictLines(const std::vector<CheckedTag>& tags, bool color) {
  const Marker mark(color);
  std::string lines;
  for (const CheckedTag& checked : tags) {
    const TagCheck& check = checked.check;
    lines +=
        "  " + checked.tag.tag.value_or("-") + ": " + VerdictOrReason(check.verdict, check.no_verdict_reason, mark);
    // Without limits the line ends after the tag's verdict or reason.
    if (check.limits) {
      lines += ": " + RecordSummary("as found", check.as_found, mark);
      lines += check.as_left_tested ? ", " + RecordSummary("as left", check.as_left, mark) : ", not tested as left";
      lines += "; limit " + FormatNumber(check.limits->max_error) + " % of span";
      // Both an unknown answer and a "no" are left out here; UploadTable also prints the "no".
      if (check.adjustment_needed && *check.adjustment_needed) lines += "; adjustment needed";
    }
    lines += "\n";
  }
  return lines;
}

bool ColorOnStandardOutput() {
  const char* no_color = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as not set.
  if (no_color != nullptr && no_color[0] != '\0') return false;
  // Output sent to a file or a pipe gets no escape codes.
  return platform::IsTerminal(platform::StandardStream::Output);
}

std::string UploadTable(const std::vector<CheckedTag>& tags, bool color) {
  if (tags.empty()) return "no results in the calibrator\n";
  const Marker mark(color);
  std::string table;
  for (const CheckedTag& checked : tags) {
    const UploadedTag& tag = checked.tag;
    const TagCheck& check = checked.check;
    table += tag.tag.value_or("-") + "  S/N " + tag.serial.value_or("-") + "  technician " +
             tag.technician.value_or("-") + "  " + StatusName(tag.status) + "  " +
             VerdictOrReason(check.verdict, check.no_verdict_reason, mark) + "\n";
    if (check.limits) {
      table += "  limits, % of span: max error " + FormatNumber(check.limits->max_error) + ", adjustment " +
               FormatNumber(check.limits->adjustment_limit) + ", point tolerance " +
               FormatNumber(check.limits->point_tolerance);
      if (check.adjustment_needed) table += *check.adjustment_needed ? "; adjustment needed" : "; no adjustment needed";
      table += "\n";
      // An acceptance limit must come with the uncertainty it was derived from, which is read here
      // without a test of its own.
      if (check.acceptance_limit) {
        table += "  guarded acceptance: uncertainty " + FormatNumber(*check.rule.uncertainty) +
                 " % of span, passes within " + FormatNumber(*check.acceptance_limit) + "\n";
      }
    }
    // Records are printed even when the tag has no limits, so the readings can still be seen.
    if (tag.as_found) Record(table, "as found", *tag.as_found, check.as_found, mark);
    // The trailing space makes the name as long as "as found", so the dates line up.
    if (tag.as_left) Record(table, "as left ", *tag.as_left, check.as_left, mark);
  }
  return table;
}

}  // namespace host
