// fci upload [--json FILE] [--csv FILE]: collects every result in the instrument's memory,
// shows it as a table and writes it for other programs.
#include <iostream>
#include <string>

#include "host/commands.h"
#include "host/instrument_client.h"
#include "host/instrument_session.h"
#include "host/results_json.h"
#include "host/text_file.h"
#include "host/upload_run.h"
#include "host/upload_table.h"

namespace host {
namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  if (WriteTextFile(path, text)) return true;
  std::cerr << "fci: cannot write " << path << "\n";
  return false;
}

int Upload(const InstrumentOptions& options, const std::string& json_path, const std::string& csv_path) {
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  auto* upload = client.Query<ICalibratorUpload>(IID_ICalibratorUpload);
  if (upload == nullptr) {
    std::cerr << "fci: the driver object has no ICalibratorUpload\n";
    return 1;
  }
  UploadRun run;
  {
    InstrumentSession session(client, options.port);
    if (!session.opened()) {
      upload->Release();
      return 1;
    }
    run = RunUpload(*upload, session.id(),
                    [&client](const char* call, tagFCISTATUS status) { client.Report(call, status); });
  }
  upload->Release();

  std::cout << UploadTable(run.tags);
  bool written = true;
  if (!json_path.empty()) written = WriteFile(json_path, UploadJsonText(run.tags));
  if (!csv_path.empty()) written = WriteFile(csv_path, UploadCsv(run.tags)) && written;
  return run.Succeeded() && written ? 0 : 1;
}

}  // namespace

void AddUploadCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static std::string json_path;
  static std::string csv_path;
  CLI::App* upload = app.add_subcommand("upload", "collect the results in the instrument's memory");
  AddInstrumentOptions(*upload, options);
  upload->add_option("--json", json_path, "write the uploaded tags as JSON to FILE");
  upload->add_option("--csv", csv_path, "write one line per test point as CSV to FILE");
  upload->callback([&exit_code] { exit_code = Upload(options, json_path, csv_path); });
}

}  // namespace host
