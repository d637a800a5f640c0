// fci history TAG [--json] [--plot FILE]: every calibration of one device, newest first: when
// it was tested, the worst error as found and as left, the verdict, the limit it was judged by
// and where that came from, the certificate. --plot draws the as-found worst error over time
// against the limit band (SVG, or an HTML page with the table), the drift a technician looks for.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/history_table.h"
#include "host/cli/records_access.h"
#include "host/records/record_calendar.h"
#include "host/records/records_json.h"
#include "host/records/records_location.h"
#include "host/report/report_plot.h"
#include "host/results/json_output.h"
#include "host/results/result_values.h"
#include "host/results/text_file.h"

namespace host {
namespace {

// Looks up one device and its calibrations, prints them as a table or as JSON, and can also draw
// them as a drift plot. History checks the options and the plot file before it opens the records,
// and writes the plot after the listing. Drift turns the stored calibrations into plot points, and
// PlotPage puts the drawing and the text table into one HTML page. A device that has a record but
// no calibrations is still shown.
struct HistoryOptions {
  std::string tag;
  bool json = false;
  std::string plot;
};

// Walks the history from its end because it arrives newest first, while the points are wanted
// oldest first. A calibration whose test time gives no day is left out, so there can be fewer
// points than table rows. One recorded without limits keeps its point but carries no limit value.
std::vector<DriftPoint> Drift(const std::vector<StoredCalibration>& history) {
  std::vector<DriftPoint> points;
  for (auto stored = history.rbegin(); stored != history.rend(); ++stored) {
    const RecordedCalibration& c = stored->calibration;
    const std::string& time = c.as_found.test_time;
    const std::optional<std::int64_t> day = DayNumber(time);
    if (!day) continue;
    double fraction = 0;
    // Turns the time of day into a part of a day, so that calibrations on one date stand apart:
    // 2026-12-22T18:00 gives (18 * 60 + 0) / 1440 = 0.75. The hour is read at index 11 and the
    // minute at index 14, so 16 characters are needed; a shorter time counts as the start of the
    // day.
    if (time.size() >= 16) fraction = (std::stoi(time.substr(11, 2)) * 60 + std::stoi(time.substr(14, 2))) / 1440.0;
    points.push_back({static_cast<double>(*day) + fraction, time.substr(0, 10), c.as_found.worst_error,
                      c.limits ? std::optional<double>(c.limits->max_error) : std::nullopt,
                      c.as_found.verdict == "FAIL"});
  }
  return points;
}

// The tag and the table are plain text and are escaped, so a '<' or '&' in them cannot break the
// page. The SVG goes in as it is, since escaping it would show its source instead of the drawing.
std::string PlotPage(const std::string& tag, const std::string& svg, const std::string& table) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Drift of " + EscapeHtml(tag) +
         "</title><style>body{font-family:sans-serif;margin:2em}pre{font-size:12px}svg{max-width:56em}</style>"
         "</head><body><h1>Drift of " +
         EscapeHtml(tag) + "</h1>" + svg + "<pre>" + EscapeHtml(table) + "</pre></body></html>\n";
}

// The size test has to come first: the sizes are unsigned, so the subtraction would wrap round for
// a text shorter than the ending. Case counts, so ".SVG" does not match ".svg".
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int History(const HistoryOptions& options) {
  // The file's ending alone picks the form, a page or a bare drawing. Without --plot the path is
  // empty, html is false and the test of the ending below is skipped.
  const bool html = EndsWith(options.plot, ".html") || EndsWith(options.plot, ".htm");
  if (!options.plot.empty() && !html && !EndsWith(options.plot, ".svg")) {
    std::cerr << "fci: --plot " << options.plot << ": the file must end in .svg or .html\n";
    return kExitUsage;
  }
  if (options.json && options.plot == kStandardOutput) {
    std::cerr << "fci: --json and --plot - both want standard output; name a file for one of them\n";
    return kExitUsage;
  }
  std::string error;
  if (!CanWriteOutput(options.plot, error)) {
    std::cerr << "fci: " << error << "; nothing was written\n";
    return kExitFailed;
  }
  const std::string shown = ShownLocation(RecordsLocation());
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  // Missing records are let through with no device and an empty history, so they end in the "not
  // in the records" message below and kExitFailed, unlike in export, where they count as success.
  if (store == nullptr && !missing) return kExitFailed;
  std::vector<StoredCalibration> history;
  std::optional<DeviceRecord> device;
  if (store != nullptr) {
    device = store->FindDevice(options.tag);
    // An empty result from FindDevice does not say whether the device is unknown or the read
    // failed, so the store's error text is tested even when History succeeds.
    if (!store->History(options.tag, history) || !store->error().empty()) {
      std::cerr << "fci: " << store->error() << "\n";
      return kExitFailed;
    }
  }
  // Both must be absent: a device with a record and no calibrations goes on and is listed with 0
  // calibrations.
  if (!device && history.empty()) {
    std::cerr << "fci: " << options.tag << " is not in the records at " << shown
              << " (no download or upload of it was recorded); 'fci due' lists the devices\n";
    return kExitFailed;
  }
  // Built once, so the listing and the HTML page show the same table.
  const std::string table = HistoryTable(history);
  if (options.json) {
    nlohmann::ordered_json document = VersionedDocument("history");
    document["location"] = shown;
    document["tag"] = options.tag;
    document["device"] = device ? DeviceJson(*device) : nullptr;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const StoredCalibration& stored : history) list.push_back(CalibrationJson(stored, false));
    document["calibrations"] = list;
    std::cout << JsonText(document);
  } else if (options.plot != kStandardOutput) {
    std::cout << options.tag << ": " << history.size() << " calibration" << (history.size() == 1 ? "" : "s") << " in "
              << shown << (history.empty() ? "" : ", newest first") << "\n";
    if (device) std::cout << "device: " << DeviceLine(*device) << "\n";
    if (!history.empty()) std::cout << table;
  }
  if (!options.plot.empty()) {
    // An empty history is drawn too: Drift then returns no points and the file is still written.
    const std::string svg = DriftPlotSvg(Drift(history), options.tag + ": worst error as found");
    if (!WriteOutput(options.plot, html ? PlotPage(options.tag, svg, table) : svg + "\n", error)) {
      std::cerr << "fci: " << error << "\n";
      return kExitFailed;
    }
    // This note goes to standard error so that with --json standard output holds nothing but the
    // document.
    if (options.plot != kStandardOutput) std::cerr << "drift plot written to " << options.plot << "\n";
  }
  return kExitOk;
}

}  // namespace

void AddHistoryCommand(CLI::App& app, int& exit_code) {
  static HistoryOptions options;
  CLI::App* history = app.add_subcommand("history", "every recorded calibration of one device, newest first");
  history->add_option("TAG", options.tag, "the device's tag")->required();
  history->add_flag("--json", options.json, "print the history as JSON");
  history->add_option("--plot", options.plot,
                      "draw the as-found worst error over time against the limit band into FILE (.svg, or .html "
                      "with the table; -: standard output)");
  history->footer("Exit codes: 0 shown; 1 the device is not in the records, or they cannot be read.");
  history->callback([&exit_code] { exit_code = History(options); });
}

}  // namespace host
