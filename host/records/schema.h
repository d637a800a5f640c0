// The records' schema and its migrations. The version lives in the database (SQLite's
// user_version, a one-row table fci_schema on PostgreSQL); opening brings an older schema up to
// date, each migration in the transaction that also moves the version, and refuses a newer one
// without changing anything.
#pragma once

#include <string>

#include "host/records/sql_connection.h"

namespace host {

// The schema this program writes.
inline constexpr int kRecordsSchemaVersion = 3;

// Makes the database ready for the records: new tables on first use, migrations of an older
// schema. False, with the reason in `error`, for a database newer than this program, one that
// holds something other than fci's records, or one that cannot be read or changed. `version`
// receives the version found before any migration (0 for a new database).
bool PrepareRecordsSchema(SqlConnection& db, int& version, std::string& error);

}  // namespace host
