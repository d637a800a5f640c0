// fci download FILE [--json] [--no-records]: stores each tag of a tags file in the instrument as
// a procedure. One line per tag: the tag, and that it was stored and where, or why it was not.
// Each procedure the instrument took is recorded, with the limits the technician will work to.
// fci download --due [--within DAYS]: the procedures of the devices due, as last recorded.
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
#if FCI_HOST_RECORDS
#include "host/cli/records_access.h"
#include "host/cli/recording.h"
#include "host/instrument/calibrator_identity.h"
#include "host/records/record_calendar.h"
#endif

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

struct DownloadOptions {
  std::string path;
  bool json = false;
  bool no_records = false;
  bool due = false;
  std::int64_t within = 0;
};

#if FCI_HOST_RECORDS
// The last recorded procedure of every device due; false, with the reason on standard error,
// when they cannot be read. A device due with no procedure recorded is named and counted in
// `without`.
bool DueTags(RecordsStore& store, std::int64_t within, std::vector<TagDefinition>& tags, std::size_t& without) {
  std::vector<DueDevice> due;
  if (!store.Due(LocalDateToday(), within, due)) {
    std::cerr << "fci: " << store.error() << "; nothing was downloaded\n";
    return false;
  }
  std::string list;
  for (const DueDevice& device : due) {
    const std::optional<StoredProcedure> procedure = store.LastProcedure(device.tag);
    if (!store.error().empty()) {
      std::cerr << "fci: " << store.error() << "; nothing was downloaded\n";
      return false;
    }
    if (!procedure) {
      std::cerr << "fci: " << device.tag << " is due, but no procedure of it was ever recorded as downloaded: "
                << "download it from its tags file\n";
      ++without;
      continue;
    }
    list += (list.empty() ? "" : ",") + procedure->definition;
  }
  std::string error;
  if (!ParseTagFile("{\"tags\": [" + list + "]}", "the procedures recorded in " + store.location(), tags, error)) {
    std::cerr << "fci: " << error << "; nothing was downloaded\n";
    return false;
  }
  return true;
}
#endif

int Download(const InstrumentOptions& options, const DownloadOptions& command) {
  const bool json = command.json;
  if (command.due == !command.path.empty()) {
    std::cerr << "fci: download: name a tags FILE, or give --due for the devices due (not both)\n";
    return kExitUsage;
  }
  if (command.within > 0 && !command.due) {
    std::cerr << "fci: download: --within goes with --due\n";
    return kExitUsage;
  }
  if (command.due && command.no_records) {
    std::cerr << "fci: download --due reads the records: it cannot go with --no-records\n";
    return kExitUsage;
  }
  // The whole file is read, and the records opened, before the instrument is touched.
  std::vector<TagDefinition> tags;
  std::size_t due_without_procedure = 0;
#if FCI_HOST_RECORDS
  std::unique_ptr<RecordsStore> store;
  if (!command.no_records) {
    store = OpenRecordsToRecord("nothing was downloaded");
    if (store == nullptr) return kExitFailed;
  }
  if (command.due) {
    if (!DueTags(*store, command.within, tags, due_without_procedure)) return kExitFailed;
    if (tags.empty()) {
      std::cout << "no device with a recorded procedure is due: nothing to download\n";
      return due_without_procedure == 0 ? kExitOk : kExitFailed;
    }
  }
#endif
  if (!command.due && !ReadTagFileArgument(command.path, tags)) return kExitFailed;
  // The instrument would keep one procedure of tags that name one file: such a file is refused
  // whole, before anything of it is stored.
  const std::string source = command.due ? "the procedures due" : command.path;
  if (RefuseTagsNamingOneFile(source, tags, "nothing was stored")) return kExitFailed;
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
#if FCI_HOST_RECORDS
      CalibratorIdentity instrument;
      tagFCISTATUS id_status = FCI_FAILED;
      if (store != nullptr) instrument = ReadCalibratorIdentity(client, session.id(), id_status);
#endif
      const DownloadOutcome outcome = RunDownload(client, *download, session.id(), tags, !json);
      if (json) PrintJson(outcome);
      bool recorded = true;
#if FCI_HOST_RECORDS
      if (store != nullptr) {
        client.ClearProgress();
        recorded = RecordDownloadOutcome(*store, instrument, tags, outcome, json ? std::cerr : std::cout);
      }
#endif
      exit_code = outcome.stopped                                        ? kExitInterrupted
                  : outcome.ok && recorded && due_without_procedure == 0 ? kExitOk
                                                                         : kExitFailed;
    }
  }
  download->Release();
  return exit_code;
}

}  // namespace

void AddDownloadCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static DownloadOptions command;
  CLI::App* download = app.add_subcommand("download", "store each tag of a tags file in the instrument");
  download->add_option("FILE", command.path, "tags file (JSON)");
  AddInstrumentOptions(*download, options);
  download->add_flag("--json", command.json, "print the outcome as JSON instead of a line per tag");
#if FCI_HOST_RECORDS
  download->add_flag("--no-records", command.no_records, "do not record the procedures stored");
  download->add_flag("--due", command.due,
                     "instead of FILE: the devices due for calibration, each as its procedure was last recorded");
  download->add_option("--within", command.within, "with --due: also the devices that fall due within DAYS")
      ->check(CLI::NonNegativeNumber)
      ->type_name("DAYS");
#endif
  download->callback([&exit_code] { exit_code = Download(options, command); });
}

}  // namespace host
