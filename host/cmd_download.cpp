// fci download FILE: stores each tag of a tags file in the instrument as a procedure. One
// line per tag: the tag, the FCI status name and the location the driver gave it.
#include <iostream>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/download_run.h"
#include "host/instrument_client.h"
#include "host/instrument_session.h"
#include "host/tag_file.h"
#include "host/tag_file_argument.h"

namespace host {
namespace {

int Download(const InstrumentOptions& options, const std::string& path) {
  // The whole file is read before the instrument is touched.
  std::vector<TagDefinition> tags;
  if (!ReadTagFileArgument(path, tags)) return 1;
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  auto* download = client.Query<ICalibratorDownload>(IID_ICalibratorDownload);
  if (download == nullptr) {
    std::cerr << "fci: the driver class " << options.class_name << " cannot download\n";
    return 1;
  }
  bool stored = false;
  {
    InstrumentSession session(client, options.port);
    if (session.opened()) stored = DownloadAll(client, *download, session.id(), tags);
  }
  download->Release();
  return stored ? 0 : 1;
}

}  // namespace

void AddDownloadCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static std::string path;
  CLI::App* download = app.add_subcommand("download", "store each tag of a tags file in the instrument");
  AddTagFileArgument(*download, path);
  AddInstrumentOptions(*download, options);
  download->callback([&exit_code] { exit_code = Download(options, path); });
}

}  // namespace host
