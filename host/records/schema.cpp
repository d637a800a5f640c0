/*
 * Builds and upgrades the tables of the calibration records on SQLite and PostgreSQL, and turns
 * away a database that belongs to something else or carries a newer version. PrepareRecordsSchema
 * reads the state with ReadVersion, lets Refused judge it before changing anything, then reads and
 * judges again inside a write transaction before it runs the scripts. Each script fills the
 * dialect's key into a shared table text and adds the triggers that refuse changes. WriteVersion
 * follows each script in the same transaction, so tables and version number roll back together.
 */
#include "host/records/schema.h"

#include <vector>

namespace host {
namespace {

// "FCIR": marks an SQLite file as fci's records.
constexpr std::int64_t kApplicationId = 0x46434952;

// The tables of version 1, in the words both databases take; {id} is the dialect's
// self-numbering key.
constexpr const char* kTablesV1 = R"sql(
CREATE TABLE devices (
  id {id},
  tag TEXT NOT NULL UNIQUE,
  serial TEXT,
  location TEXT,
  make TEXT,
  model TEXT,
  interval_days BIGINT,
  added_at TEXT NOT NULL
);
CREATE TABLE procedures (
  id {id},
  device_id BIGINT NOT NULL REFERENCES devices(id),
  downloaded_at TEXT NOT NULL,
  downloaded_local TEXT NOT NULL,
  serial TEXT,
  definition TEXT NOT NULL,
  content_hash TEXT NOT NULL,
  max_error DOUBLE PRECISION,
  adjustment_limit DOUBLE PRECISION,
  point_tolerance DOUBLE PRECISION,
  limits_reason TEXT,
  location TEXT,
  instrument_manufacturer TEXT,
  instrument_model TEXT,
  instrument_serial TEXT,
  instrument_firmware TEXT,
  user_name TEXT NOT NULL,
  program_version TEXT NOT NULL
);
CREATE INDEX procedures_by_device ON procedures (device_id, downloaded_local);
CREATE TABLE uploads (
  id {id},
  uploaded_at TEXT NOT NULL,
  calibrator_manufacturer TEXT,
  calibrator_model TEXT,
  calibrator_serial TEXT,
  calibrator_firmware TEXT,
  program_version TEXT NOT NULL,
  user_name TEXT NOT NULL,
  complete BIGINT NOT NULL,
  results_listed BIGINT
);
CREATE TABLE calibrations (
  id {id},
  upload_id BIGINT NOT NULL REFERENCES uploads(id),
  device_id BIGINT NOT NULL REFERENCES devices(id),
  tag TEXT NOT NULL,
  test_time TEXT NOT NULL,
  serial TEXT,
  device_serial TEXT,
  technician TEXT,
  service_note TEXT,
  verdict TEXT,
  verdict_reason TEXT,
  max_error DOUBLE PRECISION,
  adjustment_limit DOUBLE PRECISION,
  point_tolerance DOUBLE PRECISION,
  limits_reason TEXT,
  limits_source TEXT,
  procedure_id BIGINT REFERENCES procedures(id),
  tags_file TEXT,
  tags_file_max_error DOUBLE PRECISION,
  tags_file_adjustment_limit DOUBLE PRECISION,
  tags_file_point_tolerance DOUBLE PRECISION
);
CREATE INDEX calibrations_by_device ON calibrations (device_id, test_time);
CREATE INDEX calibrations_by_upload ON calibrations (upload_id);
CREATE TABLE results (
  id {id},
  calibration_id BIGINT NOT NULL REFERENCES calibrations(id),
  record TEXT NOT NULL CHECK (record IN ('as_found', 'as_left')),
  calibrator_serial TEXT NOT NULL,
  tag TEXT NOT NULL,
  test_time TEXT NOT NULL,
  ambient_temperature DOUBLE PRECISION,
  ambient_units BIGINT,
  input_lrv DOUBLE PRECISION,
  input_urv DOUBLE PRECISION,
  input_units BIGINT,
  output_lrv DOUBLE PRECISION,
  output_urv DOUBLE PRECISION,
  output_units BIGINT,
  relationship BIGINT,
  aux_manufacturer TEXT,
  aux_model TEXT,
  aux_serial TEXT,
  worst_error DOUBLE PRECISION,
  verdict TEXT,
  verdict_reason TEXT,
  UNIQUE (calibrator_serial, tag, record, test_time)
);
CREATE INDEX results_by_calibration ON results (calibration_id);
CREATE TABLE points (
  result_id BIGINT NOT NULL REFERENCES results(id),
  idx BIGINT NOT NULL,
  input DOUBLE PRECISION,
  expected DOUBLE PRECISION,
  measured DOUBLE PRECISION,
  error_pct_span DOUBLE PRECISION,
  within BIGINT,
  PRIMARY KEY (result_id, idx)
);
CREATE TABLE certificates (
  id {id},
  calibration_id BIGINT NOT NULL REFERENCES calibrations(id),
  issued_at TEXT NOT NULL,
  file TEXT NOT NULL,
  user_name TEXT NOT NULL
);
CREATE INDEX certificates_by_calibration ON certificates (calibration_id);
CREATE TABLE audit_log (
  seq BIGINT PRIMARY KEY,
  at TEXT NOT NULL,
  user_name TEXT NOT NULL,
  action TEXT NOT NULL,
  object TEXT NOT NULL,
  content_hash TEXT NOT NULL,
  previous_hash TEXT NOT NULL,
  hash TEXT NOT NULL
);
)sql";

// What is recorded is never changed or removed by fci: the tables refuse it. (A device's
// location or interval may change; it is never removed.)
const std::vector<const char*> kAppendOnly = {"procedures", "uploads",      "calibrations", "results",
                                              "points",     "certificates", "audit_log"};

// Puts `by` in place of each `token`. The search goes on behind the inserted text, so a `by` that
// itself contained the token would not be replaced again without end. `token` must not be empty,
// since an empty one is found at every position.
std::string Replaced(std::string text, const std::string& token, const std::string& by) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size())) {
    text.replace(at, token.size(), by);
  }
  return text;
}

// The tables and triggers that take an empty database to version 1. A database already at version
// 1 or later does not run this again, so an edit here reaches new databases alone; a change for
// existing ones needs a migration of its own.
std::string VersionOneScript(SqlDialect dialect) {
  if (dialect == SqlDialect::kSqlite) {
    std::string script = Replaced(kTablesV1, "{id}", "INTEGER PRIMARY KEY");
    // The list may name only tables that kTablesV1 creates. `standards` arrives with version 2 and
    // brings its own triggers; listed here, it would make this script fail on a new database.
    for (const char* table : kAppendOnly) {
      const std::string name = table;
      // An SQLite trigger answers to one kind of event, so each table gets one for UPDATE and one
      // for DELETE. RAISE(ABORT) undoes the statement that fired it and gives the text as its
      // error.
      script += "CREATE TRIGGER " + name + "_no_update BEFORE UPDATE ON " + name +
                " BEGIN SELECT RAISE(ABORT, 'the calibration records are append-only: " + name +
                " cannot be changed'); END;\n";
      script += "CREATE TRIGGER " + name + "_no_delete BEFORE DELETE ON " + name +
                " BEGIN SELECT RAISE(ABORT, 'the calibration records are append-only: " + name +
                " cannot be removed from'); END;\n";
    }
    // Devices are guarded against DELETE alone, because their rows must stay open to UPDATE.
    script +=
        "CREATE TRIGGER devices_no_delete BEFORE DELETE ON devices BEGIN SELECT RAISE(ABORT, 'the calibration "
        "records are append-only: devices cannot be removed from'); END;\n";
    return script;
  }
  std::string script = Replaced(kTablesV1, "{id}", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  // One function serves the triggers of all guarded tables: PostgreSQL fills the two % with the
  // operation and the table, as in "UPDATE on results refused". It must be created before the
  // triggers that name it.
  script +=
      "CREATE FUNCTION fci_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
      "'the calibration records are append-only: % on % refused', TG_OP, TG_TABLE_NAME; END $$;\n";
  for (const char* table : kAppendOnly) {
    const std::string name = table;
    script += "CREATE TRIGGER " + name + "_append_only BEFORE UPDATE OR DELETE ON " + name +
              " FOR EACH ROW EXECUTE FUNCTION fci_refuse_change();\n";
    // TRUNCATE does not fire row triggers in PostgreSQL, so it needs a statement trigger besides
    // the one for UPDATE and DELETE.
    script += "CREATE TRIGGER " + name + "_no_truncate BEFORE TRUNCATE ON " + name +
              " FOR EACH STATEMENT EXECUTE FUNCTION fci_refuse_change();\n";
  }
  script +=
      "CREATE TRIGGER devices_no_delete BEFORE DELETE ON devices FOR EACH ROW EXECUTE FUNCTION "
      "fci_refuse_change();\n"
      "CREATE TRIGGER devices_no_truncate BEFORE TRUNCATE ON devices FOR EACH STATEMENT EXECUTE FUNCTION "
      "fci_refuse_change();\n";
  return script;
}

// Version 2: the register of reference standards. Each calibration of a standard is one entry,
// never changed or removed: a standard calibrated again gets an entry of its own.
std::string StandardsRegisterScript(SqlDialect dialect) {
  // The two UNIQUE rules keep one calibration from being entered twice: a serial number may come
  // again only with both another calibration date and another certificate. The same certificate
  // under a new date is refused, and so is a second certificate for the same date.
  std::string script = Replaced(
      R"sql(
CREATE TABLE standards (
  id {id},
  serial TEXT NOT NULL,
  kind TEXT NOT NULL,
  calibrated TEXT NOT NULL,
  due TEXT NOT NULL,
  certificate TEXT NOT NULL,
  uncertainty TEXT,
  added_at TEXT NOT NULL,
  user_name TEXT NOT NULL,
  UNIQUE (serial, calibrated),
  UNIQUE (serial, certificate)
);
)sql",
      "{id}",
      dialect == SqlDialect::kSqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  if (dialect == SqlDialect::kSqlite) {
    for (const char* change : {"UPDATE", "DELETE"}) {
      // The first letter picks the lower-case ending of the name: "UPDATE" gives
      // standards_no_update, "DELETE" gives standards_no_delete.
      script += std::string("CREATE TRIGGER standards_no_") + (change[0] == 'U' ? "update" : "delete") + " BEFORE " +
                change +
                " ON standards BEGIN SELECT RAISE(ABORT, 'the calibration records are append-only: standards cannot "
                "be changed or removed from'); END;\n";
    }
    return script;
  }
  // Relies on fci_refuse_change(), which the version 1 script created, so this script cannot run
  // before that one.
  return script +
         "CREATE TRIGGER standards_append_only BEFORE UPDATE OR DELETE ON standards FOR EACH ROW EXECUTE FUNCTION "
         "fci_refuse_change();\n"
         "CREATE TRIGGER standards_no_truncate BEFORE TRUNCATE ON standards FOR EACH STATEMENT EXECUTE FUNCTION "
         "fci_refuse_change();\n";
}

// The migrations in order: entry i brings version i to version i + 1.
using Migration = std::string (*)(SqlDialect);
const std::vector<Migration> kMigrations = {VersionOneScript, StandardsRegisterScript};

// What the database holds now: its version, and for SQLite whether it is marked as ours and
// whether it holds any table at all. Reads only.
struct Found {
  int version = 0;
  // Only the SQLite branch of ReadVersion sets this; on PostgreSQL it stays true, and Refused then
  // judges by the version alone.
  bool ours = true;
};

// Fills `found` without changing the database; false, with `error` set, when a query fails or does
// not give exactly one row. On PostgreSQL without the table fci_schema, `found` is left as it
// came, which for a fresh Found means version 0.
bool ReadVersion(SqlConnection& db, Found& found, std::string& error) {
  std::vector<SqlRow> rows;
  if (db.dialect() == SqlDialect::kSqlite) {
    if (!db.Run("SELECT (SELECT user_version FROM pragma_user_version), (SELECT application_id FROM "
                "pragma_application_id), (SELECT count(*) FROM sqlite_master)",
                {}, &rows) ||
        rows.size() != 1) {
      error = db.error();
      return false;
    }
    const std::int64_t version = rows[0].IntegerOr(0), application = rows[0].IntegerOr(1),
                       objects = rows[0].IntegerOr(2);
    // Brought into the range 0 to 2^30 before the cast to int; a negative user_version reads as 0.
    found.version = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(version, 0), 1 << 30));
    // A file is ours when it carries the mark, or when it has neither a mark nor any object. With
    // application id 0 and three objects in sqlite_master it is somebody else's, whatever its
    // user_version says.
    found.ours = application == kApplicationId || (application == 0 && objects == 0);
    return true;
  }
  if (!db.Run("SELECT to_regclass('fci_schema') IS NOT NULL", {}, &rows) || rows.size() != 1) {
    error = db.error();
    return false;
  }
  if (rows[0].IntegerOr(0) == 0) return true;  // a new database: version 0
  // Drops the row of the first query, so that the size check below counts the answer to this one
  // alone.
  rows.clear();
  // max() gives one row even for an empty table; its NULL then reads as 0.
  if (!db.Run("SELECT max(version) FROM fci_schema", {}, &rows) || rows.size() != 1) {
    error = db.error();
    return false;
  }
  // The column is a BIGINT, so a plain cast could wrap: 4294967297 would become 1 and pass for an
  // old schema. Limited to 2^30 first, it becomes 1073741824 and is refused as newer.
  found.version = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(rows[0].IntegerOr(0), 0), 1 << 30));
  return true;
}

// True, with the reason in `error`, when the database must be left alone; `error` is untouched
// otherwise. Ownership is tested first because another program's version number means nothing
// here: a foreign file with user_version 7 is reported as foreign, not as a newer schema.
bool Refused(const Found& found, std::string& error) {
  if (!found.ours) {
    error = "it is a database of another program, not fci's calibration records; name another file";
    return true;
  }
  if (found.version > kRecordsSchemaVersion) {
    error = "its schema is version " + std::to_string(found.version) + ", newer than this fci knows (version " +
            std::to_string(kRecordsSchemaVersion) +
            "); it was left as it is: use the fci that wrote it, or a newer one";
    return true;
  }
  return false;
}

// Records `version` within the caller's open transaction. On false the reason is in db.error().
bool WriteVersion(SqlConnection& db, int version) {
  const std::string number = std::to_string(version);
  if (db.dialect() == SqlDialect::kSqlite) {
    // Both numbers sit in the SQLite file's header and roll back with the transaction. The mark is
    // written at every step, so a new file becomes recognisable together with its first tables.
    return db.RunScript("PRAGMA user_version = " + number +
                        "; PRAGMA application_id = " + std::to_string(kApplicationId) + ";");
  }
  // The table is made only on the step to version 1, since a second CREATE would fail. The DELETE
  // before the INSERT keeps it at one row.
  if (version == 1 && !db.RunScript("CREATE TABLE fci_schema (version BIGINT NOT NULL);")) return false;
  return db.RunScript("DELETE FROM fci_schema; INSERT INTO fci_schema (version) VALUES (" + number + ");");
}

}  // namespace

bool PrepareRecordsSchema(SqlConnection& db, int& version, std::string& error) {
  Found found;
  if (!ReadVersion(db, found, error)) return false;
  // Set before the refusal, so the caller learns the version of a refused database too. The second
  // reading below does not update it: if another program migrates in between, the caller still
  // gets the earlier number.
  version = found.version;
  if (Refused(found, error)) return false;
  // Only now, with the file known to be ours, is it changed: the log beside it from here on.
  if (db.dialect() == SqlDialect::kSqlite && !db.RunScript("PRAGMA journal_mode = WAL;")) {
    error = db.error();
    return false;
  }
  // A current schema returns here without waiting for a turn to write.
  if (found.version == kRecordsSchemaVersion) return true;

  if (!db.BeginWrite()) {
    error = db.error();
    return false;
  }
  // Another program may have brought it up to date while this one waited for its turn.
  if (!ReadVersion(db, found, error) || Refused(found, error)) {
    db.Rollback();
    return false;
  }
  for (int from = found.version; from < kRecordsSchemaVersion; ++from) {
    if (!db.RunScript(kMigrations[static_cast<std::size_t>(from)](db.dialect())) || !WriteVersion(db, from + 1)) {
      // The message is put together before Rollback, because db.error() speaks of the last call.
      error = "the schema could not be brought to version " + std::to_string(from + 1) + ": " + db.error();
      // Undoes every step of this turn, not just the failed one: if the step to version 2 fails on
      // a new database, the tables of version 1 go too and it is back at 0.
      db.Rollback();
      return false;
    }
  }
  // Also reached with no step run, when the second reading found the schema already current.
  if (!db.Commit()) {
    error = db.error();
    return false;
  }
  return true;
}

}  // namespace host
