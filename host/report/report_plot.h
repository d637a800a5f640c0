// The plot of a calibration certificate: the error in % of span against the applied input, as
// found and as left, with the band of the maximum error limit (and under the guarded rule the
// lines of the acceptance zone inside it). Inline SVG, nothing fetched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct PlotSeries {
  std::string name;                               // "as found", "as left"
  std::vector<std::pair<double, double>> points;  // input, error in % of span
};

struct ErrorPlot {
  std::optional<double> input_lower, input_upper;  // the input range, for the x axis
  std::string input_unit;                          // empty when unknown
  std::optional<double> limit;                     // the maximum error limit, % of span
  std::optional<double> acceptance;                // the guarded rule's acceptance limit, % of span
  std::vector<PlotSeries> series;
};

// An <svg> element; a plot without points says so in its place.
std::string ErrorPlotSvg(const ErrorPlot& plot);

// A device's drift: the as-found worst error of each calibration over time, against the band
// of the maximum error limit each one was judged by.
struct DriftPoint {
  double day = 0;               // days since 1970-01-01, the time of day as a fraction
  std::string date;             // for the axis, 2026-12-22
  std::optional<double> error;  // worst error as found, % of span
  std::optional<double> limit;  // the maximum error limit it was judged by
  bool failed = false;          // its verdict was FAIL (as found)
};

// An <svg> element of the points, oldest first; without errors it says so in its place.
std::string DriftPlotSvg(const std::vector<DriftPoint>& points, const std::string& title);

// Text for HTML and SVG: & < > " and ' become entities.
std::string EscapeHtml(const std::string& text);

}  // namespace host
