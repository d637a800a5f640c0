#include "host/report/report_html.h"

#include <cmath>
#include <cstdio>

#include "host/report/report_plot.h"
#include "host/results/result_values.h"
#include "host/results/status_names.h"

namespace host {

namespace {

constexpr const char* kStyle = R"(
@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 8.5pt; color: #111; margin: 0; }
.page { width: 186mm; margin: 0 auto; padding: 4mm 0; break-after: page; page-break-after: always; }
.page:last-child { break-after: auto; page-break-after: auto; }
h1 { font-size: 14pt; margin: 0 0 2mm 0; }
h2 { font-size: 9.5pt; margin: 3mm 0 1mm 0; border-bottom: 1px solid #999; }
p { margin: 1mm 0; }
.columns { display: flex; gap: 6mm; }
.columns > div { flex: 1; }
table { border-collapse: collapse; width: 100%; }
td, th { padding: 0.4mm 1.2mm; text-align: left; vertical-align: top; }
table.points th, table.points td { border: 1px solid #bbb; text-align: right; }
table.points th { background: #eee; }
table.facts th { width: 45%; font-weight: normal; color: #444; }
.verdict { display: inline-block; font-size: 13pt; font-weight: bold; padding: 0.5mm 4mm; border: 2px solid; }
.PASS { color: #1b6e30; } .ADJUSTED { color: #8a5a00; } .FAIL { color: #b00020; } .NONE { color: #555; }
td.FAIL { font-weight: bold; }
.note { color: #444; }
svg.plot { display: block; width: 100%; max-height: 62mm; }
.incomplete { border: 2px solid #b00020; color: #b00020; padding: 1mm 2mm; margin: 0 0 2mm 0; }
.incomplete ul { margin: 0.5mm 0 0 0; padding-left: 5mm; }
@media print { .page { padding: 0; } }
)";

std::string Escaped(const std::optional<std::string>& text, const char* missing = "not recorded") {
  return text ? EscapeHtml(*text) : std::string("<span class=\"note\">") + missing + "</span>";
}

std::string Number(double value) { return IsNoValue(value) ? "not recorded" : FormatNumber(value); }
// A reading that is not a finite number (null in the results file) is no reading.
std::string Reading(double value) { return IsReading(value) ? FormatNumber(value) : "no reading"; }

std::string VerdictText(Verdict verdict) { return verdict == Verdict::kNone ? "NO VERDICT" : VerdictName(verdict); }
std::string VerdictClass(Verdict verdict) { return verdict == Verdict::kNone ? "NONE" : VerdictName(verdict); }

std::string Fact(const std::string& name, const std::string& value) {
  return "<tr><th>" + name + "</th><td>" + value + "</td></tr>";
}

std::string RangeText(double lower, double upper, std::int32_t units) {
  const auto unit = UnitName(units);
  return Number(lower) + " to " + Number(upper) + " " + (unit ? EscapeHtml(*unit) : "(unit not recorded)");
}

std::string Ambient(const UploadedResult& result) {
  if (IsNoValue(result.ambient_temperature)) return "not recorded";
  const auto unit = UnitName(result.ambient_units);
  return FormatNumber(result.ambient_temperature) + (unit ? " " + EscapeHtml(*unit) : "");
}

std::string PointsTable(const char* name, const UploadedResult& result, const RecordCheck& check,
                        const std::optional<CalibrationLimits>& limits) {
  std::string html = "<h2>" + std::string(name) + ": <span class=\"" + VerdictClass(check.verdict) + "\">" +
                     VerdictText(check.verdict) + "</span>";
  if (check.verdict == Verdict::kNone)
    html += " <span class=\"note\">(" + EscapeHtml(check.no_verdict_reason) + ")</span>";
  html += "</h2>";
  html += "<p>Test date " + Escaped(DateText(result.test_date)) + ", ambient temperature " + Ambient(result) + "</p>";
  if (result.points.empty()) return html + "<p class=\"note\">No test points recorded.</p>";
  if (!check.no_error_reason.empty())
    html += "<p class=\"note\">No errors: " + EscapeHtml(check.no_error_reason) + "</p>";
  const auto input_unit = UnitName(result.input_units);
  const auto output_unit = UnitName(result.output_units);
  const std::string in_unit = input_unit ? " [" + EscapeHtml(*input_unit) + "]" : "";
  const std::string out_unit = output_unit ? " [" + EscapeHtml(*output_unit) + "]" : "";
  html += "<table class=\"points\"><tr><th>Input" + in_unit + "</th><th>Expected" + out_unit + "</th><th>Measured" +
          out_unit + "</th><th>Error, % of span</th><th>Limit, % of span</th><th>Verdict</th></tr>";
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    const PointCheck& point = check.points[i];
    const std::string verdict = !point.within ? "-" : *point.within ? "PASS" : "FAIL";
    html += "<tr><td>" + Reading(result.points[i].input) + "</td><td>" + ExpectedForPeople(point.expected) +
            "</td><td>" + Reading(result.points[i].output) + "</td><td>" + ErrorForPeople(point.error_pct_span) +
            "</td><td>" + (limits ? "&#177;" + FormatNumber(limits->max_error) : std::string("-")) +
            "</td><td class=\"" + verdict + "\">" + verdict + "</td></tr>";
  }
  return html + "</table>";
}

// On every page of an upload that did not bring back every result whole: how many came, and
// that the others are not here. The first page also names what was not delivered.
std::string IncompleteNotice(const ResultsDocument& document, bool first_page) {
  if (!document.upload || document.upload->complete()) return "";
  const UploadAccount& upload = *document.upload;
  const std::string whole = std::to_string(upload.whole);
  std::string html = "<div class=\"incomplete\"><p><b>Incomplete upload: ";
  if (upload.listed) {
    html += whole + " of " + std::to_string(*upload.listed) + " results read whole.</b> ";
  } else {
    html += whole + " result" + (upload.whole == 1 ? "" : "s") +
            " read whole; the results in the instrument could not be counted.</b> ";
  }
  html +=
      "The results that were not read whole are not in this report (a tag marked with an upload status shows only "
      "what was read).</p>";
  if (first_page) {
    html += "<ul>";
    for (const std::string& problem : upload.problems) html += "<li>" + EscapeHtml(problem) + "</li>";
    html += "</ul>";
  }
  return html + "</div>";
}

ErrorPlot PlotOf(const CheckedTag& checked) {
  ErrorPlot plot;
  const UploadedTag& tag = checked.tag;
  const UploadedResult* first = tag.as_found ? &*tag.as_found : tag.as_left ? &*tag.as_left : nullptr;
  if (first != nullptr) {
    if (!IsNoValue(first->input_lrv)) plot.input_lower = first->input_lrv;
    if (!IsNoValue(first->input_urv)) plot.input_upper = first->input_urv;
    plot.input_unit = UnitName(first->input_units).value_or("");
  }
  if (checked.check.limits) plot.limit = checked.check.limits->max_error;
  const auto add = [&plot](const char* name, const std::optional<UploadedResult>& result, const RecordCheck& check) {
    if (!result) return;
    PlotSeries series{name, {}};
    for (std::size_t i = 0; i < result->points.size(); ++i) {
      if (check.points[i].error_pct_span)
        series.points.emplace_back(result->points[i].input, *check.points[i].error_pct_span);
    }
    plot.series.push_back(std::move(series));
  };
  add("as found", tag.as_found, checked.check.as_found);
  add("as left", tag.as_left, checked.check.as_left);
  return plot;
}

std::string Page(const ResultsDocument& document, const CheckedTag& checked, bool first_page) {
  const UploadedTag& tag = checked.tag;
  const TagCheck& check = checked.check;
  const UploadedResult* procedure = tag.as_found ? &*tag.as_found : tag.as_left ? &*tag.as_left : nullptr;
  std::string html = "<section class=\"page\">" + IncompleteNotice(document, first_page);
  html += "<h1>Calibration certificate: " + Escaped(tag.tag, "no tag") + "</h1>";
  html += "<p><span class=\"verdict " + VerdictClass(check.verdict) + "\">" + VerdictText(check.verdict) + "</span>";
  if (check.verdict == Verdict::kNone)
    html += " <span class=\"note\">" + EscapeHtml(check.no_verdict_reason) + "</span>";
  if (check.adjustment_needed) {
    html += *check.adjustment_needed ? " As found beyond the adjustment limit: adjustment needed."
                                     : " As found within the adjustment limit.";
  }
  if (tag.status != FCI_OK)
    html += " <span class=\"FAIL\">Upload status " + std::string(StatusName(tag.status)) + "</span>";
  html += "</p>";

  const CalibratorIdentity& calibrator = document.calibrator;
  html += "<div class=\"columns\"><div><h2>Calibrator and reference standard</h2><table class=\"facts\">";
  html += Fact("Calibrator", Escaped(calibrator.manufacturer) + " " + Escaped(calibrator.model));
  html += Fact("Calibrator serial number", Escaped(calibrator.serial));
  html += Fact("Firmware", Escaped(calibrator.firmware, "not reported by the driver"));
  html += Fact("Reference standard: pressure module serial number",
               procedure != nullptr ? Escaped(procedure->aux_serial, "none recorded") : "none recorded");
  html += "</table></div>";

  html += "<div><h2>Device</h2><table class=\"facts\">";
  html += Fact("Tag", Escaped(tag.tag));
  html += Fact("Serial number", Escaped(tag.serial) + (checked.recorded_serial
                                                           ? " <span class=\"FAIL\">the records have " +
                                                                 EscapeHtml(*checked.recorded_serial) +
                                                                 " for this device: was the right device tested?</span>"
                                                           : std::string()));
  html += Fact("Location in the calibrator", Escaped(tag.location));
  html += Fact("Technician", Escaped(tag.technician));
  html += "</table></div></div>";

  html += "<h2>Procedure</h2><table class=\"facts\">";
  if (procedure != nullptr) {
    html += Fact("Input range", RangeText(procedure->input_lrv, procedure->input_urv, procedure->input_units));
    html += Fact("Output range", RangeText(procedure->output_lrv, procedure->output_urv, procedure->output_units));
    html += Fact("Relationship", Escaped(RelationshipName(procedure->relationship)));
    std::string points;
    for (const UploadedPoint& point : procedure->points)
      points += (points.empty() ? "" : ", ") + FormatNumber(point.input);
    html += Fact("Test points (applied input)", points.empty() ? "none" : points);
  }
  if (check.limits) {
    html += Fact("Maximum error limit", "&#177;" + FormatNumber(check.limits->max_error) + " % of span");
    html += Fact("Adjustment limit", "&#177;" + FormatNumber(check.limits->adjustment_limit) + " % of span");
    html += Fact("Test point tolerance", "&#177;" + FormatNumber(check.limits->point_tolerance) + " % of span");
  } else {
    html += Fact("Limits", "<span class=\"note\">none: " + EscapeHtml(check.no_limits_reason) + "</span>");
  }
  html += "</table>";

  if (tag.as_found) html += PointsTable("As found", *tag.as_found, check.as_found, check.limits);
  if (tag.as_left) html += PointsTable("As left", *tag.as_left, check.as_left, check.limits);

  html += "<h2>Error against input</h2>" + ErrorPlotSvg(PlotOf(checked));
  html += "<p class=\"note\">Uploaded " +
          EscapeHtml(document.uploaded_at.empty() ? "at an unrecorded time" : document.uploaded_at) +
          ". Error = (measured - expected) / |output span| &#215; 100; expected from the input through the "
          "relationship and ranges.</p>";
  return html + "</section>";
}

}  // namespace

std::string ReportHtml(const ResultsDocument& document) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
      "<title>Calibration report</title><style>";
  html += kStyle;
  html += "</style></head><body>\n";
  if (document.tags.empty()) {
    html += "<section class=\"page\">" + IncompleteNotice(document, true) +
            "<h1>Calibration report</h1><p>No results.</p></section>";
  }
  for (std::size_t i = 0; i < document.tags.size(); ++i) html += Page(document, document.tags[i], i == 0) + "\n";
  return html + "</body></html>\n";
}

}  // namespace host
