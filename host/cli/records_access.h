// What the commands of fci share about the calibration records: the option --records (of the
// whole program, as FCI_RECORDS), --no-records of the commands that record, who is working,
// and opening the records with a message that says where they are and what to check.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "host/records/records_store.h"
#include "host/records/site_settings.h"

namespace host {

// --records FILE|URL on the program; the location the commands use from then on.
void AddRecordsOption(CLI::App& app);
// --records, else FCI_RECORDS, else the file in the user's data folder.
std::string RecordsLocation();
// The demo records into a folder of its own.
void UseRecordsLocation(const std::string& location);

// The user (USER, else LOGNAME, else USERNAME, else "unknown") and this fci's version.
RecordsActor CurrentActor();

// Opens the records to change them (made on first use). Null, with the reason on standard
// error followed by `consequence` ("nothing was read from the instrument"), when they cannot.
std::unique_ptr<RecordsStore> OpenRecordsToRecord(const std::string& consequence);

// Opens the records to read them. A records file that does not exist yet is not made: then
// `missing` is true and the result null, with nothing said. Null with `missing` false, and
// the reason on standard error, when they cannot be read.
std::unique_ptr<RecordsStore> OpenRecordsToRead(bool& missing);

// The site's settings as the records hold them; the defaults (and a warning on standard error)
// when they cannot be read.
SiteSettings SiteOf(RecordsStore& store);

}  // namespace host
