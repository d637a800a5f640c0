// The steps of fci demo. Each one prints a line before it starts; the driver calls are
// reported as --verbose reports them, so the user sees every status the driver gave.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/instrument/calibrator_identity.h"
#include "host/cli/certificate_frame.h"
#include "host/cli/demo.h"
#include "host/cli/history_table.h"
#include "host/cli/records_access.h"
#include "host/cli/recording.h"
#include "host/instrument/download_run.h"
#include "host/instrument/instrument_client.h"
#include "host/instrument/memory_state.h"
#include "host/cli/port_mapping.h"
#include "host/cli/program_files.h"
#include "host/cli/registration.h"
#include "host/cli/report_writing.h"
#include "host/cli/settings_key.h"
#include "host/report/report_html.h"
#include "host/report/report_pdf.h"
#include "host/results/results_json.h"
#include "host/cli/simulator_child.h"
#include "host/records/record_calendar.h"
#include "host/records/upload_judgement.h"
#include "host/cli/tag_file_argument.h"
#include "host/results/status_names.h"
#include "host/tags/tag_file.h"
#include "host/tags/tag_file_limits.h"
#include "host/results/text_file.h"
#include "host/instrument/upload_check.h"
#include "host/instrument/upload_run.h"
#include "host/report/upload_table.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kDemoPort = 1;

void Step(const std::string& text) { std::cout << "== " << text << std::endl; }

bool Fail(const std::string& what) {
  std::cerr << "fci demo: FAILED: " << what << "\n";
  return false;
}

std::string Count(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The same before the simulator runs: the exit code.
int Refuse(const std::string& what) {
  Fail(what);
  return 1;
}

// A new folder of our own under the system's temporary folder, readable by us only: it holds
// a hive.
bool MakeTemporaryFolder(std::string& path, std::string& error) {
  std::error_code code;
  const fs::path base = fs::temp_directory_path(code);
  if (code) {
    error = "no temporary folder: " + code.message();
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const fs::path candidate = base / ("fci-demo-" + std::string(suffix));
    if (fs::create_directory(candidate, code)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, code);
      path = candidate.string();
      return true;
    }
    if (code) break;  // not a name clash
  }
  error = "cannot make a folder in " + base.string() + (code ? ": " + code.message() : "");
  return false;
}

// The folder of --keep: made when missing, refused when it holds anything, so that an
// earlier run's memory or hive never mixes into this one and nothing of the user's is
// overwritten.
bool UseKeptFolder(const std::string& dir, std::string& path, std::string& error) {
  std::error_code code;
  fs::create_directories(dir, code);
  if (code || !fs::is_directory(dir, code)) {
    error = "cannot use the folder " + dir + (code ? ": " + code.message() : "");
    return false;
  }
  if (!fs::is_empty(dir, code)) {
    error = "the folder " + dir + " is not empty; name a new or empty folder";
    return false;
  }
  path = fs::absolute(dir, code).lexically_normal().string();
  return true;
}

struct Paths {
  std::string folder;
  std::string memory;
  std::string link;
  std::string results;
  std::string csv;
  std::string report;
  std::string pdf;
  std::string records;
};

// A simulated standard enters the demo's register of reference standards, calibrated a month
// ago and due in eleven months, so that the certificates name standards in date.
bool RegisterSimulatedStandard(RecordsStore& records, const std::string& serial, const std::string& kind,
                               const std::string& uncertainty) {
  const std::string today = LocalDateToday();
  const std::optional<std::int64_t> day = DayNumber(today);
  if (!day) return Fail("today's date cannot be read");
  RegisteredStandard standard;
  standard.serial = serial;
  standard.entry = {kind, DateOfDay(*day - 30), DateOfDay(*day + 335), "DEMO-" + serial, uncertainty};
  if (!records.RegisterStandard(standard, today)) return Fail(records.error());
  std::cout << "reference standard " << serial << " (" << kind << "): calibrated " << standard.entry.calibrated
            << ", due " << standard.entry.due << ", certificate " << standard.entry.certificate << ", uncertainty "
            << uncertainty << std::endl;
  return true;
}

// The simulated calibrator, and each pressure module the results name, once.
bool RegisterSimulatedStandards(RecordsStore& records, const CalibratorIdentity& calibrator,
                                const std::vector<UploadedTag>& tags) {
  Step("register the simulated calibrator and its pressure modules as reference standards");
  std::vector<std::string> modules;
  for (const UploadedTag& tag : tags) {
    for (const std::optional<UploadedResult>* result : {&tag.as_found, &tag.as_left}) {
      if (!*result || !(*result)->aux_serial || (*result)->aux_serial->empty()) continue;
      if (std::find(modules.begin(), modules.end(), *(*result)->aux_serial) == modules.end())
        modules.push_back(*(*result)->aux_serial);
    }
  }
  // Without a serial number the calibrator cannot be looked up: its certificates say so.
  if (calibrator.serial && !RegisterSimulatedStandard(records, *calibrator.serial, "calibrator (simulated)", "0.03 %"))
    return false;
  for (const std::string& serial : modules) {
    if (!RegisterSimulatedStandard(records, serial, "pressure module (simulated)", "0.04 %")) return false;
  }
  return true;
}

// Open, identity, download, field run, upload, table and JSON, Close: everything that needs
// the simulator running.
bool RunCycle(std::vector<TagDefinition>& tags, const DemoOptions& options, const Paths& paths, RecordsStore& records,
              ResultsDocument& document) {
  InstrumentOptions instrument;
  instrument.port = kDemoPort;
  instrument.verbose = true;
  InstrumentClient client(instrument);
  if (!client.Create()) return Fail("the driver object could not be created");
  ICalibratorDownload* download = client.Query<ICalibratorDownload>(IID_ICalibratorDownload);
  ICalibratorUpload* upload = client.Query<ICalibratorUpload>(IID_ICalibratorUpload);
  // Released whatever way this function ends.
  std::unique_ptr<ICalibratorDownload, void (*)(ICalibratorDownload*)> download_ref(download,
                                                                                    [](ICalibratorDownload* p) {
                                                                                      if (p != nullptr) p->Release();
                                                                                    });
  std::unique_ptr<ICalibratorUpload, void (*)(ICalibratorUpload*)> upload_ref(upload, [](ICalibratorUpload* p) {
    if (p != nullptr) p->Release();
  });
  if (download == nullptr || upload == nullptr) return Fail("the driver object cannot download and upload");

  Step("Open a session on COM" + std::to_string(kDemoPort));
  LONG session = 0;
  LONG capabilities = 0;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->Open(kDemoPort, &session, &capabilities, &status);
  client.Report("Open", status);
  // An old firmware gives a session all the same; it is closed, but the demo has failed.
  if (status != FCI_OK && status != FCI_REVISION_ERROR) {
    client.ExplainOpenFailure(status);
    return Fail("Open said " + std::string(StatusName(status)));
  }

  // From here on the session is closed on every way out.
  bool ok = [&] {
    if (status != FCI_OK) return Fail("Open said " + std::string(StatusName(status)));
    document.calibrator = ReadCalibratorIdentity(client, session, status);
    if (status != FCI_OK) return Fail("GetId said " + std::string(StatusName(status)));
    client.ClearProgress();
    std::cout << "instrument: " << IdentityLine(document.calibrator) << std::endl;

    Step("download " + Count(tags.size(), "tag") + " from " + options.tags_file);
    const DownloadOutcome downloaded = RunDownload(client, *download, session, tags);
    // What the instrument took is recorded, with the limits the technician works to.
    const bool procedures_recorded = RecordDownloadOutcome(records, document.calibrator, tags, downloaded, std::cout);
    if (!downloaded.ok) return Fail("the download did not store every tag");
    if (!procedures_recorded) return Fail("the procedures were not recorded");

    Step("field run: the simulated technician runs every procedure (seed " + std::to_string(options.seed) + ")");
    std::string error;
    if (!RunFieldRun(
            BesideThisProgram("hvcsim"), paths.memory, options.seed, options.tags_file,
            [](const std::string& line) { std::cout << line << std::endl; }, error)) {
      return Fail(error);
    }

    Step("upload the results");
    document.uploaded_at = UtcTimestampNow();
    document.software = {FCI_VERSION, DriverVersion(client)};
    // Counted first, as fci upload does: the upload is complete only when every result counted
    // came back whole.
    client.ClearWatch();
    const std::optional<std::int32_t> listed = CountResults(client, session);
    const std::vector<std::string> listed_names = client.watch().ListedResults();
    UploadRun run =
        RunUpload(*upload, session, [&client](const char* call, tagFCISTATUS s) { client.Report(call, s); });
    UploadAccount account = AccountFor(run, listed);
    NameUndelivered(account, listed_names, run);
    document.upload = account;
    client.ClearProgress();
    // Each result is judged by the limits of the procedure recorded for it; the demo's tags
    // file stands in.
    const std::vector<LimitsChoice> choices = ChooseLimits(&records, run.tags, LimitBookOf(tags, options.tags_file));
    if (!RegisterSimulatedStandards(records, document.calibrator, run.tags)) return false;
    // The standards are looked up in the demo's register, as fci upload looks them up.
    std::vector<std::string> standard_warnings;
    Judgement judgement;
    judgement.store = &records;
    judgement.definitions = &tags;
    judgement.tags_file = options.tags_file;
    judgement.rule = SiteOf(records).rule;
    document.tags = JudgeUploadedTags(run.tags, choices, document.calibrator, judgement, standard_warnings);
    std::cout << UploadTable(document.tags, ColorOnStandardOutput()) << std::flush;
    bool written = WriteTextFile(paths.results, UploadDocumentText(document, account)) &&
                   WriteTextFile(paths.csv, UploadCsv(document.tags));
    if (written) std::cout << "results written to " << paths.results << ", " << paths.csv << std::endl;
    for (const std::string& problem : account.problems) std::cerr << "fci demo: " << problem << "\n";
    SayLimitsNotes(choices);
    for (const std::string& warning : standard_warnings) std::cerr << "fci demo: warning: " << warning << "\n";
    Step("record the results in " + records.location());
    const bool recorded = RecordUploadOutcome(records, document, account, choices, options.tags_file, std::cout);
    // The report once the calibrations are recorded, so that each certificate has its number;
    // printed to PDF too where Chromium is installed.
    if (written) {
      const bool pdf = FindChromium().has_value();
      written = WriteReport(recorded ? &records : nullptr, document, {paths.report, pdf ? paths.pdf : ""}, std::cout);
      if (written && !pdf) std::cout << "no PDF of the report: Chromium is not installed" << std::endl;
    }
    if (!recorded) return Fail("the results were not recorded");
    if (written) {
      RecordCertificates(document, paths.report, std::cout);
      if (FindChromium()) RecordCertificates(document, paths.pdf, std::cout);
    }
    if (!account.complete()) {
      return Fail("the upload is incomplete: " + std::to_string(account.whole) +
                  (listed ? " of " + std::to_string(*listed) : std::string()) + " results read whole" +
                  (written ? " (results.json says \"complete\": false, and the report says so on every page)" : ""));
    }
    if (run.finish_status != FCI_OK) return Fail("FinishUploading said " + std::string(StatusName(run.finish_status)));
    if (run.tags.size() != tags.size()) {
      return Fail(Count(tags.size(), "tag") + " downloaded but " + Count(run.tags.size(), "result") + " uploaded");
    }
    if (!written) return Fail("cannot write the results and the report in " + paths.folder);
    return true;
  }();

  Step("Close the session");
  status = FCI_FAILED;
  client.info()->Close(session, &status);
  client.Report("Close", status);
  if (status != FCI_OK) ok = Fail("Close said " + std::string(StatusName(status))) && ok;
  return ok;
}

}  // namespace

int RunDemo(const DemoOptions& options) {
  // The whole tags file is read before anything is started.
  std::vector<TagDefinition> tags;
  std::string error;
  if (!ReadTagFile(options.tags_file, tags, error)) return Refuse(error);
  if (tags.empty()) return Refuse("no tags in " + options.tags_file);
  if (RefuseTagsNamingOneFile(options.tags_file, tags, "the demo did not start")) return 1;

  Paths paths;
  if (!(options.keep.empty() ? MakeTemporaryFolder(paths.folder, error)
                             : UseKeptFolder(options.keep, paths.folder, error))) {
    return Refuse(error);
  }
  paths.memory = (fs::path(paths.folder) / "memory").string();
  paths.link = (fs::path(paths.folder) / "com1").string();
  paths.results = (fs::path(paths.folder) / "results.json").string();
  paths.csv = (fs::path(paths.folder) / "results.csv").string();
  paths.report = (fs::path(paths.folder) / "report.html").string();
  paths.pdf = (fs::path(paths.folder) / "report.pdf").string();
  paths.records = (fs::path(paths.folder) / "records.sqlite").string();
  std::cout << "fci demo: working folder " << paths.folder << std::endl;
  // The records of this process: the user's are never opened.
  UseRecordsLocation(paths.records);
  std::unique_ptr<RecordsStore> records = RecordsStore::Open(paths.records, CurrentActor(), error);
  if (records == nullptr) return Refuse(error);

  // The hive of this process and of the simulator: the user's is never opened.
  const std::string hive = (fs::path(paths.folder) / "registry.sqlite").string();
  if (!platform::SetEnvironment("FCI_REGISTRY", hive)) return Refuse("cannot set FCI_REGISTRY");
  platform::registry::ResetHive();
  Step("register the driver module in the private hive " + platform::registry::HivePath());
  if (RunServerExport("", "DllRegisterServer", "registered") != 0) {
    return Refuse("the registration");
  }
  if (options.reply_driven) {
    Step("pace the exchanges by the instrument's replies");
    if (SetSetting("ReplyDriven", "1") != 0) return Refuse("storing ReplyDriven");
  }

  Step("start the simulator (memory " + paths.memory + ")");
  std::unique_ptr<SimulatorChild> simulator =
      SimulatorChild::Start(BesideThisProgram("hvcsim"), paths.link, paths.memory, error);
  if (simulator == nullptr) return Refuse(error);
  std::cout << "simulator ready on " << paths.link << std::endl;

  ResultsDocument document;
  bool ok = SetPortMapping(kDemoPort, paths.link) == 0;
  if (!ok) {
    Fail("cannot map COM" + std::to_string(kDemoPort));
  } else {
    // A port named in the environment wins over the hive: point it at the simulator too.
    const std::string variable = "FCI_COM" + std::to_string(kDemoPort);
    if (std::getenv(variable.c_str()) != nullptr) platform::SetEnvironment(variable, paths.link);
    ok = RunCycle(tags, options, paths, *records, document);
  }

  Step("stop the simulator");
  if (simulator->Stop(error)) {
    std::cout << "simulator stopped" << std::endl;
  } else {
    ok = Fail(error) && ok;
  }

  std::cout << "\n";
  // A device that failed is a result of the demo, not a failure of it.
  if (!document.tags.empty()) std::cout << "verdicts:\n" << VerdictLines(document.tags, ColorOnStandardOutput());
  // The history of the first device, as fci history shows it.
  std::vector<StoredCalibration> history;
  if (records->History(tags.front().display_name, history) && !history.empty()) {
    std::cout << "\nhistory of " << tags.front().display_name << " in the records:\n";
    if (const std::optional<DeviceRecord> device = records->FindDevice(tags.front().display_name)) {
      std::cout << "device: " << DeviceLine(*device) << "\n";
    }
    std::cout << HistoryTable(history);
  }
  if (ok) {
    std::cout << "fci demo: every step succeeded\n";
    std::cout << "results:           " << paths.results << "\n";
    std::cout << "                   " << paths.csv << "\n";
    std::cout << "report:            " << paths.report << "\n";
    if (std::error_code code; fs::exists(paths.pdf, code)) std::cout << "                   " << paths.pdf << "\n";
    std::cout << "records:           " << paths.records << " (fci --records " << paths.records << " history "
              << tags.front().display_name << ")\n";
  } else {
    std::cout << "fci demo: FAILED (see the messages above)\n";
    if (fs::exists(paths.results)) std::cout << "results:           " << paths.results << "\n";
  }
  std::cout << "instrument memory: " << paths.memory << "\n";
  std::cout << "working folder:    " << paths.folder << std::endl;
  return ok ? 0 : 1;
}

}  // namespace host
