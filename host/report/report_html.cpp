/*
 * Lays out calibration certificates and an upload summary as HTML sheets of fixed A4 size. The
 * builders of content hand blocks of HTML to a SheetFiller, together with a height in millimetres
 * estimated from the text; RenderSheets then wraps the filled bodies in heading, notice and
 * footer, and DocumentHtml adds the styles. A sheet clips what overflows it, so markup, stylesheet
 * and estimate have to change together. ReportHtml renders the certificates before the summary,
 * which lists their page counts, but puts the summary first in the output. Fact values and table
 * cells travel as finished HTML, so text is escaped where it is put into them and not again later.
 */
#include "host/report/report_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/report/report_plot.h"
#include "host/report/sheets.h"
#include "host/results/result_values.h"
#include "host/results/status_names.h"

namespace host {

namespace {

// Every size the estimates of sheets.h rely on is fixed here in millimetres: line heights,
// paddings, row heights. Changing one means changing the height it enters below.
constexpr const char* kStyle = R"(
@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 7.5pt; line-height: 3.8mm; color: #111; }
.sheet { position: relative; width: 186mm; height: 272mm; overflow: hidden; break-after: page; page-break-after: always; }
.sheet:last-child { break-after: auto; page-break-after: auto; }
@media screen { body { background: #d8d8d8; } .sheet { margin: 8mm auto; background: #fff; outline: 8mm solid #fff; } }
.heading { height: 15mm; display: flex; justify-content: space-between; align-items: flex-end; gap: 4mm;
  border-bottom: 0.5mm solid #333; padding-bottom: 0.8mm; overflow: hidden; }
.heading .issuer { flex: 1 1 auto; min-width: 0; font-size: 8.5pt; line-height: 4.2mm; font-weight: bold; overflow: hidden;
  max-height: 13mm; }
.heading .issuer div { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.heading .issuer span { font-weight: normal; font-size: 7.5pt; }
.heading .identity { text-align: right; white-space: nowrap; line-height: 4.2mm; }
.heading .number { font-weight: bold; font-size: 8.5pt; }
.heading .reissued { color: #8a5a00; font-weight: bold; }
.foot { position: absolute; left: 0; right: 0; bottom: 0; height: 9mm; border-top: 0.3mm solid #999;
  padding-top: 0.8mm; font-size: 6.5pt; line-height: 3.4mm; color: #333; display: flex; justify-content: space-between;
  gap: 4mm; overflow: hidden; }
.foot .approval { text-align: right; white-space: nowrap; font-weight: bold; }
.foot .approval .missing { color: #b00020; }
.watermark { position: absolute; left: -20mm; right: -20mm; top: 120mm; text-align: center; font-size: 60pt;
  line-height: 24mm; font-weight: bold; color: rgba(176, 0, 32, 0.12); transform: rotate(-32deg); white-space: nowrap;
  pointer-events: none; }
.block { overflow: hidden; }
h1 { font-size: 12pt; line-height: 6mm; margin: 1.5mm 0 0 0; }
h2 { font-size: 8.2pt; line-height: 4.2mm; height: 6.6mm; margin: 0; padding-top: 1.6mm; border-bottom: 0.3mm solid #999;
  white-space: nowrap; overflow: hidden; }
h2 .note { font-weight: normal; }
p { margin: 0; }
p.paragraph { padding: 0.3mm 1mm; overflow-wrap: anywhere; }
.conformity { display: flex; gap: 3mm; align-items: flex-start; margin-top: 1mm; }
.verdict { flex: none; display: inline-block; width: 32mm; text-align: center; font-size: 11pt; line-height: 5.6mm;
  font-weight: bold; border: 0.6mm solid; }
.PASS { color: #1b6e30; } .ADJUSTED { color: #8a5a00; } .FAIL { color: #b00020; } .CONDITIONAL { color: #8a4b00; }
.NONE { color: #555; }
td.FAIL, td.CONDITIONAL { font-weight: bold; }
.note { color: #444; }
.columns { display: flex; gap: 5mm; }
.columns > div { flex: 1 1 0; min-width: 0; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; }
td, th { padding: 0 1mm; text-align: left; vertical-align: top; overflow: hidden; }
table.facts th, table.facts td { padding-top: 0.3mm; padding-bottom: 0.3mm; line-height: 3.8mm; overflow-wrap: anywhere; }
table.facts th { font-weight: normal; color: #444; }
table.grid th, table.grid td { border: 0.2mm solid #bbb; line-height: 3.8mm; padding-top: 0.2mm; padding-bottom: 0.2mm;
  overflow-wrap: anywhere; }
table.grid th { background: #eee; }
table.points td { text-align: right; }
table.points th { text-align: right; }
table.points tr.row { height: 4.7mm; }
table.summary td { text-align: left; }
svg.plot { display: block; height: 44mm; width: auto; max-width: 100%; }
.incomplete { border: 0.5mm solid #b00020; color: #b00020; padding: 0.6mm 1.5mm; overflow: hidden; }
.incomplete ul { margin: 0; padding-left: 5mm; }
.warning { color: #b00020; }
)";

// Heights in millimetres of the pieces above, as the estimates count them.
constexpr double kTitleMm = 7.5;     // h1 with its margin
// The fixed height of `h2` in kStyle. With `box-sizing: border-box` its 1.6 mm of padding and its
// border are already inside the 6.6 mm, so they are not added again.
constexpr double kSectionMm = 6.6;   // h2
// The 0.3 mm above and the 0.3 mm below the text in `table.facts`.
constexpr double kFactPadMm = 0.6;   // a row of facts: its lines and this
constexpr double kGridPadMm = 1.0;   // a row of a grid table: its lines, this and its borders
constexpr double kPointRowMm = 4.7;  // a row of a points table, one line
constexpr double kColumnGapMm = 5;
constexpr double kPlotMm = 44;
// Two borders of 0.5 mm and two paddings of 0.6 mm make 2.2 mm; the other 0.2 mm is spare.
constexpr double kNoticePadMm = 2.4;  // borders and padding of the incomplete-upload notice
constexpr double kNoticeGapMm = 1.2;  // below it
constexpr double kCellPadMm = 2.1;    // a cell's padding (1 mm each side) and a little spare, off its width
// Limits how much of the first sheet the notice can take; problems beyond this number are summed
// up in one line.
constexpr std::size_t kProblemsShown = 8;

// `missing` goes into the HTML as it is, so it has to be a literal without markup characters. A
// text that is present but empty gives an empty result here, whereas EscapedOr treats an empty
// string as missing.
std::string Escaped(const std::optional<std::string>& text, const char* missing = "not recorded") {
  return text ? EscapeHtml(*text) : std::string("<span class=\"note\">") + missing + "</span>";
}
std::string EscapedOr(const std::string& text, const char* missing) {
  return text.empty() ? std::string("<span class=\"note\">") + missing + "</span>" : EscapeHtml(text);
}

// Used for CSS widths and heights. CSS wants a dot before the decimals, and snprintf takes that
// character from the C locale, so the numeric locale has to be one with a dot.
std::string Mm(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Number(double value) { return IsNoValue(value) ? "not recorded" : FormatNumber(value); }
// A reading that is not a finite number (null in the results file) is no reading.
std::string Reading(double value) { return IsReading(value) ? FormatNumber(value) : "no reading"; }

std::string VerdictText(Verdict verdict) { return verdict == Verdict::kNone ? "NO VERDICT" : VerdictName(verdict); }
// Becomes a CSS class and so has to match the selectors in kStyle. "NO VERDICT" would be read as
// two classes because of its space, which is why kNone has a separate word here.
std::string VerdictClass(Verdict verdict) { return verdict == Verdict::kNone ? "NONE" : VerdictName(verdict); }

std::string RangeText(double lower, double upper, std::int32_t units) {
  const auto unit = UnitName(units);
  return Number(lower) + " to " + Number(upper) + " " + (unit ? EscapeHtml(*unit) : "(unit not recorded)");
}

// Without a temperature there is nothing to state; without a unit the bare number is still
// printed.
std::string Ambient(const UploadedResult& result) {
  if (IsNoValue(result.ambient_temperature)) return "not recorded";
  const auto unit = UnitName(result.ambient_units);
  return FormatNumber(result.ambient_temperature) + (unit ? " " + EscapeHtml(*unit) : "");
}

// The record that stands for the tag's ranges, units and test date: as found if there is one, else
// as left, else null. The pointer leads into `tag`, so the tag must outlive it, and callers have
// to check for null.
const UploadedResult* Procedure(const UploadedTag& tag) {
  return tag.as_found ? &*tag.as_found : tag.as_left ? &*tag.as_left : nullptr;
}

// --- Facts in columns -------------------------------------------------------------------------

struct Fact {
  // Put into the table without escaping, like the value, so it has to be a literal or already
  // escaped.
  std::string name;
  std::string value;      // HTML
  int reserve_lines = 0;  // the lines kept for a value that may change after issue (a status slot)
};

struct FactColumn {
  std::string title;
  std::vector<Fact> facts;
  std::string paragraph = {};  // HTML below the facts
};

// The names of facts take this share of a column's width, and no more than so many millimetres.
constexpr double kNameShare = 0.4;
constexpr double kNameMaxMm = 26;

// The cap takes over at a column of 65 mm, where 65 x 0.4 = 26. A column of 50 mm gives its names
// 20 mm; one of 90 mm gives them 26 mm instead of 36.
double NameWidth(double width) { return std::min(width * kNameShare, kNameMaxMm); }

// Sums the rows as FactsHtml will lay them out. A row is as high as the largest of three line
// counts: its name, its value, and the lines reserved for it. The reserve matters for a status
// slot: a value of one line with a reserve of two counts as two, so a longer text filled in later
// does not make the certificate outgrow its sheet.
double FactsHeight(const std::vector<Fact>& facts, double width) {
  const double name_mm = NameWidth(width);
  double height = 0;
  for (const Fact& fact : facts) {
    const int lines = std::max({LinesFor(fact.name, name_mm - kCellPadMm),
                                LinesFor(fact.value, width - name_mm - kCellPadMm), fact.reserve_lines});
    height += lines * kLineMm + kFactPadMm;
  }
  return height;
}

// The name column gets its width from the same NameWidth as in FactsHeight, and `table-layout:
// fixed` makes the browser keep to it. A different width here would wrap the text at other places
// than the estimate assumes.
std::string FactsHtml(const std::vector<Fact>& facts, double width) {
  std::string html =
      "<table class=\"facts\"><colgroup><col style=\"width:" + Mm(NameWidth(width)) + "mm\"><col></colgroup>";
  for (const Fact& fact : facts) html += "<tr><th>" + fact.name + "</th><td>" + fact.value + "</td></tr>";
  return html + "</table>";
}

// Columns of facts side by side, each under its title: the HTML and its height.
void AddColumns(SheetFiller& sheets, const std::vector<FactColumn>& columns) {
  // There must be at least one column, because the width is divided by this count. Gaps lie
  // between columns, one fewer than there are columns: three columns give up 10 mm to them, two
  // columns 5 mm.
  const double count = static_cast<double>(columns.size());
  const double width = (kSheetWidthMm - kColumnGapMm * (count - 1)) / count;
  std::string html = "<div class=\"columns\">";
  double height = 0;
  for (const FactColumn& column : columns) {
    html += "<div><h2>" + column.title + "</h2>";
    double column_mm = kSectionMm;
    if (!column.facts.empty()) {
      html += FactsHtml(column.facts, width);
      column_mm += FactsHeight(column.facts, width);
    }
    if (!column.paragraph.empty()) {
      html += "<p class=\"paragraph\">" + column.paragraph + "</p>";
      // The 0.6 mm is the padding of `p.paragraph`, 0.3 mm above and 0.3 mm below.
      column_mm += LinesFor(column.paragraph, width - 1) * kLineMm + 0.6;
    }
    // The columns stand side by side, so the block is as high as its tallest column and not as
    // their sum.
    height = std::max(height, column_mm + 0.6);
    html += "</div>";
  }
  // All columns go in as one block with one height, unlike the rows of a SplitTable, which are
  // handed over singly.
  sheets.Add(html + "</div>", height);
}

// --- What every page carries --------------------------------------------------------------------

struct Notice {
  std::string html;
  double height_mm = 0;  // with the gap below it; 0 without a notice
};

// On every page of an upload that did not bring back every result whole: how many came, and
// that the others are not here; with `problems`, what was not delivered as well.
Notice IncompleteNotice(const ResultsDocument& document, bool problems) {
  // An empty Notice has height 0. CapacityOf then takes nothing off the sheet and RenderSheets
  // leaves the block out, so callers need no case of their own for a complete upload.
  if (!document.upload || document.upload->complete()) return {};
  const UploadAccount& upload = *document.upload;
  const std::string whole = std::to_string(upload.whole);
  std::string text = "<b>Incomplete upload: ";
  // `listed` is empty when the number of results in the instrument is unknown. With 3 whole and 5
  // listed the text says "3 of 5 results"; without a listed number it says just "3 results" and
  // that they could not be counted.
  if (upload.listed) {
    text += whole + " of " + std::to_string(*upload.listed) + " results read whole.</b> ";
  } else {
    text += whole + " result" + (upload.whole == 1 ? "" : "s") +
            " read whole; the results in the instrument could not be counted.</b> ";
  }
  text +=
      "The results that were not read whole are not in this report (a tag marked with an upload status shows only "
      "what was read).";
  // Takes off the 0.5 mm border and the 1.5 mm padding of `.incomplete` on both sides, 4 mm
  // together.
  const double width = kSheetWidthMm - 4;
  double height = LinesFor(text, width) * kLineMm;
  std::string html = "<div class=\"incomplete\"><p>" + text + "</p>";
  if (problems) {
    html += "<ul>";
    // With 11 problems the first 8 get an item each and a last line says "and 3 more". With
    // exactly 8 that line is left out.
    const std::size_t shown = std::min(upload.problems.size(), kProblemsShown);
    for (std::size_t i = 0; i < shown; ++i) {
      const std::string problem = EscapeHtml(upload.problems[i]);
      html += "<li>" + problem + "</li>";
      // The list is indented by 5 mm in kStyle; the sixth millimetre is spare.
      height += LinesFor(problem, width - 6) * kLineMm;
    }
    if (upload.problems.size() > shown) {
      html += "<li>and " + std::to_string(upload.problems.size() - shown) + " more, named in the results file</li>";
      height += kLineMm;
    }
    html += "</ul>";
  }
  // The gap is part of the height because RenderSheets gives the block around the notice exactly
  // this height, which leaves the gap as an empty strip above the body.
  return {html + "</div>", height + kNoticePadMm + kNoticeGapMm};
}

// The bands of every sheet of one document (the summary or a certificate).
struct SheetFrame {
  std::string issuer;                 // left of the heading
  std::vector<std::string> identity;  // right of the heading, above "Page x of y"
  std::string page_prefix;            // before "Page x of y" on its line
  std::string footer;                 // left of the footer
  // A certificate's status, in slots on every sheet; null for the summary, which carries none.
  const CertificateStatus* status = nullptr;
  // The first lists the problems and may be much taller than the second, so the first sheet can
  // hold less than the sheets after it.
  Notice first_notice, notice;  // on the first sheet, on the others
  std::string kind;             // "summary" or "certificate"
  // Plain text, unlike the lines above it: RenderSheets escapes it when it writes the attribute.
  // If empty, the sheet gets no `data-certificate`.
  std::string number;           // of the certificate
};

// What is left for the body of sheet `index`, counted from 0. The choice between the two notices
// must be the same as in RenderSheets, or a sheet would be filled for one notice and printed with
// the other.
double CapacityOf(const SheetFrame& frame, std::size_t index) {
  return kBodyMm - (index == 0 ? frame.first_notice.height_mm : frame.notice.height_mm);
}

// Needs the finished list of bodies, since "of y" is known only when the last one is filled. Pages
// are counted within one call, so each certificate starts again at page 1 even inside a report of
// many.
std::string RenderSheets(const SheetFrame& frame, const std::vector<std::string>& bodies) {
  std::string html;
  const std::string total = std::to_string(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const std::string page = "Page " + std::to_string(i + 1) + " of " + total;
    html += "<section class=\"sheet\" data-kind=\"" + frame.kind + "\"";
    if (!frame.number.empty()) html += " data-certificate=\"" + EscapeHtml(frame.number) + "\"";
    html += " data-page=\"" + std::to_string(i + 1) + "\" data-pages=\"" + total + "\">";
    html += "<header class=\"heading\"><div class=\"issuer\">" + frame.issuer + "</div><div class=\"identity\">";
    for (const std::string& line : frame.identity) html += "<div>" + line + "</div>";
    // The slot is written even when its text is empty, as on a first issue. Without its markers a
    // later re-issue would have no place to put its line.
    if (frame.status != nullptr) html += "<div>" + StatusSlotHtml(StatusSlot::kReissue, *frame.status) + "</div>";
    html += "<div>" + frame.page_prefix + page + "</div></div></header>";
    const Notice& notice = i == 0 ? frame.first_notice : frame.notice;
    // The fixed height makes the notice take the room that CapacityOf took off, whatever the
    // browser makes of its text.
    if (notice.height_mm > 0) {
      html += "<div class=\"block\" style=\"height:" + Mm(notice.height_mm) + "mm\">" + notice.html + "</div>";
    }
    html += bodies[i];
    html += "<footer class=\"foot\"><div>" + frame.footer + "</div><div class=\"approval\">";
    if (frame.status != nullptr) html += StatusSlotHtml(StatusSlot::kFooterApproval, *frame.status) + "<br>";
    html += page + "</div></footer>";
    // Also written for an approved certificate, as an empty slot. It is positioned absolutely
    // within the sheet, so filling or emptying it moves nothing else on the page.
    if (frame.status != nullptr) html += StatusSlotHtml(StatusSlot::kWatermark, *frame.status);
    html += "</section>\n";
  }
  return html;
}

// Who issues the document, in the three lines its heading has: what it is, the organisation,
// and its address with the laboratory's identification; a line too long for the heading ends
// in an ellipsis rather than running into the page.
std::string IssuerHtml(const char* kind, const IssuingSite& site) {
  // The heading allows the issuer 13 mm, which holds three lines of 4.2 mm (12.6 mm); a fourth
  // `div` would be cut off. `kind` is not escaped and has to be a literal.
  std::string html =
      std::string("<div>") + kind + "</div><div>" +
      (site.organisation.empty() ? std::string("Issuing laboratory not set") : EscapeHtml(site.organisation)) +
      "</div>";
  // The third line holds the address, the laboratory, or both with a dot between them. With
  // neither set it is left out altogether.
  std::string where = EscapeHtml(site.address);
  if (!site.laboratory.empty())
    where += (where.empty() ? "" : " &#183; ") + std::string("Laboratory ") + EscapeHtml(site.laboratory);
  if (!where.empty()) html += "<div><span>" + where + "</span></div>";
  return html;
}

// Names two programs that need not be the same: the one printing now, taken from the frame, and
// the one that made the upload, whose versions come from the document.
std::string SoftwareText(const ResultsDocument& document, const ReportFrame& frame) {
  std::string text = "Printed by " + EscapeHtml(frame.printed_by.empty() ? "fci" : frame.printed_by) + ".";
  text += " Uploaded with fci " + Escaped(document.software.fci, "version not recorded") + ", driver " +
          Escaped(document.software.driver, "version not recorded") + ".";
  return text;
}

// --- The rule -----------------------------------------------------------------------------------

std::string Percent(double value) { return FormatNumber(value) + " % of span"; }

// What the certificate states of the decision rule and the measurement uncertainty.
std::string RuleStatement(const TagCheck& check, const IssuingSite& site) {
  const DecisionRule& rule = check.rule;
  std::string text;
  if (rule.kind == DecisionRule::Kind::kGuardedAcceptance) {
    text =
        "<b>Guarded acceptance</b> (guard band w = U, as in ILAC-G8): a point passes when |error| &#8804; the limit "
        "less U";
    // Numbers can be given only when both the limit and U are known; otherwise the sentence ends
    // after the general rule.
    if (check.limits && rule.uncertainty) {
      // With a limit of 0.5 and U of 0.2, a point passes up to 0.3, is CONDITIONAL from 0.3 to 0.7
      // and fails beyond 0.7. With a limit of 0.1 and U of 0.25 the difference is -0.15; an
      // absolute error cannot be negative, so the conditional band is printed as 0 to 0.35 and the
      // warning follows.
      const double limit = check.limits->max_error, u = *rule.uncertainty;
      text += " (" + Percent(limit - u) + ")";
      text += "; within U of the limit, " + FormatNumber(std::max(0.0, limit - u)) + " to " + Percent(limit + u) +
              ", it is CONDITIONAL: neither conformity nor non-conformity can be stated; beyond " + Percent(limit + u) +
              " it fails.";
      // U equal to the limit gives no warning, because an error of exactly zero still passes then.
      if (limit - u < 0) text += " <span class=\"warning\">U exceeds the limit: no reading can pass.</span>";
    } else {
      text += ".";
    }
  } else {
    text =
        "<b>Simple acceptance</b>: a point passes when |error| &#8804; the maximum error limit; the measurement "
        "uncertainty does not enter the decision.";
  }
  // Stated under both rules: simple acceptance does not use U in its decision, but the reader is
  // still told what it is or that it was not evaluated.
  if (rule.uncertainty) {
    text += " Expanded uncertainty of measurement U = " + Percent(*rule.uncertainty) +
            " (k = 2, a coverage probability of about 95 %).";
  } else {
    text += " <b>Measurement uncertainty not evaluated.</b>";
  }
  if (!site.uncertainty_statement.empty()) text += " " + EscapeHtml(site.uncertainty_statement);
  // An empty string means the rule can be applied. Otherwise the reason closes the statement, next
  // to the rule it concerns.
  const std::string problem = DecisionRuleProblem(rule);
  if (!problem.empty()) text += " <span class=\"warning\">No verdict: " + EscapeHtml(problem) + ".</span>";
  return text;
}

// The statement of conformity beside the verdict.
std::string Conformity(const CheckedTag& checked) {
  const TagCheck& check = checked.check;
  // Stays empty without limits. The sentences for the verdicts other than kNone are built around
  // this text, so those verdicts need `check.limits` to be set.
  const std::string limit = check.limits ? "&#177;" + Percent(check.limits->max_error) : "";
  std::string text;
  switch (check.verdict) {
    case Verdict::kPass: text = "Conforms: every point lies within " + limit + "."; break;
    case Verdict::kAdjusted:
      text = "Found beyond " + limit + ", adjusted, and conforms as left: every as-left point lies within it.";
      break;
    case Verdict::kFail: text = "Does not conform: a point lies beyond " + limit + "."; break;
    case Verdict::kConditional:
      text = "Conformity cannot be stated: a point lies within the measurement uncertainty of " + limit + ".";
      break;
    case Verdict::kNone: text = "No statement of conformity: " + EscapeHtml(check.no_verdict_reason) + "."; break;
  }
  if (check.rule.kind == DecisionRule::Kind::kGuardedAcceptance && check.verdict != Verdict::kNone)
    text += " Guarded acceptance.";
  else if (check.verdict != Verdict::kNone)
    text += " Simple acceptance.";
  // Three cases: needed, not needed, and unknown. The last has no value and adds no sentence, so
  // that an unchecked adjustment limit is not taken for one that was met.
  if (check.adjustment_needed) {
    text += *check.adjustment_needed ? " As found beyond the adjustment limit: adjustment needed."
                                     : " As found within the adjustment limit.";
  }
  // Added whatever the verdict is, since a tag that was not read in full can still carry one from
  // the points that did arrive.
  if (checked.tag.status != FCI_OK)
    text += " <span class=\"FAIL\">Upload status " + std::string(StatusName(checked.tag.status)) + ".</span>";
  return text;
}

// --- The results --------------------------------------------------------------------------------

std::string PointVerdictText(const PointCheck& point) {
  // GridRow uses this text both as the cell's content and as its class. The dash matches no style
  // in kStyle, so a point without a verdict gets no colour.
  return point.verdict == Verdict::kNone ? "-" : VerdictName(point.verdict);
}

// A row of a grid table of equal columns `column_mm` wide, with a last cell of class `last`
// (the verdict): one line high unless a cell needs more.
SplitTable::Row GridRow(const std::vector<std::string>& cells, double column_mm, const std::string& last) {
  // The wrapped cells decide the height. The last cell is not measured: a verdict is taken to fit
  // on one line.
  int lines = 1;
  std::string html = "<tr class=\"row\">";
  for (const std::string& cell : cells) {
    lines = std::max(lines, LinesFor(cell, column_mm - kCellPadMm));
    html += "<td>" + cell + "</td>";
  }
  html += "<td class=\"" + last + "\">" + last + "</td></tr>";
  // `tr.row` has a height of 4.7 mm in the points tables, so a row is not counted lower than that
  // even when its text would need less.
  return {html, std::max(kPointRowMm, lines * kLineMm + kGridPadMm)};
}

// Adds one record, as found or as left, in one of three forms. Without points there is a title
// with a note and no table. With points but no computable errors, the title and the reason come
// first and a table headed "readings" follows. Otherwise the title with verdict, test date and
// ambient temperature heads the table itself.
void AddPoints(SheetFiller& sheets, const char* name, const UploadedResult& result, const RecordCheck& check,
               const TagCheck& tag) {
  std::string title = std::string(name) + ": <span class=\"" + VerdictClass(check.verdict) + "\">" +
                      VerdictText(check.verdict) + "</span> <span class=\"note\">test date " +
                      Escaped(DateText(result.test_date)) + ", ambient temperature " + Ambient(result);
  if (check.verdict == Verdict::kNone) title += "; " + EscapeHtml(check.no_verdict_reason);
  title += "</span>";
  if (result.points.empty() || !check.no_error_reason.empty()) {
    std::string html = "<h2>" + title + "</h2>";
    double height = kSectionMm;
    const std::string note = result.points.empty() ? std::string("No test points recorded.")
                                                   : "No errors: " + EscapeHtml(check.no_error_reason);
    html += "<p class=\"note\">" + note + "</p>";
    height += LinesFor(note, kSheetWidthMm) * kLineMm + 0.6;
    if (result.points.empty()) {
      sheets.Add(html, height);
      return;
    }
    sheets.Add(html, height);
    // The full title already stands above the note. The table gets a short one, so that the
    // verdict and the test date are not printed twice.
    title = std::string(name) + " <span class=\"note\">readings</span>";
  }
  const auto input_unit = UnitName(result.input_units);
  const auto output_unit = UnitName(result.output_units);
  const std::string in_unit = input_unit ? " [" + EscapeHtml(*input_unit) + "]" : "";
  const std::string out_unit = output_unit ? " [" + EscapeHtml(*output_unit) + "]" : "";
  // Decides about the acceptance column twice, once in the headings and once in each row. Both
  // places have to agree, and in the same position, or the verdicts would stand under the wrong
  // heading.
  const bool guarded = tag.acceptance_limit.has_value();
  std::vector<std::string> headings = {"Input" + in_unit, "Expected" + out_unit, "Measured" + out_unit,
                                       "Error, % of span", "Limit, % of span"};
  if (guarded) headings.push_back("Acceptance, % of span");
  headings.push_back("Verdict");
  // Equal columns, as the fixed table layout makes them without a `colgroup`. On a sheet of 186 mm
  // six headings get 31 mm each, and the seven of guarded acceptance about 26.6 mm.
  const double column = kSheetWidthMm / static_cast<double>(headings.size());
  int header_lines = 1;
  std::string open = "<table class=\"grid points\"><tr>";
  for (const std::string& heading : headings) {
    // Measured as bold because browsers set `th` bold and kStyle does not change that for grid
    // tables. The names in a facts table are measured without it, as their style sets them back to
    // normal.
    header_lines = std::max(header_lines, LinesFor(heading, column - kCellPadMm, Weight::kBold));
    open += "<th>" + heading + "</th>";
  }
  open += "</tr>";

  // Rows are handed over singly, each with its height, so that the table can be broken between
  // them. `open_html` holds the start tag and the heading row and has no end tag; `continued_html`
  // is the shorter title for the parts after a break.
  SplitTable table;
  table.title_html = "<h2>" + title + "</h2>";
  table.continued_html = "<h2>" + std::string(name) + " <span class=\"note\">(continued)</span></h2>";
  table.title_mm = kSectionMm;
  table.open_html = open;
  table.header_mm = header_lines * kLineMm + kGridPadMm;
  const std::string limit = tag.limits ? "&#177;" + FormatNumber(tag.limits->max_error) : std::string("-");
  // A negative acceptance limit leaves no error that could pass, so "none" is printed instead of a
  // plus-minus figure that would make no sense. Under simple acceptance the text is empty and not
  // used.
  const std::string acceptance =
      guarded ? (*tag.acceptance_limit < 0 ? std::string("none") : "&#177;" + FormatNumber(*tag.acceptance_limit)) : "";
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    // Checks and readings are matched by index, so `check.points` has to hold an entry for each
    // point of the result, in the same order.
    const PointCheck& point = check.points[i];
    const std::string verdict = PointVerdictText(point);
    std::vector<std::string> cells = {Reading(result.points[i].input), ExpectedForPeople(point.expected),
                                      Reading(result.points[i].output), ErrorForPeople(point.error_pct_span), limit};
    if (guarded) cells.push_back(acceptance);
    table.rows.push_back(GridRow(cells, column, verdict));
  }
  sheets.Add(table);
}

// Gathers what the plot draws. Range ends that were not recorded are not assigned, so they keep
// the values an ErrorPlot starts with, and a missing unit becomes an empty string.
ErrorPlot PlotOf(const CheckedTag& checked) {
  ErrorPlot plot;
  const UploadedTag& tag = checked.tag;
  if (const UploadedResult* first = Procedure(tag)) {
    if (!IsNoValue(first->input_lrv)) plot.input_lower = first->input_lrv;
    if (!IsNoValue(first->input_urv)) plot.input_upper = first->input_urv;
    plot.input_unit = UnitName(first->input_units).value_or("");
  }
  if (checked.check.limits) plot.limit = checked.check.limits->max_error;
  plot.acceptance = checked.check.acceptance_limit;
  const auto add = [&plot](const char* name, const std::optional<UploadedResult>& result, const RecordCheck& check) {
    // A record that is absent gives no series. One that is present gives a series even if none of
    // its points has an error.
    if (!result) return;
    PlotSeries series{name, {}};
    for (std::size_t i = 0; i < result->points.size(); ++i) {
      // A point without an error has no place on the error axis. It is left out here but still
      // appears in the table of points.
      if (check.points[i].error_pct_span)
        series.points.emplace_back(result->points[i].input, *check.points[i].error_pct_span);
    }
    plot.series.push_back(std::move(series));
  };
  add("as found", tag.as_found, checked.check.as_found);
  add("as left", tag.as_left, checked.check.as_left);
  return plot;
}

// --- A certificate ------------------------------------------------------------------------------

std::vector<StandardUsed> StandardsOfResults(const ResultsDocument& document, const UploadedTag& tag) {
  // Lists the standards from the upload alone, for when neither the frame nor the upload brings
  // entries of a register. None of them gets an `entry`, so AddStandards prints its note in place
  // of the calibration dates. The texts are plain here and are escaped there.
  const CalibratorIdentity& calibrator = document.calibrator;
  std::vector<StandardUsed> standards;
  std::string description = calibrator.manufacturer.value_or("") + " " + calibrator.model.value_or("");
  if (calibrator.firmware) description += ", firmware " + *calibrator.firmware;
  standards.push_back({"calibrator", description, calibrator.serial.value_or(""), std::nullopt, {}});
  const UploadedResult* procedure = Procedure(tag);
  // The pressure module is listed only with a serial number that is not empty. Its details come
  // from the as-found record when there is one, even if the as-left record names another module.
  if (procedure != nullptr && procedure->aux_serial && !procedure->aux_serial->empty()) {
    standards.push_back({"pressure module",
                         procedure->aux_manufacturer.value_or("") + " " + procedure->aux_model.value_or(""),
                         *procedure->aux_serial,
                         std::nullopt,
                         {}});
  }
  return standards;
}

void AddStandards(SheetFiller& sheets, const std::vector<StandardUsed>& standards, bool register_consulted) {
  // The shares add up to 1 and serve twice: as column widths in percent and, times the sheet
  // width, in the estimate of line breaks. In the HTML 0.15 becomes "15.00%".
  const std::vector<std::pair<const char*, double>> columns = {
      {"Standard", 0.15}, {"Make and model", 0.19}, {"Serial number", 0.14}, {"Calibrated", 0.1},
      {"Due", 0.1},       {"Certificate", 0.15},    {"Uncertainty", 0.17}};
  std::string html = "<h2>Reference standards</h2><table class=\"grid\"><colgroup>";
  for (const auto& [name, share] : columns) html += "<col style=\"width:" + Mm(share * 100) + "%\">";
  html += "</colgroup><tr>";
  int header_lines = 1;
  for (const auto& [name, share] : columns) {
    header_lines = std::max(header_lines, LinesFor(name, share * kSheetWidthMm - kCellPadMm, Weight::kBold));
    html += std::string("<th>") + name + "</th>";
  }
  html += "</tr>";
  double height = kSectionMm + header_lines * kLineMm + kGridPadMm;
  // Collected apart from the rows, because they are printed as paragraphs below the closed table
  // while the loop is still writing into it.
  std::string warnings;
  double warnings_mm = 0;
  for (const StandardUsed& standard : standards) {
    std::vector<std::string> cells = {EscapeHtml(standard.role), EscapeHtml(standard.description),
                                      EscapedOr(standard.serial, "not recorded")};
    // A registered standard fills seven cells, matching the seven columns. Without an entry there
    // are three, and one cell spanning four columns completes the row.
    if (standard.entry) {
      const StandardEntry& entry = *standard.entry;
      cells.push_back(EscapeHtml(entry.calibrated));
      cells.push_back(EscapeHtml(entry.due));
      cells.push_back(EscapeHtml(entry.certificate));
      cells.push_back(EscapedOr(entry.uncertainty, "not stated"));
    }
    int lines = 1;
    html += "<tr>";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      lines = std::max(lines, LinesFor(cells[i], columns[i].second * kSheetWidthMm - kCellPadMm));
      html += "<td>" + cells[i] + "</td>";
    }
    if (!standard.entry) {
      // Calibrated, due, certificate and uncertainty: one cell that says why they are not known.
      const std::string missing =
          std::string("<span class=\"warning\">") +
          (register_consulted ? kNotRegistered : "calibration status not checked: no register consulted") + "</span>";
      lines = std::max(lines, LinesFor(missing, 0.56 * kSheetWidthMm - kCellPadMm));
      html += "<td colspan=\"4\">" + missing + "</td>";
    }
    html += "</tr>";
    height += lines * kLineMm + kGridPadMm;
    for (const std::string& warning : standard.warnings) {
      // The row says so already.
      if (!standard.entry && warning == kNotRegistered) continue;
      // The warning stands away from its row, so it repeats role and serial number to say which
      // standard is meant. The parts are joined as plain text and escaped once.
      const std::string line = EscapeHtml(standard.role + " " + standard.serial + ": " + warning);
      warnings += "<p class=\"warning\">" + line + "</p>";
      warnings_mm += LinesFor(line, kSheetWidthMm) * kLineMm;
    }
  }
  html += "</table>";
  // Table and warnings are added as one block, which keeps a warning on the same sheet as the
  // table it speaks of.
  sheets.Add(html + warnings, height + warnings_mm + 0.6);
}

// How the procedure came to the instrument: as the frame says, else as the upload recorded it.
std::string MethodHtml(const CertificateFacts& facts, const CheckedTag& checked) {
  if (!facts.method.empty()) return EscapeHtml(facts.method);
  if (checked.method) {
    const std::string text = MethodText(*checked.method);
    // An upload can carry a method for which MethodText has no words; it then falls through to the
    // general sentence below, so the fact is not left blank.
    if (!text.empty()) return EscapeHtml(text);
  }
  return "the tag's test definition in the calibrator";
}

// Bundles what the certificate functions read. It owns nothing: CertificateHtml fills it with
// pointers to its parameters and to a local status, so it must not be kept beyond that call.
struct CertificateInput {
  const ResultsDocument* document;
  const CheckedTag* checked;
  const CertificateFacts* facts;  // never null
  const ReportFrame* frame;
  const CertificateStatus* status;  // never null
};

std::string CertificateNumberText(const CertificateFacts& facts) {
  return facts.number.empty() ? std::string("not numbered") : EscapeHtml(facts.number);
}

// Who approved the certificate and when: a slot filled anew on every issue, with room kept for
// the longest name an approval takes.
Fact ApprovedByFact(const CertificateStatus& status) {
  // Repeats the width AddColumns computes for three columns, because the reserve depends on it. On
  // a sheet of 186 mm that is (186 - 10) / 3 = 58.7 mm; less 23.5 mm for the name and 2.1 mm of
  // padding, 33.1 mm remain for the text.
  const double width = (kSheetWidthMm - 2 * kColumnGapMm) / 3;
  // W is among the widest letters, so a real name of the same length needs no more room. The time
  // is just a sample of the usual length and is not printed.
  const std::string longest = std::string(kLongestApprover, 'W') + ", 2026-12-22T07:50:00Z";
  return {"Approved by", StatusSlotHtml(StatusSlot::kApprovedBy, status),
          LinesFor(longest, width - NameWidth(width) - kCellPadMm)};
}

// Collects the bands that repeat on each sheet of the certificate. `frame.number` stays plain,
// while the number in heading and footer is escaped or replaced by "not numbered". The status is
// passed on as a pointer and has to live until the sheets are rendered.
SheetFrame CertificateFrame(const CertificateInput& in) {
  const CertificateFacts& facts = *in.facts;
  SheetFrame frame;
  frame.kind = "certificate";
  frame.number = facts.number;
  frame.issuer = IssuerHtml("Calibration certificate", in.frame->site);
  frame.identity.push_back("<span class=\"number\">Certificate No. " + CertificateNumberText(facts) + "</span>");
  frame.page_prefix = "Tag " + Escaped(in.checked->tag.tag, "none") + " &#183; ";
  frame.footer = SoftwareText(*in.document, *in.frame) + "<br>Certificate No. " + CertificateNumberText(facts) +
                 ", tag " + Escaped(in.checked->tag.tag, "none");
  frame.status = in.status;
  // Only the first sheet lists the problems. The following ones keep the short statement, so a
  // page taken out of the certificate still says that the upload was incomplete.
  frame.first_notice = IncompleteNotice(*in.document, true);
  frame.notice = IncompleteNotice(*in.document, false);
  return frame;
}

// Fills the sheets in reading order: conformity, facts, standards, method and rule, the points as
// found and as left, then the plot. The order of the Add calls is the order on paper.
std::vector<std::string> CertificateBodies(const CertificateInput& in, const SheetFrame& sheet_frame) {
  const ResultsDocument& document = *in.document;
  const CheckedTag& checked = *in.checked;
  const UploadedTag& tag = checked.tag;
  const TagCheck& check = checked.check;
  const CertificateFacts& facts = *in.facts;
  const UploadedResult* procedure = Procedure(tag);
  // The filler asks for the room of a sheet by its index. The frame is captured by reference, and
  // its notices must be set before this point, since their heights decide the capacity.
  SheetFiller sheets([&sheet_frame](std::size_t index) { return CapacityOf(sheet_frame, index); });

  // The title and the statement of conformity.
  const std::string conformity = Conformity(checked);
  // The verdict box sets the minimum: a line of 5.6 mm and two borders of 0.6 mm make 6.8 mm. The
  // text beside it loses 36 mm: 32 for the box, 3 for the gap and 1 to spare. The 1 mm added below
  // is the top margin of `.conformity`.
  const double conformity_mm = std::max(6.8, LinesFor(conformity, kSheetWidthMm - 36) * kLineMm + 1.2);
  sheets.Add("<div class=\"conformity\"><span class=\"verdict " + VerdictClass(check.verdict) + "\">" +
                 VerdictText(check.verdict) + "</span><p>" + conformity + "</p></div>",
             1 + conformity_mm);

  const std::string test_date =
      procedure != nullptr ? Escaped(DateText(procedure->test_date)) : std::string("not recorded");
  const IssuingSite& site = in.frame->site;
  // Without a recorded day of issue the day of printing is given, the same fallback StatusOf uses,
  // so that this fact and the re-issue line name the same day.
  std::vector<Fact> certificate = {
      {"Number", CertificateNumberText(facts)},
      {"Issued", EscapedOr(facts.issued_on.empty() ? in.frame->printed_on : facts.issued_on, "not recorded")},
  };
  certificate.push_back({"Calibrated", test_date});
  certificate.push_back(
      {"Uploaded", EscapeHtml(document.uploaded_at.empty() ? "at a time not recorded" : document.uploaded_at)});
  // The device's own range comes first. Failing that, the input range of the calibration is
  // printed and marked as "(calibrated)", because it may cover just a part of what the device can
  // do.
  std::vector<Fact> device = {
      {"Tag", Escaped(tag.tag)},
      {"Serial number",
       Escaped(tag.serial) + (checked.recorded_serial ? " <span class=\"warning\">the records have " +
                                                            EscapeHtml(*checked.recorded_serial) +
                                                            " for this device: was the right device tested?</span>"
                                                      : std::string())},
      {"Make", Escaped(checked.device.make, "not given")},
      {"Model", Escaped(checked.device.model, "not given")},
      {"Range", checked.device.range   ? EscapeHtml(*checked.device.range)
                : procedure != nullptr ? RangeText(procedure->input_lrv, procedure->input_urv, procedure->input_units) +
                                             " <span class=\"note\">(calibrated)</span>"
                                       : std::string("<span class=\"note\">not recorded</span>")},
      {"Location", Escaped(tag.location)},
  };
  std::vector<Fact> performed = {
      {"Performed by", Escaped(tag.technician, "not recorded by the calibrator")},
      ApprovedByFact(*in.status),
  };
  // Has to stay at three columns, or ApprovedByFact would reserve lines for a width that is not
  // used.
  AddColumns(sheets, {{"Certificate", certificate}, {"Device", device}, {"Performed and approved", performed}});

  // The standards as the frame gives them, else as the register had them at the upload.
  const std::optional<std::vector<StandardUsed>>& registered = facts.standards ? facts.standards : checked.standards;
  // Whether any register was consulted is passed along, so that the table can tell "not
  // registered" from "not checked".
  AddStandards(sheets, registered ? *registered : StandardsOfResults(document, tag), registered.has_value());

  std::vector<Fact> method;
  method.push_back({"Procedure", MethodHtml(facts, checked)});
  if (procedure != nullptr) {
    method.push_back({"Input range", RangeText(procedure->input_lrv, procedure->input_urv, procedure->input_units)});
    method.push_back(
        {"Output range", RangeText(procedure->output_lrv, procedure->output_urv, procedure->output_units)});
    method.push_back({"Relationship", Escaped(RelationshipName(procedure->relationship))});
    std::string points;
    // Points without a finite input are listed as "no reading" and not dropped, so the list keeps
    // as many items as the record has points.
    for (const UploadedPoint& point : procedure->points) points += (points.empty() ? "" : ", ") + Reading(point.input);
    method.push_back({"Test points", points.empty() ? "none" : points});
  }
  if (check.limits) {
    method.push_back({"Limits", "maximum error &#177;" + FormatNumber(check.limits->max_error) + ", adjustment &#177;" +
                                    FormatNumber(check.limits->adjustment_limit) + ", test point tolerance &#177;" +
                                    FormatNumber(check.limits->point_tolerance) + " % of span"});
  } else {
    method.push_back({"Limits", "<span class=\"note\">none: " + EscapeHtml(check.no_limits_reason) + "</span>"});
  }
  AddColumns(sheets,
             {{"Method", method}, {"Decision rule and measurement uncertainty", {}, RuleStatement(check, site)}});

  if (tag.as_found) AddPoints(sheets, "As found", *tag.as_found, check.as_found, check);
  if (tag.as_left) AddPoints(sheets, "As left", *tag.as_left, check.as_left, check);

  // The plot closes the certificate with its note: never a note alone on a page.
  std::string closing = "<h2>Error against input</h2>" + ErrorPlotSvg(PlotOf(checked));
  // For an output range of 4 to 20, a measured 12.08 against an expected 12 gives 0.08 / 16 x 100
  // = 0.5 % of span. The absolute value of the span keeps the sign of the error for a reversed
  // output range.
  const std::string note =
      "Error = (measured - expected) / |output span| &#215; 100, the expected output from the applied input through "
      "the ranges and the relationship. End of certificate " +
      CertificateNumberText(facts) + ".";
  closing += "<p class=\"note\">" + note + "</p>";
  sheets.Add(closing, kSectionMm + kPlotMm + 1 + LinesFor(note, kSheetWidthMm) * kLineMm + 0.6);
  return sheets.Sheets();
}

// --- The summary --------------------------------------------------------------------------------

std::vector<std::string> SummaryBodies(const ResultsDocument& document, const ReportFrame& frame,
                                       const std::vector<const CertificateFacts*>& facts,
                                       const std::vector<std::size_t>& pages, const SheetFrame& sheet_frame) {
  // `facts` and `pages` run parallel to `document.tags` and are read by the same index, so both
  // need an entry for each tag.
  SheetFiller sheets([&sheet_frame](std::size_t index) { return CapacityOf(sheet_frame, index); });
  const CalibratorIdentity& calibrator = document.calibrator;
  // Indexed by the number of the verdict, which therefore has to lie between 0 and 4. A new
  // verdict needs a larger array and a place in the list below.
  std::size_t counts[5] = {};
  for (const CheckedTag& checked : document.tags) ++counts[static_cast<int>(checked.check.verdict)];
  std::string verdicts;
  for (const Verdict verdict :
       {Verdict::kPass, Verdict::kAdjusted, Verdict::kConditional, Verdict::kFail, Verdict::kNone}) {
    const std::size_t count = counts[static_cast<int>(verdict)];
    // Verdicts that did not occur are left out, so the text reads for example "3 PASS, 1 FAIL"
    // after the total.
    if (count == 0) continue;
    verdicts += (verdicts.empty() ? "" : ", ") + std::to_string(count) + " " + VerdictText(verdict);
  }
  const std::vector<Fact> upload = {
      {"Uploaded", EscapeHtml(document.uploaded_at.empty() ? "at a time not recorded" : document.uploaded_at)},
      {"Calibrator", Escaped(calibrator.manufacturer) + " " + Escaped(calibrator.model) + ", serial number " +
                         Escaped(calibrator.serial) + ", firmware " + Escaped(calibrator.firmware, "not reported")},
      {"Programs", SoftwareText(document, frame)},
      {"Certificates", std::to_string(document.tags.size()) + (verdicts.empty() ? "" : ": " + verdicts)},
  };
  sheets.Add("<h1>Upload summary</h1>", kTitleMm + 1);
  AddColumns(sheets, {{"The upload", upload}});

  SplitTable table;
  table.title_html = "<h2>Tags of the upload</h2>";
  table.continued_html = "<h2>Tags of the upload <span class=\"note\">(continued)</span></h2>";
  table.title_mm = kSectionMm;
  table.open_html =
      "<table class=\"grid points summary\"><colgroup><col style=\"width:20%\"><col style=\"width:18%\"><col "
      "style=\"width:16%\"><col style=\"width:16%\"><col style=\"width:22%\"><col style=\"width:8%\"></colgroup>"
      "<tr><th>Tag</th><th>Serial number</th><th>Verdict</th><th>Adjustment</th><th>Certificate</th><th>Pages</th>"
      "</tr>";
  table.header_mm = kLineMm + kGridPadMm;
  // The same shares as the percentages in the `colgroup` above, 20 + 18 + 16 + 16 + 22 + 8 = 100.
  // Changing one list without the other makes the estimated line breaks differ from the printed
  // ones.
  constexpr double kShares[] = {0.2, 0.18, 0.16, 0.16, 0.22, 0.08};
  for (std::size_t i = 0; i < document.tags.size(); ++i) {
    const TagCheck& check = document.tags[i].check;
    const std::string adjustment = !check.adjustment_needed ? "-" : *check.adjustment_needed ? "needed" : "none";
    const std::string cells[] = {Escaped(document.tags[i].tag.tag, "none"),
                                 Escaped(document.tags[i].tag.serial),
                                 VerdictText(check.verdict),
                                 adjustment,
                                 CertificateNumberText(*facts[i]),
                                 std::to_string(pages[i])};
    int lines = 1;
    std::string row = "<tr class=\"row\">";
    for (std::size_t c = 0; c < std::size(cells); ++c) {
      lines = std::max(lines, LinesFor(cells[c], kShares[c] * kSheetWidthMm - kCellPadMm));
      // Column 2, counted from 0, is the verdict, the one cell that takes its colour from a class.
      row += c == 2 ? "<td class=\"" + VerdictClass(check.verdict) + "\">" : std::string("<td>");
      row += cells[c] + "</td>";
    }
    table.rows.push_back({row + "</tr>", std::max(kPointRowMm, lines * kLineMm + kGridPadMm)});
  }
  // An upload without tags gets a sentence instead of a table that has headings and no rows.
  if (document.tags.empty()) {
    sheets.Add("<h2>Tags of the upload</h2><p>No results.</p>", kSectionMm + kLineMm + 0.6);
  } else {
    sheets.Add(table);
  }
  return sheets.Sheets();
}

// A whole HTML document of `body`, with the report's styles.
std::string DocumentHtml(const char* title, const std::string& body) {
  // The policy blocks scripts, images and anything loaded from outside. Inline styles have to stay
  // allowed: the stylesheet is in the page itself, and block heights and column widths are `style`
  // attributes. `title` is not escaped and has to be a literal.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
      "<title>";
  html += title;
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body>\n";
  return html + body + "</body></html>\n";
}

}  // namespace

std::string ReportHtml(const ResultsDocument& document, const ReportFrame& frame) {
  // A tag beyond the frame's certificates gets one without number.
  static const CertificateFacts kUnnumbered;
  // Holds pointers into `frame.certificates` or to the static entry, which is static so that its
  // address stays valid. Surplus entries in the frame are ignored.
  std::vector<const CertificateFacts*> facts;
  for (std::size_t i = 0; i < document.tags.size(); ++i)
    facts.push_back(i < frame.certificates.size() ? &frame.certificates[i] : &kUnnumbered);

  // Rendered ahead of the summary because its table needs the page count of each certificate.
  std::string certificates;
  std::vector<std::size_t> pages;
  for (std::size_t i = 0; i < document.tags.size(); ++i) {
    const CertificatePages certificate = CertificateHtml(document, i, *facts[i], frame);
    pages.push_back(certificate.count);
    certificates += certificate.html;
  }

  std::string summary;
  // An upload without tags has no certificate to print, so it gets the summary even if the frame
  // does not ask for one; the report would otherwise have no page.
  if (frame.summary || document.tags.empty()) {
    SheetFrame sheet_frame;
    sheet_frame.kind = "summary";
    sheet_frame.issuer = IssuerHtml("Calibration report", frame.site);
    sheet_frame.identity.push_back("<span class=\"number\">Upload summary</span>");
    sheet_frame.identity.push_back(
        "Uploaded " + EscapeHtml(document.uploaded_at.empty() ? "at a time not recorded" : document.uploaded_at));
    sheet_frame.footer = SoftwareText(document, frame) + "<br>Each certificate carries its own approval.";
    sheet_frame.first_notice = IncompleteNotice(document, true);
    sheet_frame.notice = IncompleteNotice(document, false);
    summary = RenderSheets(sheet_frame, SummaryBodies(document, frame, facts, pages, sheet_frame));
  }

  return DocumentHtml("Calibration report", summary + certificates);
}

// `reissued_on` is passed on as it is, so a first issue leaves the re-issue slot empty. The
// approval's absence is what brings up the watermark and the NOT APPROVED texts.
CertificateStatus StatusOf(const CertificateFacts& facts, const std::string& printed_on) {
  return {facts.reissued_on, facts.issued_on.empty() ? printed_on : facts.issued_on, facts.approval};
}

// `index` is not checked and has to be below the number of tags. ReportHtml calls this for each
// tag and keeps the count for the summary.
CertificatePages CertificateHtml(const ResultsDocument& document, std::size_t index, const CertificateFacts& facts,
                                 const ReportFrame& frame) {
  // Stays in this function until the end because `in` and the sheet frame both point to it while
  // the sheets are rendered.
  const CertificateStatus status = StatusOf(facts, frame.printed_on);
  const CertificateInput in{&document, &document.tags[index], &facts, &frame, &status};
  const SheetFrame sheet_frame = CertificateFrame(in);
  const std::vector<std::string> bodies = CertificateBodies(in, sheet_frame);
  // The bodies are complete before rendering starts, which gives the total for "Page x of y" and
  // the count returned here.
  return {RenderSheets(sheet_frame, bodies), bodies.size()};
}

// Turns the bare sheets from CertificateHtml into a document that can stand alone. ReportHtml
// joins such sheets itself and wraps them once, so it must not be given the result of this.
std::string CertificateDocument(const CertificatePages& pages) {
  return DocumentHtml("Calibration certificate", pages.html);
}

}  // namespace host
