// fci upload [--tags FILE] [--json FILE] [--csv FILE] [--clear-after] [--force] [--no-records]:
// collects every result in the instrument's memory, shows it as a table with the calibration
// verdicts and writes it for other programs ("-": standard output; a file that holds data is
// not replaced unless --force), and ends with a summary of the verdicts and what to do next.
// Every result read whole is recorded, judged by the limits of the procedure downloaded for it
// (the tags file stands in where none was recorded). The results are counted first: the upload
// is complete only when every result counted came back whole, and only a complete upload whose
// files were written and whose results were recorded, with nothing else in the memory, may
// erase the instrument.
#include <iostream>
#include <optional>
#include <string>

#include "host/instrument/calibrator_identity.h"
#include "host/instrument/erase_check.h"
#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/instrument_options.h"
#include "host/instrument/instrument_client.h"
#include "host/instrument/instrument_session.h"
#include "host/instrument/memory_state.h"
#include "host/results/results_json.h"
#include "host/cli/tag_file_argument.h"
#include "host/tags/tag_file_limits.h"
#include "host/results/text_file.h"
#include "host/instrument/upload_check.h"
#include "host/instrument/upload_run.h"
#include "host/report/upload_summary.h"
#include "host/report/upload_table.h"
#include "platform/bounded_file.h"
#include "platform/stop_signal.h"
#if FCI_HOST_RECORDS
#include "host/cli/records_access.h"
#include "host/cli/recording.h"
#include "host/records/upload_judgement.h"
#endif

namespace host {
namespace {

struct UploadOptions {
  std::string tags;
  std::string json;
  std::string csv;
  bool clear_after = false;
  bool force = false;
  bool no_records = false;
};

// An earlier results file longer than this is not compared.
constexpr std::size_t kMaxEarlierBytes = 64u << 20;

bool Writable(const std::string& path) {
  std::string error;
  if (CanWriteOutput(path, error)) return true;
  std::cerr << "fci: " << error << "; nothing was read from the instrument\n";
  return false;
}

// A file that holds data (the results of an earlier upload, perhaps) is never replaced by one
// that may hold fewer, unless --force.
bool MayReplace(const std::string& path, bool force) {
  if (force || path.empty() || path == kStandardOutput || !HoldsData(path)) return true;
  std::cerr << "fci: " << path
            << " exists and holds data, perhaps the results of an earlier upload; it is not replaced: name a new "
               "file, or give --force to replace it; nothing was read from the instrument\n";
  return false;
}

bool Write(const std::string& path, const std::string& text) {
  std::string error;
  if (WriteOutput(path, text, error)) return true;
  std::cerr << "fci: " << error << "\n";
  return false;
}

// The same results uploaded twice into one file usually means the instrument was not cleared
// after the last upload; the file is replaced all the same, so the earlier copy goes.
void WarnAboutResultsWrittenBefore(const std::string& path, const ResultsDocument& document) {
  if (path.empty() || path == kStandardOutput) return;
  std::string earlier;
  if (platform::ReadBoundedFile(path, kMaxEarlierBytes, earlier) != platform::FileRead::Read) return;
  for (const std::string& tag : AlreadyWritten(earlier, document)) {
    std::cerr << "fci: warning: " << path << " already holds the results of " << tag
              << " with the same test time; they were uploaded before\n";
  }
}

int Upload(const InstrumentOptions& options, const UploadOptions& paths) {
  // The limits are read whole, and the outputs known to be writable, before the instrument is
  // touched: results read from it must have somewhere to go.
  TagLimitBook limits;
  std::vector<TagDefinition> definitions;
  if (!paths.tags.empty()) {
    if (!ReadTagFileArgument(paths.tags, definitions)) return kExitFailed;
    limits = LimitBookOf(definitions, paths.tags);
  }
  if (!Writable(paths.json) || !Writable(paths.csv)) return kExitFailed;
  if (!MayReplace(paths.json, paths.force) || !MayReplace(paths.csv, paths.force)) return kExitFailed;
#if FCI_HOST_RECORDS
  std::unique_ptr<RecordsStore> store;
  if (!paths.no_records) {
    store = OpenRecordsToRecord("nothing was read from the instrument");
    if (store == nullptr) return kExitFailed;
  }
#endif
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  auto* upload = client.Query<ICalibratorUpload>(IID_ICalibratorUpload);
  if (upload == nullptr) {
    std::cerr << "fci: the driver class " << options.class_name << " cannot upload\n";
    return kExitNoDriver;
  }
  int exit_code = kExitFailed;
  {
    InstrumentSession session(client, options.port);
    if (!session.ReadyForWork()) {
      upload->Release();
      return kExitNoSession;
    }
    ResultsDocument document;
    tagFCISTATUS id_status = FCI_FAILED;
    document.calibrator = ReadCalibratorIdentity(client, session.id(), id_status);
    document.uploaded_at = UtcTimestampNow();
    document.software = {FCI_VERSION, DriverVersion(client)};
    // Counted first: only a count that matches the tags read whole makes the upload complete.
    // Only the listing is watched from here, so that the results it names can be checked off.
    client.SetStep("counting the results");
    client.ClearWatch();
    const std::optional<std::int32_t> listed = CountResults(client, session.id());
    const std::vector<std::string> listed_names = client.watch().ListedResults();
    std::int32_t taken = 0;
    client.SetStep(UploadStep(taken, listed));
    UploadRun run = RunUpload(*upload, session.id(), [&](const char* call, tagFCISTATUS status) {
      client.Report(call, status);
      // The call that says the upload has ended brought no result.
      if (std::string(call) != "UploadNextTag" || status == FCI_END_OF_UPLOAD) return;
      ++taken;
      client.SetStep(UploadStep(taken, listed));
    });
    UploadAccount account = AccountFor(run, listed);
    NameUndelivered(account, listed_names, run);
#if FCI_HOST_RECORDS
    // Each result is judged by the limits downloaded for it (the tags file stands in), under the
    // decision rule of the site.
    const std::vector<LimitsChoice> choices = ChooseLimits(store.get(), run.tags, limits);
    // The standards measured with are looked up in the register; the rule is the site's.
    std::vector<std::string> standard_warnings;
    Judgement judgement;
    judgement.store = store.get();
    judgement.definitions = &definitions;
    judgement.tags_file = paths.tags;
    if (store != nullptr) judgement.rule = SiteOf(*store).rule;
    document.tags = JudgeUploadedTags(run.tags, choices, document.calibrator, judgement, standard_warnings);
#else
    document.tags = CheckUploadedTags(run.tags, limits);
#endif
    client.ClearProgress();

    // The table goes to standard output unless a file does; so does the summary at the end.
    const bool table_shown = paths.json != kStandardOutput && paths.csv != kStandardOutput;
    if (table_shown) {
      if (!run.tags.empty() || (listed && *listed == 0)) {
        std::cout << UploadTable(document.tags, ColorOnStandardOutput()) << std::flush;
      } else {
        std::cout << "no result was delivered\n" << std::flush;
      }
    }
    WarnAboutResultsWrittenBefore(paths.json, document);
    bool written = Write(paths.json, UploadDocumentText(document, account));
    written = Write(paths.csv, UploadCsv(document.tags)) && written;

    for (const std::string& mismatch : SerialMismatches(definitions, run.tags)) {
      std::cerr << "fci: warning: " << mismatch << "\n";
    }
    for (const std::string& problem : account.problems) std::cerr << "fci: " << problem << "\n";
    const bool stopped = run.stopped || platform::StopRequested();
    // The results read whole are recorded before anything may be erased; an upload that was
    // stopped leaves the records as they were (its results stay in the instrument).
    bool recorded = true;
#if FCI_HOST_RECORDS
    SayLimitsNotes(choices);
    for (const std::string& warning : standard_warnings) std::cerr << "fci: warning: " << warning << "\n";
    if (store != nullptr && !stopped) {
      recorded = RecordUploadOutcome(*store, document, account, choices, paths.tags, std::cerr);
    }
#endif
    if (!account.complete()) {
      std::cerr << "fci: the upload " << (stopped ? "was stopped" : "is incomplete") << ": " << account.whole
                << " result" << (account.whole == 1 ? "" : "s") << " read whole"
                << (paths.json.empty() ? "" : " (the JSON says \"complete\": false)")
                << "; the results stay in the instrument, "
                << (stopped ? "upload again to read the rest" : "try the upload again") << "\n";
    }
    bool cleared = false;
    if (paths.clear_after) {
      EraseGrounds grounds;
      grounds.upload_complete = account.complete();
      grounds.files_written = written;
      grounds.results_recorded = recorded;
      grounds.stopped = stopped;
      grounds.uploaded_whole = FilesUploadedWhole(run.tags);
      if (grounds.upload_complete && grounds.files_written && grounds.results_recorded && !grounds.stopped) {
        grounds.listed_again = ListMemoryAgain(client, session.id());
      }
      const EraseDecision decision = DecideErase(grounds);
      if (decision.erase) {
        client.SetStep("erasing the memory");
        cleared = EraseAndReport(client, session.id());
      } else {
        client.ClearProgress();
        std::cerr << "fci: --clear-after: the memory was not erased; everything stays in the instrument because "
                  << decision.why_not << "\n";
      }
    }
    if (!run.tags.empty()) {
      UploadEnd end;
      end.complete = account.complete();
      end.stopped = stopped;
      end.written = written;
      end.limits_given = !paths.tags.empty();
      end.clear_asked = paths.clear_after;
      end.cleared = cleared;
      (table_shown ? std::cout : std::cerr)
          << UploadSummary(document.tags, end, table_shown && ColorOnStandardOutput()) << std::flush;
    }
    if (stopped) {
      exit_code = kExitInterrupted;
    } else if (!account.complete() || !written || !recorded || (paths.clear_after && !cleared)) {
      exit_code = kExitFailed;
    } else if (AnyDeviceFailed(document.tags)) {
      std::cerr << "fci: the upload is complete, and some device failed its calibration (exit code "
                << kExitDeviceFailed << ")\n";
      exit_code = kExitDeviceFailed;
    } else {
      exit_code = kExitOk;
    }
  }
  upload->Release();
  return exit_code;
}

}  // namespace

void AddUploadCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static UploadOptions paths;
  CLI::App* upload = app.add_subcommand("upload", "collect the results in the instrument's memory");
  upload->footer(
      "Exit codes: 0 every result counted came back whole, the files were written and no device\n"
      "failed; 1 the upload was incomplete, a file failed or the results were not recorded (nothing is\n"
      "erased); 3 every result uploaded, written and recorded, and some device's verdict is FAIL; 4 no\n"
      "session; 130 stopped.");
  AddInstrumentOptions(*upload, options);
  upload->add_option("--tags", paths.tags,
                     "tags file the procedures were downloaded from: its limits give each tag its verdict");
  upload->add_option("--json", paths.json, "write the uploaded tags as JSON to FILE (-: standard output)");
  upload->add_option("--csv", paths.csv, "write one line per test point as CSV to FILE (-: standard output)");
  upload->add_flag("--clear-after", paths.clear_after,
                   "erase the instrument's memory once every result was read whole, recorded, and the files were "
                   "written");
  upload->add_flag("--force", paths.force, "replace a --json or --csv file that holds data");
#if FCI_HOST_RECORDS
  upload->add_flag("--no-records", paths.no_records, "do not record the results (nor judge them by the downloads)");
#endif
  upload->callback([&exit_code] { exit_code = Upload(options, paths); });
}

}  // namespace host
