// The audit log of the records. Every change appends one entry: when, who, what was done, to
// which object ("calibrations/7"), the hash of the object's content as it then stood, and
// the hash of the entry before it, as a commit names its parent. The object's content is its
// rows read back from the database (a calibration with its results and every point), so a
// value changed behind fci's back, a row added or one removed no longer fits its entry, and an
// entry changed or removed breaks the chain after it.
#pragma once

#include <cstdint>
#include <string>

#include "host/records/records_types.h"
#include "host/records/sql_connection.h"

namespace host {

// The hash before the first entry.
inline constexpr const char* kAuditGenesis = "0000000000000000000000000000000000000000000000000000000000000000";

// Appends an entry for the row `id` of `table` (devices, standards, procedures, uploads,
// calibrations or certificates) inside the caller's write transaction. False, with the reason in the
// connection's error() or in `error`, when it could not.
bool AppendAuditEntry(SqlConnection& db, const std::string& at, const RecordsActor& actor, const std::string& action,
                      const std::string& table, std::int64_t id, std::string& error);

// Walks the whole chain, then checks every object against its last entry and looks for rows
// no entry recorded. Inside the caller's read transaction.
bool VerifyAuditChain(SqlConnection& db, AuditVerification& verification, std::string& error);

}  // namespace host
