// fci upload [--tags FILE] [--json FILE] [--csv FILE]: collects every result in the
// instrument's memory, shows it as a table with the calibration verdicts and writes it for
// other programs.
#include <iostream>
#include <string>

#include "host/calibrator_identity.h"
#include "host/commands.h"
#include "host/exit_codes.h"
#include "host/instrument_client.h"
#include "host/instrument_session.h"
#include "host/results_json.h"
#include "host/tag_file_argument.h"
#include "host/text_file.h"
#include "host/upload_run.h"
#include "host/upload_table.h"

namespace host {
namespace {

// Names the path on standard error when the write fails, so callers only have to carry the result
// into the exit code.
bool WriteFile(const std::string& path, const std::string& text) {
  if (WriteTextFile(path, text)) return true;
  std::cerr << "fci: cannot write " << path << "\n";
  return false;
}

// An empty path means that the option was not given: no limits file is read, or no such output is
// written.
struct UploadPaths {
  std::string tags;
  std::string json;
  std::string csv;
};

// The session covers only the identity and the upload itself; checking, printing and writing work
// on the collected data after the session's block has ended.
int Upload(const InstrumentOptions& options, const UploadPaths& paths) {
  // The limits are read whole before the instrument is touched.
  TagLimitBook limits;
  // Without --tags the limit book stays default-constructed and is handed to CheckUploadedTags as
  // it is.
  if (!paths.tags.empty()) {
    std::vector<TagDefinition> definitions;
    if (!ReadTagFileArgument(paths.tags, definitions)) return kExitFailed;
    limits = TagLimitBook(definitions, paths.tags);
  }
  InstrumentClient client(options);
  if (!client.Create()) return kExitFailed;
  // The interface pointer from Query must be released on each path that leaves this function from
  // here on.
  auto* upload = client.Query<ICalibratorUpload>(IID_ICalibratorUpload);
  if (upload == nullptr) {
    std::cerr << "fci: the driver object has no ICalibratorUpload\n";
    return kExitFailed;
  }
  UploadRun run;
  ResultsDocument document;
  {
    InstrumentSession session(client, options.port);
    if (!session.opened()) {
      upload->Release();
      return kExitFailed;
    }
    tagFCISTATUS id_status = FCI_FAILED;
    // GetId's status is kept apart from the run's, so an identity that could not be read does not
    // fail the upload.
    document.calibrator = ReadCalibratorIdentity(client, session.id(), id_status);
    document.uploaded_at = UtcTimestampNow();
    run = RunUpload(*upload, session.id(),
                    [&client](const char* call, tagFCISTATUS status) { client.Report(call, status); });
  }
  upload->Release();
  document.tags = CheckUploadedTags(run.tags, limits);

  // Shown before success is tested, so the tags collected by an incomplete run are still printed,
  // and written below when asked for.
  std::cout << UploadTable(document.tags, ColorOnStandardOutput());
  bool written = true;
  if (!paths.json.empty()) written = WriteFile(paths.json, UploadJsonText(document));
  // WriteFile stands left of the && so that the CSV is attempted even when the JSON could not be
  // written; one failure of the two leaves written false.
  if (!paths.csv.empty()) written = WriteFile(paths.csv, UploadCsv(document.tags)) && written;
  // Tested before the verdicts, so a failed upload or write gives 1 even when a device failed too;
  // 3 implies complete results.
  if (!run.Succeeded() || !written) return kExitFailed;
  if (AnyDeviceFailed(document.tags)) {
    std::cerr << "fci: the upload is complete, and some device failed its calibration (exit code "
              << kExitDeviceFailed << ")\n";
    return kExitDeviceFailed;
  }
  return kExitOk;
}

}  // namespace

void AddUploadCommand(CLI::App& app, int& exit_code) {
  // Both statics are read by the callback after this function has returned.
  static InstrumentOptions options;
  static UploadPaths paths;
  CLI::App* upload = app.add_subcommand("upload", "collect the results in the instrument's memory");
  upload->footer("Exit codes: 0 every result uploaded (and written) and no device failed; 1 the upload or a\n"
                 "file failed; 3 every result uploaded and written, and some device's verdict is FAIL.");
  AddInstrumentOptions(*upload, options);
  upload->add_option("--tags", paths.tags,
                     "tags file the procedures were downloaded from: its limits give each tag its verdict");
  upload->add_option("--json", paths.json, "write the uploaded tags as JSON to FILE");
  upload->add_option("--csv", paths.csv, "write one line per test point as CSV to FILE");
  upload->callback([&exit_code] { exit_code = Upload(options, paths); });
}

}  // namespace host
