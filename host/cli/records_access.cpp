/*
 * Settles where the calibration records are, who is using them, and opens them for the commands.
 * One string, set by --records or UseRecordsLocation, is resolved again at every call, so a change
 * applies to the next opening. Stores that are already open are not affected.
 */
#include "host/cli/records_access.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/records/records_location.h"

namespace host {
namespace {

// A function-local static lives until the program ends, so the parser can safely keep a reference
// to it and write to it later.
std::string& Option() {
  static std::string option;
  return option;
}

}  // namespace

void AddRecordsOption(CLI::App& app) {
  app.add_option("--records", Option(),
                 "the calibration records: an SQLite file, or postgresql://USER@HOST/DB of a site's server (as "
                 "FCI_RECORDS does)")
      ->type_name("FILE|URL");
}

std::string RecordsLocation() { return ResolveRecordsLocation(Option()); }

void UseRecordsLocation(const std::string& location) { Option() = location; }

RecordsActor CurrentActor() {
  RecordsActor actor;
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    // A variable that is set but empty is passed over like an unset one, so the next name gets its
    // turn.
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      actor.user = value;
      break;
    }
  }
  if (actor.user.empty()) actor.user = "unknown";
  actor.program_version = "fci " FCI_VERSION;
  return actor;
}

std::unique_ptr<RecordsStore> OpenRecordsToRecord(const std::string& consequence) {
  std::string error;
  std::unique_ptr<RecordsStore> store = RecordsStore::Open(RecordsLocation(), CurrentActor(), error);
  if (store == nullptr) {
    std::cerr << "fci: " << error << "; " << consequence
              << " (--records names other records; --no-records works without them)\n";
  }
  return store;
}

std::unique_ptr<RecordsStore> OpenRecordsToRead(bool& missing) {
  const std::string location = RecordsLocation();
  missing = false;
  // A server URL is not a path, so the file test would wrongly report it as missing.
  if (!location.empty() && !IsPostgresUrl(location)) {
    std::error_code code;
    // If the test itself fails, for instance on a folder without permission, the file is not
    // called missing. Opening it then goes ahead and any failure there is reported.
    if (!std::filesystem::exists(location, code) && !code) {
      missing = true;
      return nullptr;
    }
  }
  std::string error;
  std::unique_ptr<RecordsStore> store = RecordsStore::Open(location, CurrentActor(), error);
  if (store == nullptr) std::cerr << "fci: " << error << "\n";
  return store;
}

SiteSettings SiteOf(RecordsStore& store) {
  std::map<std::string, std::string> values;
  if (!store.SiteValues(values)) {
    std::cerr << "fci: warning: the site's settings cannot be read (" << store.error()
              << "); the certificates name no issuing laboratory and the verdicts follow simple acceptance\n";
    return {};
  }
  return SiteSettingsOf(values);
}

}  // namespace host
