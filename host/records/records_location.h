// Where the calibration records are: --records, else FCI_RECORDS, else the user's data folder
// ($XDG_DATA_HOME/fci/records.sqlite, else ~/.local/share/fci/records.sqlite). A location is an
// SQLite file's path or a postgresql:// (or postgres://) URL of a site's shared server.
#pragma once

#include <string>

namespace host {

// The records file in the user's data folder; empty when neither XDG_DATA_HOME (absolute) nor
// HOME is set.
std::string DefaultRecordsFile();

// `option` when given, else FCI_RECORDS when set and not empty, else DefaultRecordsFile().
std::string ResolveRecordsLocation(const std::string& option);

// The location names a PostgreSQL server.
bool IsPostgresUrl(const std::string& location);

// The location as it may be shown: a URL without its password (neither after the user name
// nor as a password= parameter); a path as it is.
std::string ShownLocation(const std::string& location);

// The password a URL carries (after the user name, or as a password= parameter), as written
// in it; empty when none.
std::string UrlPassword(const std::string& url);

// `text` with every occurrence of `secret`, as written and percent-decoded, replaced by "***".
std::string WithoutSecret(std::string text, const std::string& secret);

}  // namespace host
