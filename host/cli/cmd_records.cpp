// fci records [--json]: where the calibration records are and what they hold.
// fci records verify [--json]: walks the audit chain and checks every recorded object against
// its last entry; exit 1 naming the first entry that no longer fits.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/records/records_location.h"
#include "host/results/json_output.h"

namespace host {
namespace {

std::string Kind(const std::string& location) { return IsPostgresUrl(location) ? "postgresql" : "sqlite"; }

// OpenRecordsToRead has three outcomes: a store, no store with missing set, and no store without
// it. Only the last is a failure; records that do not exist yet are reported with kExitOk.
int Summarize(bool json) {
  const std::string shown = ShownLocation(RecordsLocation());
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr && !missing) return kExitFailed;
  // Nothing fills this in when the records are missing. The JSON then still writes the counts, as
  // constructed, so a reader has to look at "exists" to tell absent records from empty ones.
  RecordsSummary summary;
  if (store != nullptr && !store->Summary(summary)) {
    std::cerr << "fci: " << store->error() << "\n";
    return kExitFailed;
  }
  if (json) {
    nlohmann::ordered_json document = VersionedDocument("records");
    document["location"] = shown;
    document["database"] = Kind(RecordsLocation());
    document["exists"] = !missing;
    // Null rather than a number when there is no database to have a schema. Both branches are
    // wrapped because the conditional needs one common type.
    document["schema_version"] =
        missing ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(summary.schema_version);
    document["devices"] = summary.devices;
    document["procedures"] = summary.procedures;
    document["uploads"] = summary.uploads;
    document["calibrations"] = summary.calibrations;
    document["results"] = summary.results;
    document["certificates"] = summary.certificates;
    document["audit_entries"] = summary.audit_entries;
    document["first_upload"] = summary.first_upload ? nlohmann::ordered_json(*summary.first_upload) : nullptr;
    document["last_upload"] = summary.last_upload ? nlohmann::ordered_json(*summary.last_upload) : nullptr;
    std::cout << JsonText(document);
    return kExitOk;
  }
  if (missing) {
    std::cout << "records: " << shown << " (none yet: the first download or upload makes them)\n";
    return kExitOk;
  }
  std::cout << "records:       " << shown << " (" << (Kind(RecordsLocation()) == "sqlite" ? "SQLite" : "PostgreSQL")
            << ", schema version " << summary.schema_version << ")\n"
            << "devices:       " << summary.devices << "\n"
            << "procedures:    " << summary.procedures << " downloaded\n"
            << "uploads:       " << summary.uploads;
  // Continues the uploads line, which the next statement ends. Without a first upload the line is
  // just the count.
  if (summary.first_upload) std::cout << ", " << *summary.first_upload << " to " << summary.last_upload.value_or("");
  std::cout << "\n"
            << "calibrations:  " << summary.calibrations << " (" << summary.results << " results)\n"
            << "certificates:  " << summary.certificates << "\n"
            << "audit entries: " << summary.audit_entries << "\n";
  return kExitOk;
}

// Two kinds of failure share kExitFailed: a store that could not carry out the check, which stops
// early with its error, and a check that ran and found problems, which are listed.
int Verify(bool json) {
  const std::string shown = ShownLocation(RecordsLocation());
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr && !missing) return kExitFailed;
  AuditVerification verification;
  if (store != nullptr && !store->Verify(verification)) {
    std::cerr << "fci: " << store->error() << "\n";
    return kExitFailed;
  }
  // With no records the list stays empty, so missing records count as intact and exit with
  // kExitOk.
  const bool intact = verification.problems.empty();
  if (json) {
    nlohmann::ordered_json document = VersionedDocument("records.verify");
    document["location"] = shown;
    document["entries"] = verification.entries;
    document["intact"] = intact;
    document["problems"] = verification.problems;
    std::cout << JsonText(document);
  } else if (missing) {
    // Has to come before the intact branch: missing records are intact too, and would otherwise be
    // reported as an audit log that was checked.
    std::cout << "records: " << shown << " (none yet: nothing to verify)\n";
  } else if (intact) {
    std::cout << "records: " << shown << "\naudit log: " << verification.entries
              << " entries, each one following the one before it; every recorded object is as its last entry "
                 "recorded it\n";
  }
  // Runs after either form of output. The problems go to standard error, so with --json standard
  // output holds the document alone, which carries the same list under "problems".
  if (!intact) {
    std::cerr << "fci: the records at " << shown << " do not match their audit log (" << verification.entries
              << " entries):\n";
    for (const std::string& problem : verification.problems) std::cerr << "  " << problem << "\n";
    // front() needs a non-empty list, which !intact guarantees. The first problem appears twice:
    // with two problems there are two indented lines, then this line repeating the first.
    std::cerr << "fci: the first: " << verification.problems.front()
              << "; restore the records from a backup, or find who changed them\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Each level has its own --json variable. "records verify --json" sets verify_json, while "records
// --json verify" sets only json, which Verify never sees, so its output is text.
void AddRecordsCommands(CLI::App& app, int& exit_code) {
  static bool json = false;
  static bool verify_json = false;
  CLI::App* records = app.add_subcommand("records", "say where the calibration records are and what they hold");
  records->add_flag("--json", json, "print it as JSON");
  records->footer(
      "The records: --records FILE|URL, else FCI_RECORDS, else $XDG_DATA_HOME/fci/records.sqlite\n"
      "(~/.local/share/fci/records.sqlite). Exit codes: 0 said; 1 the records cannot be read.");
  CLI::App* verify = records->add_subcommand(
      "verify",
      "walk the audit log and check every recorded object against it; exit 1 naming the first that does "
      "not fit");
  verify->add_flag("--json", verify_json, "print the outcome as JSON");
  verify->callback([&exit_code] { exit_code = Verify(verify_json); });
  // This callback runs for "records verify" as well. Without the test the summary would follow the
  // verification, and its kExitOk could replace the failure that Verify returned.
  records->callback([records, &exit_code] {
    if (records->get_subcommands().empty()) exit_code = Summarize(json);
  });
}

}  // namespace host
