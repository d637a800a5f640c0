/*
 * Draws two charts as SVG text: errors against input, and the error of successive calibrations
 * against their day. Both builders work the same way: a first pass over the finite values finds
 * the ranges, an early return leaves a note when there is nothing to draw, the ranges are widened
 * so that no division by zero follows, and two lambdas then map values to SVG units. After that
 * the elements are appended in painting order, since SVG paints later elements over earlier ones.
 * Nothing is kept between calls; the builders share only the layout constants and the small
 * helpers for numbers, ticks and escaping.
 */
#include "host/report/report_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// The drawing area inside the SVG, in its own units.
constexpr double kWidth = 700, kHeight = 230;
// These margins leave a drawing area of 486 by 180 units. The wide right margin holds the legend,
// the left one the tick labels and the rotated title.
constexpr double kLeft = 64, kRight = 150, kTop = 10, kBottom = 40;
constexpr double kLegend = kWidth - kRight + 14;           // the legend stands right of the drawing area
constexpr const char* kColors[] = {"#c0392b", "#1f5fa8"};  // as found, as left

// Writes coordinates and lengths, for which a hundredth of a unit is fine enough. It relies on a
// numeric locale with a decimal point, as a comma would split one coordinate into two.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A tick label: few digits, no trailing zeros.
std::string Label(double value) {
  char text[32];
  // Magnitudes below 1e-12 become a plain 0, which also keeps a negative zero from printing as
  // "-0". From 10000 upwards %.4g changes to exponents: 20000 prints as "2e+04".
  std::snprintf(text, sizeof text, "%.4g", std::fabs(value) < 1e-12 ? 0.0 : value);
  return text;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `count` parts.
double NiceStep(double span, int count) {
  const double raw = span / count;
  // The power of ten at or below the raw step. A span of 2.5 in 6 parts gives raw 0.417 and power
  // 0.1; 0.1 and 0.2 are too small, so the step is 0.5. Rounding up means there are never more
  // than `count` whole steps in the span.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (raw <= factor * power) return factor * power;
  }
  // Reached when the raw step lies above 5 times the power: a span of 42 in 6 parts gives raw 7
  // and so a step of 10.
  return 10 * power;
}

// The multiples of `step` from `low` to `high`; none when the step cannot cut the span (values
// too large for their difference to count).
std::vector<double> Ticks(double low, double high, double step) {
  std::vector<double> ticks;
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(low) || !std::isfinite(high)) return ticks;
  // The small tolerance keeps a tick that sits on `low` when the division comes out a hair above a
  // whole number. For -1.25 and a step of 0.5 the first multiple is -2, so the ticks run -1, -0.5,
  // 0, 0.5, 1.
  const double first = std::ceil(low / step - 1e-9);
  for (int i = 0; i < 40; ++i) {
    // Multiplied afresh each time rather than summed, so rounding errors do not build up along the
    // axis.
    const double tick = (first + i) * step;
    if (tick > high + step * 1e-9) break;
    // With very large values adding 1 may no longer change the number; stopping here avoids a pile
    // of equal ticks. From the second round on the list holds at least one tick, so back() is
    // valid.
    if (i > 0 && tick == ticks.back()) break;
    ticks.push_back(tick);
  }
  return ticks;
}

}  // namespace

// Fits element text and quoted attribute values alike, since both kinds of quote are replaced.
// Bytes outside ASCII pass through, so UTF-8 stays intact. Apply it once only: a second pass would
// turn "&lt;" into "&amp;lt;".
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ErrorPlotSvg(const ErrorPlot& plot) {
  double x_low = INFINITY, x_high = -INFINITY, y_extent = 0;
  bool any = false;
  for (const PlotSeries& series : plot.series) {
    for (const auto& [x, y] : series.points) {
      // A point counts only when both its values are finite; the drawing loops below repeat this
      // test, so nothing is drawn that the ranges did not take in.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      any = true;
      x_low = std::min(x_low, x);
      x_high = std::max(x_high, x);
      y_extent = std::max(y_extent, std::fabs(y));
    }
  }
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" viewBox=\"0 0 " + Num(kWidth) + " " +
                    Num(kHeight) + "\" role=\"img\" aria-label=\"error in % of span against input\">";
  if (!any) {
    return svg + "<text x=\"" + Num(kWidth / 2) + "\" y=\"" + Num(kHeight / 2) +
           "\" text-anchor=\"middle\">no errors to plot</text></svg>";
  }
  // The axis covers the whole input range even if the points do not reach its ends, and points
  // outside the range still widen it. This comes after the check for points because a range alone
  // makes no plot.
  for (const std::optional<double>& end : {plot.input_lower, plot.input_upper}) {
    if (end && std::isfinite(*end)) {
      x_low = std::min(x_low, *end);
      x_high = std::max(x_high, *end);
    }
  }
  // All points at one input would make px divide by zero. A lone point at 50 gets an axis from 49
  // to 51 and stands in the middle.
  if (x_high == x_low) {
    x_low -= 1;
    x_high += 1;
  }
  const bool band = plot.limit && std::isfinite(*plot.limit) && *plot.limit > 0;
  // Taking in the limit keeps the whole band in view when the errors are much smaller. The factor
  // 1.25 then leaves a margin above and below, and errors that are all zero get an extent of 1 so
  // that py has a divisor.
  if (band) y_extent = std::max(y_extent, *plot.limit);
  y_extent = y_extent > 0 ? y_extent * 1.25 : 1.0;

  const double area_w = kWidth - kLeft - kRight, area_h = kHeight - kTop - kBottom;
  const auto px = [&](double x) { return kLeft + (x - x_low) / (x_high - x_low) * area_w; };
  // SVG counts y downwards, so the largest value maps to the top: with an extent of 1.25, an error
  // of 1 lands at 28, 0 at 100 and -1 at 172. The lambdas capture the ranges by reference, so
  // these must have their final values before the first use.
  const auto py = [&](double y) { return kTop + (y_extent - y) / (2 * y_extent) * area_h; };

  svg += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" + Num(area_w) + "\" height=\"" +
         Num(area_h) + "\" fill=\"#ffffff\" stroke=\"#888888\"/>";
  if (band) {
    // The upper limit gives the top edge and the lower one minus the upper gives a positive
    // height, 172 - 28 = 144 for a limit of 1 and an extent of 1.25.
    svg += "<rect class=\"limit-band\" x=\"" + Num(kLeft) + "\" y=\"" + Num(py(*plot.limit)) + "\" width=\"" +
           Num(area_w) + "\" height=\"" + Num(py(-*plot.limit) - py(*plot.limit)) + "\" fill=\"#d5f0d8\"/>";
    for (double y : {*plot.limit, -*plot.limit}) {
      svg += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + area_w) + "\" y1=\"" + Num(py(y)) + "\" y2=\"" +
             Num(py(y)) + "\" stroke=\"#2e8b57\" stroke-dasharray=\"6 3\"/>";
    }
  }
  // Acceptance lines are drawn only together with a band. Unlike the limit, an acceptance of 0
  // counts; both its lines then fall on the zero line.
  const bool zone = band && plot.acceptance && std::isfinite(*plot.acceptance) && *plot.acceptance >= 0;
  if (zone) {
    for (double y : {*plot.acceptance, -*plot.acceptance}) {
      svg += "<line class=\"acceptance\" x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + area_w) + "\" y1=\"" +
             Num(py(y)) + "\" y2=\"" + Num(py(y)) + "\" stroke=\"#b36b00\" stroke-dasharray=\"2 3\"/>";
    }
  }
  // Grid and tick labels.
  const double y_step = NiceStep(2 * y_extent, 6);
  for (const double y : Ticks(-y_extent, y_extent, y_step)) {
    svg += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + area_w) + "\" y1=\"" + Num(py(y)) + "\" y2=\"" +
           Num(py(y)) + "\" stroke=\"#e4e4e4\"/>";
    svg += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(py(y) + 4) + "\" text-anchor=\"end\" font-size=\"11\">" +
           Label(y) + "</text>";
  }
  for (const double x : Ticks(x_low, x_high, NiceStep(x_high - x_low, 6))) {
    svg += "<text x=\"" + Num(px(x)) + "\" y=\"" + Num(kTop + area_h + 16) +
           "\" text-anchor=\"middle\" font-size=\"11\">" + Label(x) + "</text>";
  }
  svg += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + area_w) + "\" y1=\"" + Num(py(0)) + "\" y2=\"" +
         Num(py(0)) + "\" stroke=\"#555555\"/>";
  const std::string x_title = "input" + (plot.input_unit.empty() ? "" : " [" + plot.input_unit + "]");
  svg += "<text x=\"" + Num(kLeft + area_w / 2) + "\" y=\"" + Num(kHeight - 8) +
         "\" text-anchor=\"middle\" font-size=\"12\">" + EscapeHtml(x_title) + "</text>";
  // The translation moves the origin to the text's anchor first, so that the rotation turns the
  // title in place rather than around the corner of the plot.
  svg += "<text transform=\"translate(14 " + Num(kTop + area_h / 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"12\">error, % of span</text>";

  for (std::size_t s = 0; s < plot.series.size(); ++s) {
    const PlotSeries& series = plot.series[s];
    // Colours go by position in the list, so the series must come in the order of kColors; a third
    // one would take the first colour again.
    const char* color = kColors[s % std::size(kColors)];
    std::string line;
    for (const auto& [x, y] : series.points) {
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      // Points are joined in the order given, not sorted by input. A skipped point leaves no gap:
      // its neighbours are joined directly.
      line += Num(px(x)) + "," + Num(py(y)) + " ";
    }
    if (line.empty()) continue;
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(color) + "\" stroke-width=\"2\" points=\"" + line + "\"/>";
    // A second pass puts the markers on top of the line. They are also all that shows of a series
    // with a single point, for which a polyline draws nothing.
    for (const auto& [x, y] : series.points) {
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      svg += "<circle cx=\"" + Num(px(x)) + "\" cy=\"" + Num(py(y)) + "\" r=\"3.5\" fill=\"" + color + "\"/>";
    }
    // Legend rows are 16 units apart, at 24, 40 and so on. The row depends on the index, so a
    // series skipped for lack of points leaves its row blank; the limit and acceptance rows follow
    // after the last series.
    const double legend_y = kTop + 14 + 16 * static_cast<double>(s);
    svg += "<line x1=\"" + Num(kLegend) + "\" x2=\"" + Num(kLegend + 20) + "\" y1=\"" + Num(legend_y - 4) + "\" y2=\"" +
           Num(legend_y - 4) + "\" stroke=\"" + color + "\" stroke-width=\"2\"/>";
    svg += "<text x=\"" + Num(kLegend + 26) + "\" y=\"" + Num(legend_y) + "\" font-size=\"11\">" +
           EscapeHtml(series.name) + "</text>";
  }
  if (band) {
    const double legend_y = kTop + 14 + 16 * static_cast<double>(plot.series.size());
    svg += "<rect x=\"" + Num(kLegend) + "\" y=\"" + Num(legend_y - 9) +
           "\" width=\"20\" height=\"8\" fill=\"#d5f0d8\" "
           "stroke=\"#2e8b57\"/><text x=\"" +
           Num(kLegend + 26) + "\" y=\"" + Num(legend_y) + "\" font-size=\"11\">limit &#177;" + Label(*plot.limit) +
           " %</text>";
  }
  if (zone) {
    const double legend_y = kTop + 14 + 16 * static_cast<double>(plot.series.size() + 1);
    svg += "<line x1=\"" + Num(kLegend) + "\" x2=\"" + Num(kLegend + 20) + "\" y1=\"" + Num(legend_y - 4) + "\" y2=\"" +
           Num(legend_y - 4) + "\" stroke=\"#b36b00\" stroke-dasharray=\"2 3\"/><text x=\"" + Num(kLegend + 26) +
           "\" y=\"" + Num(legend_y) + "\" font-size=\"11\">accept &#177;" + Label(*plot.acceptance) + " %</text>";
  }
  return svg + "</svg>";
}

std::string DriftPlotSvg(const std::vector<DriftPoint>& points, const std::string& title) {
  double x_low = INFINITY, x_high = -INFINITY, y_extent = 0;
  for (const DriftPoint& point : points) {
    if (!std::isfinite(point.day)) continue;
    // Error and limit count separately, so a calibration with only a limit still widens the axes
    // and gets its band.
    for (const std::optional<double>& y : {point.error, point.limit}) {
      if (!y || !std::isfinite(*y)) continue;
      x_low = std::min(x_low, point.day);
      x_high = std::max(x_high, point.day);
      y_extent = std::max(y_extent, std::fabs(*y));
    }
  }
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"drift\" viewBox=\"0 0 " + Num(kWidth) + " " +
                    Num(kHeight + 20) + "\" role=\"img\" aria-label=\"" + EscapeHtml(title) + "\">";
  svg += "<text x=\"" + Num(kLeft) + "\" y=\"14\" font-size=\"13\">" + EscapeHtml(title) + "</text>";
  // The bounds are still at their infinite starting values, with low above high, when no point had
  // a usable value.
  if (!(x_high >= x_low)) {
    return svg + "<text x=\"" + Num(kWidth / 2) + "\" y=\"" + Num(kHeight / 2) +
           "\" text-anchor=\"middle\">no errors to plot</text></svg>";
  }
  if (x_high - x_low < 1) {
    x_low -= 1;
    x_high += 1;
  }
  y_extent = y_extent > 0 ? y_extent * 1.25 : 1.0;
  // The title takes 20 units above the drawing area, which is why the viewBox is that much taller
  // too.
  const double top = kTop + 20;
  const double area_w = kWidth - kLeft - kRight, area_h = kHeight - kTop - kBottom;
  const auto px = [&](double x) { return kLeft + (x - x_low) / (x_high - x_low) * area_w; };
  const auto py = [&](double y) { return top + (y_extent - y) / (2 * y_extent) * area_h; };

  svg += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(top) + "\" width=\"" + Num(area_w) + "\" height=\"" + Num(area_h) +
         "\" fill=\"#ffffff\" stroke=\"#888888\"/>";
  // The band: each calibration's limit holds from its test until the next one.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const DriftPoint& point = points[i];
    if (!point.limit || !std::isfinite(*point.limit) || *point.limit <= 0 || !std::isfinite(point.day)) continue;
    const double from = px(point.day);
    // The points must come in order of day, since the next entry ends this band even if it has no
    // limit of its own. The last band runs to the right edge.
    const double to =
        i + 1 < points.size() && std::isfinite(points[i + 1].day) ? px(points[i + 1].day) : kLeft + area_w;
    const double limit = std::min(*point.limit, y_extent);
    // The last calibration often lies on the right edge itself, where its band would have no
    // width; it gets at least one unit.
    svg += "<rect class=\"limit-band\" x=\"" + Num(from) + "\" y=\"" + Num(py(limit)) + "\" width=\"" +
           Num(std::max(to - from, 1.0)) + "\" height=\"" + Num(py(-limit) - py(limit)) + "\" fill=\"#d5f0d8\"/>";
  }
  for (const double y : Ticks(-y_extent, y_extent, NiceStep(2 * y_extent, 6))) {
    svg += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + area_w) + "\" y1=\"" + Num(py(y)) + "\" y2=\"" +
           Num(py(y)) + "\" stroke=\"#e4e4e4\"/>";
    svg += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(py(y) + 4) + "\" text-anchor=\"end\" font-size=\"11\">" +
           Label(y) + "</text>";
  }
  svg += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + area_w) + "\" y1=\"" + Num(py(0)) + "\" y2=\"" +
         Num(py(0)) + "\" stroke=\"#555555\"/>";
  svg += "<text transform=\"translate(14 " + Num(top + area_h / 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"12\">as found, % of span</text>";
  // The dates of the first and the last calibration, and one between when there is room.
  std::vector<const DriftPoint*> labelled;
  for (const DriftPoint& point : points) {
    if (point.error && std::isfinite(point.day)) labelled.push_back(&point);
  }
  double last_label = -INFINITY;
  for (const DriftPoint* point : labelled) {
    const double x = px(point->day);
    // The first date passes because the distance from minus infinity is infinite, and the last is
    // written however close it stands. Between them each date needs 90 units from the last one
    // written: at 64, 100, 160 and 550 only the one at 100 is dropped.
    if (x - last_label < 90 && point != labelled.back()) continue;
    svg += "<text x=\"" + Num(x) + "\" y=\"" + Num(top + area_h + 16) + "\" text-anchor=\"middle\" font-size=\"11\">" +
           EscapeHtml(point->date) + "</text>";
    last_label = x;
  }
  std::string line;
  for (const DriftPoint* point : labelled) line += Num(px(point->day)) + "," + Num(py(*point->error)) + " ";
  if (!line.empty()) {
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(kColors[0]) + "\" stroke-width=\"2\" points=\"" + line +
           "\"/>";
  }
  for (const DriftPoint* point : labelled) {
    // The marker's colour and class follow the point's own `failed` flag; error and limit are not
    // compared here.
    svg += "<circle class=\"" + std::string(point->failed ? "fail" : "pass") + "\" cx=\"" + Num(px(point->day)) +
           "\" cy=\"" + Num(py(*point->error)) + "\" r=\"4\" fill=\"" + (point->failed ? "#c0392b" : "#1f5fa8") +
           "\"/>";
  }
  // Both legend entries are written whatever was drawn, unlike in ErrorPlotSvg, where they depend
  // on the data.
  svg += "<text x=\"" + Num(kLegend) + "\" y=\"" + Num(top + 14) + "\" font-size=\"11\">worst error as found</text>";
  svg += "<rect x=\"" + Num(kLegend) + "\" y=\"" + Num(top + 24) + "\" width=\"20\" height=\"10\" fill=\"#d5f0d8\"/>";
  svg += "<text x=\"" + Num(kLegend + 26) + "\" y=\"" + Num(top + 33) + "\" font-size=\"11\">maximum error</text>";
  return svg + "</svg>";
}

}  // namespace host
