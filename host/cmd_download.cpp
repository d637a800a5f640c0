// fci download FILE: stores each tag of a tags file in the instrument as a procedure. One
// line per tag: the tag, the FCI status name and the location the driver gave it.
#include <iostream>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/instrument_client.h"
#include "host/instrument_session.h"
#include "host/status_names.h"
#include "host/tag_file.h"

namespace host {
namespace {

// All of the download between StartDownloading and FinishDownloading; true when every tag
// was stored.
bool DownloadAll(InstrumentClient& client, ICalibratorDownload& download, LONG session,
                 std::vector<TagDefinition>& tags) {
  tagFCISTATUS status = FCI_FAILED;
  download.StartDownloading(session, nullptr, &status);
  client.Report("StartDownloading", status);
  if (status == FCI_MEM_HAS_DATA) {
    client.ClearProgress();
    std::cout << "note: the calibrator's memory already holds data; procedures of the same name are replaced"
              << std::endl;
  } else if (status != FCI_OK) {
    client.ClearProgress();
    std::cerr << "fci: the download could not start: " << StatusName(status) << "\n";
    return false;
  }

  bool all_ok = true;
  for (TagDefinition& tag : tags) {
    LPWSTR location = nullptr;
    status = FCI_FAILED;
    download.DownloadTag(session, WideOrNull(tag.tag), WideOrNull(tag.serial), tag.Comm(), tag.Input(),
                         tag.Output(), tag.Relation(), tag.Test(), WideOrNull(tag.setup), WideOrNull(tag.cleanup),
                         &location, &status);
    client.Report("DownloadTag", status);
    // A location may come with a failed transfer too; it is the host's to free either way.
    const std::string where = location != nullptr ? TakeWideString(location) : "-";
    client.ClearProgress();
    std::cout << tag.display_name << " " << StatusName(status) << " " << where << std::endl;
    all_ok = all_ok && status == FCI_OK;
  }

  status = FCI_FAILED;
  download.FinishDownloading(session, &status);
  client.Report("FinishDownloading", status);
  if (status != FCI_OK) {
    client.ClearProgress();
    std::cerr << "fci: the download did not finish: " << StatusName(status) << "\n";
    return false;
  }
  return all_ok;
}

int Download(const InstrumentOptions& options, const std::string& path) {
  // The whole file is read before the instrument is touched.
  std::vector<TagDefinition> tags;
  std::string error;
  if (!ReadTagFile(path, tags, error)) {
    std::cerr << "fci: " << error << "\n";
    return 1;
  }
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  void* out = nullptr;
  if (client.info()->QueryInterface(IID_ICalibratorDownload, &out) != S_OK || out == nullptr) {
    std::cerr << "fci: the driver class " << options.class_name << " cannot download\n";
    return 1;
  }
  auto* download = static_cast<ICalibratorDownload*>(out);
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
  download->add_option("FILE", path, "tags file (JSON)")->required();
  AddInstrumentOptions(*download, options);
  download->callback([&exit_code] { exit_code = Download(options, path); });
}

}  // namespace host
