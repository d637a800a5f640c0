// fci export --json FILE | --csv FILE [--tag T] [--since DATE]: the recorded calibrations, oldest
// first, for other programs: JSON with every point, or CSV with one line per point ("-":
// standard output).
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/records/record_calendar.h"
#include "host/records/records_json.h"
#include "host/records/records_location.h"
#include "host/results/json_output.h"
#include "host/results/text_file.h"

namespace host {
namespace {

// Writes the recorded calibrations as JSON, as CSV or as both, from a single read of the records.
// Export settles usage errors first, then asks whether the outputs can be written, and opens the
// records only after that. Its messages go to standard error, since either format may be using
// standard output.
struct ExportOptions {
  std::string json;
  std::string csv;
  std::string tag;
  std::string since;
};

// Prints the reason for a failure itself, so Export only has to keep the result.
bool Write(const std::string& path, const std::string& text) {
  std::string error;
  if (WriteOutput(path, text, error)) return true;
  std::cerr << "fci: " << error << "\n";
  return false;
}

int Export(const ExportOptions& options) {
  if (options.json.empty() && options.csv.empty()) {
    std::cerr << "fci: export: name the file with --json FILE or --csv FILE (-: standard output)\n";
    return kExitUsage;
  }
  // Two documents on one stream could not be told apart by the program reading them.
  if (options.json == kStandardOutput && options.csv == kStandardOutput) {
    std::cerr << "fci: --json - and --csv - both want standard output; name a file for one of them\n";
    return kExitUsage;
  }
  // The length is tested as well as the day because only a bare date is wanted here:
  // 2026-12-22T08:00 has 16 characters and is refused whatever DayNumber makes of it.
  if (!options.since.empty() && (options.since.size() != 10 || !DayNumber(options.since))) {
    std::cerr << "fci: --since " << options.since << ": not a date; write it as 2026-12-22\n";
    return kExitUsage;
  }
  std::string error;
  // Both outputs are checked before either is written, so a CSV path found unwritable here stops
  // the run before the JSON file is produced.
  if (!CanWriteOutput(options.json, error) || !CanWriteOutput(options.csv, error)) {
    std::cerr << "fci: " << error << "; nothing was exported\n";
    return kExitFailed;
  }
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  // A null store with missing set is not an error: the list stays empty, the files are still
  // written, and the closing message reports 0 calibrations. Null without missing is a failure to
  // open.
  if (store == nullptr && !missing) return kExitFailed;
  std::vector<StoredCalibration> calibrations;
  // An option left empty becomes nullopt, which stands for no filter and appears as null in the
  // JSON document.
  const std::optional<std::string> tag = options.tag.empty() ? std::nullopt : std::optional(options.tag);
  const std::optional<std::string> since = options.since.empty() ? std::nullopt : std::optional(options.since);
  if (store != nullptr && !store->Export(tag, since, calibrations)) {
    std::cerr << "fci: " << store->error() << "\n";
    return kExitFailed;
  }
  bool written = true;
  if (!options.json.empty()) {
    nlohmann::ordered_json document = VersionedDocument("export");
    document["location"] = ShownLocation(RecordsLocation());
    document["tag"] = tag ? nlohmann::ordered_json(*tag) : nullptr;
    document["since"] = since ? nlohmann::ordered_json(*since) : nullptr;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const StoredCalibration& stored : calibrations) list.push_back(CalibrationJson(stored, true));
    document["calibrations"] = list;
    written = Write(options.json, JsonText(document));
  }
  // Write stands before written in the condition so that the CSV is attempted even when the JSON
  // failed; the other way round, && would skip it. One failure is enough for kExitFailed, though
  // the other file may have been written.
  if (!options.csv.empty()) written = Write(options.csv, CalibrationsCsv(calibrations)) && written;
  if (!written) return kExitFailed;
  std::cerr << "exported " << calibrations.size() << " calibration" << (calibrations.size() == 1 ? "" : "s") << "\n";
  return kExitOk;
}

}  // namespace

void AddExportCommand(CLI::App& app, int& exit_code) {
  static ExportOptions options;
  CLI::App* command = app.add_subcommand("export", "write the recorded calibrations as JSON or CSV");
  command->add_option("--json", options.json,
                      "every calibration with its points as JSON into FILE (-: standard output)");
  command->add_option("--csv", options.csv, "one line per point as CSV into FILE (-: standard output)");
  command->add_option("--tag", options.tag, "only the calibrations of this device");
  command->add_option("--since", options.since, "only those tested on or after DATE (2026-12-22)")->type_name("DATE");
  command->footer("Exit codes: 0 written; 1 the records cannot be read or a file cannot be written; 2 no file named.");
  // The callback holds a reference to exit_code, so the caller's variable must outlive the parsing
  // of the command line.
  command->callback([&exit_code] { exit_code = Export(options); });
}

}  // namespace host
