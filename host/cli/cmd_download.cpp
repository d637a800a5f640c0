// fci download FILE [--json]: stores each tag of a tags file in the instrument as a procedure.
// One line per tag: the tag, and that it was stored and where, or why it was not.
#include <iostream>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/instrument/download_run.h"
#include "host/cli/exit_codes.h"
#include "host/cli/instrument_options.h"
#include "host/instrument/instrument_client.h"
#include "host/instrument/instrument_session.h"
#include "host/results/json_output.h"
#include "host/results/status_names.h"
#include "host/tags/tag_file.h"
#include "host/cli/tag_file_argument.h"

namespace host {
namespace {

void PrintJson(const DownloadOutcome& outcome) {
  nlohmann::ordered_json document = VersionedDocument("download");
  document["start_status"] = StatusName(outcome.start_status);
  document["finish_status"] = StatusName(outcome.finish_status);
  document["stopped"] = outcome.stopped;
  document["complete"] = outcome.ok;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DownloadedTag& tag : outcome.tags) {
    list.push_back(
        {{"tag", tag.name},
         {"status", StatusName(tag.status)},
         {"location", tag.location.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(tag.location)},
         {"stored", tag.Stored() ? nlohmann::ordered_json(*tag.Stored()) : nlohmann::ordered_json(nullptr)},
         {"reason", tag.reason.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(tag.reason)}});
  }
  document["tags"] = list;
  std::cout << JsonText(document);
}

int Download(const InstrumentOptions& options, const std::string& path, bool json) {
  // The whole file is read before the instrument is touched.
  std::vector<TagDefinition> tags;
  if (!ReadTagFileArgument(path, tags)) return kExitFailed;
  // The instrument would keep one procedure of tags that name one file: such a file is refused
  // whole, before anything of it is stored.
  if (RefuseTagsNamingOneFile(path, tags, "nothing was stored")) return kExitFailed;
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  auto* download = client.Query<ICalibratorDownload>(IID_ICalibratorDownload);
  if (download == nullptr) {
    std::cerr << "fci: the driver class " << options.class_name << " cannot download\n";
    return kExitNoDriver;
  }
  int exit_code = kExitFailed;
  {
    InstrumentSession session(client, options.port);
    if (!session.ReadyForWork()) {
      exit_code = kExitNoSession;
    } else {
      const DownloadOutcome outcome = RunDownload(client, *download, session.id(), tags, !json);
      if (json) PrintJson(outcome);
      exit_code = outcome.stopped ? kExitInterrupted : outcome.ok ? kExitOk : kExitFailed;
    }
  }
  download->Release();
  return exit_code;
}

}  // namespace

void AddDownloadCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static std::string path;
  static bool json = false;
  CLI::App* download = app.add_subcommand("download", "store each tag of a tags file in the instrument");
  AddTagFileArgument(*download, path);
  AddInstrumentOptions(*download, options);
  download->add_flag("--json", json, "print the outcome as JSON instead of a line per tag");
  download->callback([&exit_code] { exit_code = Download(options, path, json); });
}

}  // namespace host
