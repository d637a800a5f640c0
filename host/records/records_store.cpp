/*
 * Stores downloads, uploads and certificates in an SQL database and reads them back as
 * calibrations, procedures and lists of due devices. Each write runs in one transaction together
 * with its audit entries, so a record and its trace are kept or dropped together. Failures leave a
 * message in error_ and come back as false or an empty optional. Inside a transaction,
 * Ended(false) rolls back and keeps that message. Calibrations are read with three queries in one
 * read transaction, joined in memory by id.
 */
#include "host/records/records_store.h"

#include <algorithm>
#include <unordered_map>

#include "host/records/audit_chain.h"
#include "host/records/record_calendar.h"
#include "host/records/records_location.h"
#include "host/records/schema.h"
#include "host/records/sha256.h"

namespace host {
namespace {

SqlValue Flag(const std::optional<bool>& value) {
  if (!value) return std::monostate{};
  return static_cast<std::int64_t>(*value ? 1 : 0);
}

// The pointer to member picks which of the three limits to store, so one helper serves all three
// columns; absent limits give NULL in each.
SqlValue LimitValue(const std::optional<CalibrationLimits>& limits, double CalibrationLimits::*member) {
  if (!limits) return std::monostate{};
  return (*limits).*member;
}

// Takes the columns in the order of the SQL lists (maximum error, adjustment limit, tolerance) but
// fills the struct in its own order, which starts with the tolerance. Limits count as present only
// when all three columns hold a number.
std::optional<CalibrationLimits> LimitsAt(const SqlRow& row, std::size_t max_error, std::size_t adjustment,
                                          std::size_t tolerance) {
  const std::optional<double> max = row.Real(max_error), adjust = row.Real(adjustment), point = row.Real(tolerance);
  if (!max || !adjust || !point) return std::nullopt;
  return CalibrationLimits{*point, *adjust, *max};
}

// Lets an empty text be stored as NULL, so that the database has one form for "nothing recorded"
// in these columns.
std::optional<std::string> NonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<bool> FlagAt(const SqlRow& row, std::size_t column) {
  const std::optional<std::int64_t> value = row.Integer(column);
  if (!value) return std::nullopt;
  return *value != 0;
}

// ProcedureOf reads these columns by position, so a change to the list must be made there too.
// Callers append their own WHERE, for which the trailing space is needed.
constexpr const char* kProcedureColumns =
    "SELECT p.id, d.tag, p.downloaded_at, p.downloaded_local, p.serial, p.definition, p.content_hash, p.max_error, "
    "p.adjustment_limit, p.point_tolerance, p.limits_reason FROM procedures p JOIN devices d ON d.id = p.device_id ";

StoredProcedure ProcedureOf(const SqlRow& row) {
  StoredProcedure procedure;
  procedure.id = row.IntegerOr(0);
  procedure.tag = row.TextOr(1);
  procedure.downloaded_at = row.TextOr(2);
  procedure.downloaded_local = row.TextOr(3);
  procedure.serial = row.Text(4);
  procedure.definition = row.TextOr(5);
  procedure.content_hash = row.TextOr(6);
  procedure.limits = LimitsAt(row, 7, 8, 9);
  procedure.limits_reason = row.TextOr(10);
  return procedure;
}

// The statement that adds `count` points of one result.
std::string PointsInsert(std::size_t count) {
  // Builds a single INSERT with seven placeholders per point: two points give two groups and 14
  // values. A count of 0 would leave VALUES without a group, so the caller skips results that have
  // no points.
  std::string sql = "INSERT INTO points (result_id, idx, input, expected, measured, error_pct_span, within) VALUES ";
  for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
  return sql;
}

}  // namespace

// These texts are stored in the limits_source column and read back by LimitsSourceNamed. The two
// functions must agree, or stored sources would come back as kNone.
std::string LimitsSourceName(LimitsSource source) {
  switch (source) {
    case LimitsSource::kDownload: return "download";
    case LimitsSource::kTagsFile: return "tags file";
    case LimitsSource::kNone: break;
  }
  return {};
}

LimitsSource LimitsSourceNamed(const std::string& name) {
  if (name == "download") return LimitsSource::kDownload;
  if (name == "tags file") return LimitsSource::kTagsFile;
  return LimitsSource::kNone;
}

std::unique_ptr<RecordsStore> RecordsStore::Open(const std::string& location, RecordsActor actor, std::string& error) {
  if (location.empty()) {
    error =
        "there is no place for the records: neither XDG_DATA_HOME nor HOME is set; give --records FILE or set "
        "FCI_RECORDS";
    return nullptr;
  }
  // Messages use the shown form of the location, while the connection is opened with the full one.
  const std::string shown = ShownLocation(location);
  std::string reason;
  std::unique_ptr<SqlConnection> db =
      IsPostgresUrl(location) ? OpenPostgres(location, reason) : OpenSqlite(location, reason);
  if (db == nullptr) {
    error = "the records at " + shown + " cannot be opened: " + reason;
    return nullptr;
  }
  return OpenOn(std::move(db), shown, std::move(actor), error);
}

// Takes ownership of the connection and returns a store only after the schema has been prepared.
// On failure the connection is released with the parameter, and nothing of it is left to the
// caller.
std::unique_ptr<RecordsStore> RecordsStore::OpenOn(std::unique_ptr<SqlConnection> db, std::string shown_location,
                                                   RecordsActor actor, std::string& error) {
  int found = 0;
  std::string reason;
  if (!PrepareRecordsSchema(*db, found, reason)) {
    error = "the records at " + shown_location + " cannot be used: " + reason;
    return nullptr;
  }
  return std::unique_ptr<RecordsStore>(
      new RecordsStore(std::move(db), std::move(shown_location), std::move(actor), kRecordsSchemaVersion));
}

// Returns false so that callers can write "return Fail(...)". It reads the connection's error at
// once, so call it before any other statement is run on the connection.
bool RecordsStore::Fail(const std::string& what) {
  error_ = what + ": " + db_->error();
  return false;
}

// Closes a transaction that failed. The message is saved before the rollback and put back after
// it, so the caller learns of the first failure. With true it does nothing: committing is left to
// the caller.
bool RecordsStore::Ended(bool ok) {
  if (!ok) {
    const std::string kept = error_;
    db_->Rollback();
    error_ = kept;
  }
  return ok;
}

// Empties the rows before running the statement, so one vector can serve several queries in turn.
bool RecordsStore::Query(const std::string& sql, const std::vector<SqlValue>& values, std::vector<SqlRow>& rows) {
  rows.clear();
  if (db_->Run(sql, values, &rows)) return true;
  return Fail("the records at " + location_ + " cannot be read");
}

// Appends RETURNING id, so the statement must be an INSERT without a closing semicolon and must
// add exactly one row. Anything but one row with an integer id counts as a failure; this is why
// the points, inserted many at a time, go through Run directly.
std::optional<std::int64_t> RecordsStore::Insert(const std::string& sql, const std::vector<SqlValue>& values) {
  std::vector<SqlRow> rows;
  if (!db_->Run(sql + " RETURNING id", values, &rows) || rows.size() != 1 || !rows[0].Integer(0)) {
    Fail("the records at " + location_ + " cannot be written");
    return std::nullopt;
  }
  return rows[0].Integer(0);
}

// Appends to the audit log on the same connection, and therefore inside the transaction its
// callers have begun. When it fails, they roll back, so no record stays without its entry.
bool RecordsStore::Audit(const std::string& action, const std::string& table, std::int64_t id) {
  std::string reason;
  if (AppendAuditEntry(*db_, UtcTimestampNow(), actor_, action, table, id, reason)) return true;
  // The reason given by the audit code is preferred; the connection's error fills in when that is
  // empty.
  error_ = "the audit log at " + location_ + " cannot be written: " + (reason.empty() ? db_->error() : reason);
  return false;
}

// Finds the device with this tag or adds it, and returns its id. Callers must have begun a write
// transaction, because the look-up, the insert or update and the audit entry belong together. With
// update false an existing row is left untouched.
std::optional<std::int64_t> RecordsStore::EnsureDevice(const DeviceRecord& device, bool update) {
  std::vector<SqlRow> rows;
  if (!Query("SELECT id, serial, location, make, model, interval_days FROM devices WHERE tag = ?", {device.tag},
             rows)) {
    return std::nullopt;
  }
  if (rows.empty()) {
    const std::optional<std::int64_t> id = Insert(
        "INSERT INTO devices (tag, serial, location, make, model, interval_days, added_at) VALUES (?, ?, ?, ?, "
        "?, ?, ?)",
        {device.tag, SqlText(device.serial), SqlText(device.location), SqlText(device.make), SqlText(device.model),
         SqlInteger(device.interval_days), UtcTimestampNow()});
    if (!id || !Audit("device added", "devices", *id)) return std::nullopt;
    return id;
  }
  const std::int64_t id = rows[0].IntegerOr(0);
  if (!update) return id;
  // What the tags file says of the device replaces what was recorded; what it leaves out stays.
  std::optional<std::string> serial = rows[0].Text(1), location = rows[0].Text(2), make = rows[0].Text(3),
                             model = rows[0].Text(4);
  std::optional<std::int64_t> interval = rows[0].Integer(5);
  bool changed = false;
  // A field changes only when a value is given and differs from the recorded one. With 365
  // recorded, a given 180 replaces it, while an absent interval or another 365 changes nothing.
  const auto take = [&changed](auto& field, const auto& given) {
    if (given && given != field) {
      field = given;
      changed = true;
    }
  };
  take(serial, device.serial);
  take(location, device.location);
  take(make, device.make);
  take(model, device.model);
  take(interval, device.interval_days);
  // Without a real change there is no UPDATE and no audit entry, so repeating the same download
  // does not fill the log with device changes.
  if (!changed) return id;
  if (!db_->Run("UPDATE devices SET serial = ?, location = ?, make = ?, model = ?, interval_days = ? WHERE id = ?",
                {SqlText(serial), SqlText(location), SqlText(make), SqlText(model), SqlInteger(interval), id})) {
    Fail("the records at " + location_ + " cannot be written");
    return std::nullopt;
  }
  if (!Audit("device changed", "devices", id)) return std::nullopt;
  return id;
}

// Records all procedures of a download in one transaction; a failure at any of them rolls back
// those before it. ids may be null; otherwise the new ids are appended in the order of the
// procedures.
bool RecordsStore::RecordDownload(const DownloadToRecord& download, std::vector<std::int64_t>* ids) {
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  const CalibratorIdentity& instrument = download.instrument;
  for (const ProcedureToRecord& procedure : download.procedures) {
    // A download carries the details of the tags file, so it may update a known device, unlike an
    // upload.
    const std::optional<std::int64_t> device = EnsureDevice(procedure.device, true);
    if (!device) return Ended(false);
    // The device's serial number is stored with the procedure as well, so a later change to the
    // device's row does not alter what this download recorded. The hash is taken over the
    // definition text exactly as stored.
    const std::optional<std::int64_t> id = Insert(
        "INSERT INTO procedures (device_id, downloaded_at, downloaded_local, serial, definition, content_hash, "
        "max_error, adjustment_limit, point_tolerance, limits_reason, location, instrument_manufacturer, "
        "instrument_model, instrument_serial, instrument_firmware, user_name, program_version) VALUES (?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {*device, download.downloaded_at, download.downloaded_local, SqlText(procedure.device.serial),
         procedure.definition, Sha256Hex(procedure.definition),
         LimitValue(procedure.limits, &CalibrationLimits::max_error),
         LimitValue(procedure.limits, &CalibrationLimits::adjustment_limit),
         LimitValue(procedure.limits, &CalibrationLimits::point_tolerance), SqlText(NonEmpty(procedure.limits_reason)),
         SqlText(procedure.location), SqlText(instrument.manufacturer), SqlText(instrument.model),
         SqlText(instrument.serial), SqlText(instrument.firmware), actor_.user, actor_.program_version});
    if (!id || !Audit("procedure downloaded", "procedures", *id)) return Ended(false);
    if (ids != nullptr) ids->push_back(*id);
  }
  if (!db_->Commit()) return Fail("the records at " + location_ + " cannot be written");
  return true;
}

// Records an upload and those of its calibrations that are not yet stored. Each calibration gets
// one outcome, in the order of the upload, which tells whether it was already there, under which
// id and when it was uploaded.
bool RecordsStore::RecordUpload(const UploadToRecord& upload, std::vector<CalibrationOutcome>& outcomes) {
  outcomes.clear();
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  const CalibratorIdentity& calibrator = upload.calibrator;
  // The upload's row comes first because every calibration refers to its id. It stays even when
  // all calibrations turn out to be stored already.
  const std::optional<std::int64_t> upload_id = Insert(
      "INSERT INTO uploads (uploaded_at, calibrator_manufacturer, calibrator_model, calibrator_serial, "
      "calibrator_firmware, program_version, user_name, complete, results_listed) VALUES (?, ?, ?, ?, ?, ?, ?, "
      "?, ?)",
      {upload.uploaded_at, SqlText(calibrator.manufacturer), SqlText(calibrator.model), SqlText(calibrator.serial),
       SqlText(calibrator.firmware), actor_.program_version, actor_.user,
       static_cast<std::int64_t>(upload.complete ? 1 : 0), SqlInteger(upload.results_listed)});
  if (!upload_id || !Audit("upload recorded", "uploads", *upload_id)) return Ended(false);
  // The key of a result: calibrator, tag, record and test time; a calibrator that gave no
  // serial number is one calibrator of its own.
  const std::string calibrator_serial = calibrator.serial.value_or("");
  for (const RecordedCalibration& calibration : upload.calibrations) {
    std::vector<SqlRow> rows;
    // The values follow the order of the placeholders in the query below. A calibration without an
    // as-left record passes an empty value in place of the second time.
    std::vector<SqlValue> key = {calibrator_serial, calibration.tag, calibration.as_found.test_time,
                                 calibration.as_left ? SqlValue(calibration.as_left->test_time) : SqlValue()};
    // Either record is enough for a match: a stored as-found or a stored as-left with the same
    // calibrator, tag and time marks the calibration as known. Rows added earlier in this
    // transaction are seen too, so a calibration repeated within one upload is stored once. If
    // several match, the lowest id is reported.
    if (!Query("SELECT c.id, u.uploaded_at FROM results r JOIN calibrations c ON c.id = r.calibration_id JOIN uploads "
               "u ON u.id = c.upload_id WHERE r.calibrator_serial = ? AND r.tag = ? AND ((r.record = 'as_found' AND "
               "r.test_time = ?) OR (r.record = 'as_left' AND r.test_time = ?)) ORDER BY c.id LIMIT 1",
               key, rows)) {
      return Ended(false);
    }
    if (!rows.empty()) {
      outcomes.push_back(
          {calibration.tag, calibration.as_found.test_time, true, rows[0].IntegerOr(0), rows[0].TextOr(1)});
      continue;
    }
    DeviceRecord device;
    device.tag = calibration.tag;
    // The device's own recorded serial number goes before the one the instrument recorded, which
    // serves when the former is absent.
    device.serial = calibration.device_serial ? calibration.device_serial : calibration.serial;
    // False, because an upload may add an unknown device but must not overwrite the details a tags
    // file gave.
    const std::optional<std::int64_t> device_id = EnsureDevice(device, false);
    if (!device_id) return Ended(false);
    const std::optional<CalibrationLimits>& limits = calibration.limits;
    const std::optional<CalibrationLimits>& other = calibration.tags_file_limits;
    // The test time of the calibration is that of its as-found record; the ordering, the since
    // filter and the due dates all work on this column. The values must keep the order of the
    // twenty columns named above them, with each set of limits as maximum error, adjustment limit
    // and tolerance.
    const std::optional<std::int64_t> id = Insert(
        "INSERT INTO calibrations (upload_id, device_id, tag, test_time, serial, device_serial, technician, "
        "service_note, verdict, verdict_reason, max_error, adjustment_limit, point_tolerance, limits_reason, "
        "limits_source, procedure_id, tags_file, tags_file_max_error, tags_file_adjustment_limit, "
        "tags_file_point_tolerance) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {*upload_id,
         *device_id,
         calibration.tag,
         calibration.as_found.test_time,
         SqlText(calibration.serial),
         SqlText(calibration.device_serial),
         SqlText(calibration.technician),
         SqlText(calibration.service_note),
         SqlText(NonEmpty(calibration.verdict)),
         SqlText(NonEmpty(calibration.verdict_reason)),
         LimitValue(limits, &CalibrationLimits::max_error),
         LimitValue(limits, &CalibrationLimits::adjustment_limit),
         LimitValue(limits, &CalibrationLimits::point_tolerance),
         SqlText(NonEmpty(calibration.limits_reason)),
         SqlText(NonEmpty(LimitsSourceName(calibration.limits_source))),
         SqlInteger(calibration.procedure_id),
         SqlText(calibration.tags_file),
         LimitValue(other, &CalibrationLimits::max_error),
         LimitValue(other, &CalibrationLimits::adjustment_limit),
         LimitValue(other, &CalibrationLimits::point_tolerance)});
    if (!id) return Ended(false);
    // Handles both records with one body; a null pointer stands for an as-left record that does
    // not exist.
    for (const auto& [record, result] : {std::pair{"as_found", &calibration.as_found},
                                         std::pair{"as_left", calibration.as_left ? &*calibration.as_left : nullptr}}) {
      if (result == nullptr) continue;
      // The calibrator serial and the tag are repeated in each result, so that the look-up of
      // known results can compare the whole key within this table.
      const std::optional<std::int64_t> result_id = Insert(
          "INSERT INTO results (calibration_id, record, calibrator_serial, tag, test_time, ambient_temperature, "
          "ambient_units, input_lrv, input_urv, input_units, output_lrv, output_urv, output_units, relationship, "
          "aux_manufacturer, aux_model, aux_serial, worst_error, verdict, verdict_reason) VALUES (?, ?, ?, ?, ?, ?, ?, "
          "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {*id,
           std::string(record),
           calibrator_serial,
           calibration.tag,
           result->test_time,
           SqlReal(result->ambient_temperature),
           SqlInteger(result->ambient_units),
           SqlReal(result->input_lrv),
           SqlReal(result->input_urv),
           SqlInteger(result->input_units),
           SqlReal(result->output_lrv),
           SqlReal(result->output_urv),
           SqlInteger(result->output_units),
           SqlInteger(result->relationship),
           SqlText(result->aux_manufacturer),
           SqlText(result->aux_model),
           SqlText(result->aux_serial),
           SqlReal(result->worst_error),
           SqlText(NonEmpty(result->verdict)),
           SqlText(NonEmpty(result->verdict_reason))});
      if (!result_id) return Ended(false);
      // Goes on to the next record, not to the next calibration, so the audit entry after this
      // loop is still written.
      if (result->points.empty()) continue;
      std::vector<SqlValue> values;
      values.reserve(result->points.size() * 7);
      // Flattens the points into one list, seven values each, in the column order of PointsInsert.
      // The index is stored because reading relies on it to restore the order.
      for (std::size_t i = 0; i < result->points.size(); ++i) {
        const RecordedPoint& point = result->points[i];
        values.insert(values.end(),
                      {*result_id, static_cast<std::int64_t>(i), SqlReal(point.input), SqlReal(point.expected),
                       SqlReal(point.measured), SqlReal(point.error_pct_span), Flag(point.within)});
      }
      if (!db_->Run(PointsInsert(result->points.size()), values)) {
        Fail("the records at " + location_ + " cannot be written");
        return Ended(false);
      }
    }
    // One entry stands for the whole calibration, written once its results and points are in
    // place.
    if (!Audit("calibration recorded", "calibrations", *id)) return Ended(false);
    outcomes.push_back({calibration.tag, calibration.as_found.test_time, false, *id, upload.uploaded_at});
  }
  if (!db_->Commit()) {
    // Nothing was kept, so no outcome may claim an id.
    outcomes.clear();
    return Fail("the records at " + location_ + " cannot be written");
  }
  return true;
}

// Adds a row and leaves earlier certificates of the same calibration in place; LoadCalibrations
// shows the file of the one with the highest id.
bool RecordsStore::RecordCertificate(std::int64_t calibration_id, const std::string& file,
                                     const std::string& issued_at) {
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  const std::optional<std::int64_t> id =
      Insert("INSERT INTO certificates (calibration_id, issued_at, file, user_name) VALUES (?, ?, ?, ?)",
             {calibration_id, issued_at, file, actor_.user});
  if (!id || !Audit("certificate issued", "certificates", *id)) return Ended(false);
  if (!db_->Commit()) return Fail("the records at " + location_ + " cannot be written");
  return true;
}

std::optional<DeviceRecord> RecordsStore::FindDevice(const std::string& tag) {
  // An empty result can mean that nothing was found or that the query failed. Clearing the error
  // first lets the caller tell them apart: after a plain miss it is still empty. The other
  // look-ups that return an optional do the same.
  error_.clear();
  std::vector<SqlRow> rows;
  if (!Query("SELECT tag, serial, location, make, model, interval_days FROM devices WHERE tag = ?", {tag}, rows) ||
      rows.empty()) {
    return std::nullopt;
  }
  return DeviceRecord{rows[0].TextOr(0), rows[0].Text(1), rows[0].Text(2),
                      rows[0].Text(3),   rows[0].Text(4), rows[0].Integer(5)};
}

// Finds the latest download not later than the test. The first 16 characters of a local time end
// at the minute, so a download at 2026-12-22T08:50:30 counts as 2026-12-22T08:50 and is accepted
// for a test at 08:50. Comparing as text works because the fields have fixed widths; downloads at
// the same moment are decided by the higher id.
std::optional<StoredProcedure> RecordsStore::ProcedureBefore(const std::string& tag, const std::string& test_time) {
  error_.clear();
  std::vector<SqlRow> rows;
  // The instrument's clock gives minutes: a download in the minute of the test came before it.
  if (!Query(std::string(kProcedureColumns) +
                 "WHERE d.tag = ? AND substr(p.downloaded_local, 1, 16) <= ? ORDER BY p.downloaded_local DESC, p.id "
                 "DESC LIMIT 1",
             {tag, test_time}, rows) ||
      rows.empty()) {
    return std::nullopt;
  }
  return ProcedureOf(rows[0]);
}

// The counterpart of ProcedureBefore: with > in place of <=, each download falls on exactly one
// side of the test time. For a test at 08:50 the earliest possible match is a download at 08:51.
std::optional<StoredProcedure> RecordsStore::FirstProcedureAfter(const std::string& tag, const std::string& test_time) {
  error_.clear();
  std::vector<SqlRow> rows;
  if (!Query(std::string(kProcedureColumns) +
                 "WHERE d.tag = ? AND substr(p.downloaded_local, 1, 16) > ? ORDER BY p.downloaded_local, p.id LIMIT 1",
             {tag, test_time}, rows) ||
      rows.empty()) {
    return std::nullopt;
  }
  return ProcedureOf(rows[0]);
}

std::optional<StoredProcedure> RecordsStore::LastProcedure(const std::string& tag) {
  error_.clear();
  std::vector<SqlRow> rows;
  if (!Query(std::string(kProcedureColumns) + "WHERE d.tag = ? ORDER BY p.downloaded_local DESC, p.id DESC LIMIT 1",
             {tag}, rows) ||
      rows.empty()) {
    return std::nullopt;
  }
  return ProcedureOf(rows[0]);
}

// Looks for as-found records only. A missing serial number is searched as an empty text because
// RecordUpload stores it that way; NULL would equal nothing in SQL.
std::optional<std::int64_t> RecordsStore::FindCalibration(const std::optional<std::string>& calibrator_serial,
                                                          const std::string& tag, const std::string& test_time) {
  error_.clear();
  std::vector<SqlRow> rows;
  if (!Query("SELECT calibration_id FROM results WHERE calibrator_serial = ? AND tag = ? AND record = 'as_found' AND "
             "test_time = ?",
             {calibrator_serial.value_or(""), tag, test_time}, rows) ||
      rows.empty()) {
    return std::nullopt;
  }
  return rows[0].Integer(0);
}

// Loads the calibrations that meet a condition, with their results and points. The condition is
// pasted into three queries and its values are bound anew in each, so it may name only columns of
// c: the alias p means procedures in the first query and points in the third. User input belongs
// in the values, not in the condition.
bool RecordsStore::LoadCalibrations(const std::string& where, const std::vector<SqlValue>& values,
                                    const std::string& order, std::vector<StoredCalibration>& calibrations) {
  calibrations.clear();
  if (!db_->BeginRead()) return Fail("the records at " + location_ + " cannot be read");
  std::vector<SqlRow> rows;
  // The columns are read by number below, so the list and the indexes must change together. The
  // LEFT JOIN keeps calibrations that have no procedure, and the two subqueries pick the newest
  // certificate file and certificate number, if there are any.
  const bool read = Query(
      "SELECT c.id, c.upload_id, u.uploaded_at, u.calibrator_manufacturer, u.calibrator_model, u.calibrator_serial, "
      "u.calibrator_firmware, p.downloaded_at, (SELECT x.file FROM certificates x WHERE x.calibration_id = c.id ORDER "
      "BY x.id DESC LIMIT 1), c.tag, c.serial, c.device_serial, c.technician, c.service_note, c.verdict, "
      "c.verdict_reason, c.max_error, c.adjustment_limit, c.point_tolerance, c.limits_reason, c.limits_source, "
      "c.procedure_id, c.tags_file, c.tags_file_max_error, c.tags_file_adjustment_limit, c.tags_file_point_tolerance, "
      "c.test_time, (SELECT n.number FROM issued_certificates n WHERE n.calibration_id = c.id ORDER BY n.id DESC "
      "LIMIT 1) FROM calibrations c JOIN uploads u ON u.id = c.upload_id LEFT JOIN procedures p ON p.id = "
      "c.procedure_id WHERE " +
          where + " ORDER BY " + order,
      values, rows);
  if (!read) return Ended(false);
  std::unordered_map<std::int64_t, std::size_t> by_id;
  calibrations.reserve(rows.size());
  for (const SqlRow& row : rows) {
    StoredCalibration stored;
    stored.id = row.IntegerOr(0);
    stored.upload_id = row.IntegerOr(1);
    stored.uploaded_at = row.TextOr(2);
    stored.calibrator = {row.Text(3), row.Text(4), row.Text(5), row.Text(6)};
    stored.procedure_downloaded_at = row.Text(7);
    stored.certificate = row.Text(8);
    RecordedCalibration& c = stored.calibration;
    c.tag = row.TextOr(9);
    c.serial = row.Text(10);
    c.device_serial = row.Text(11);
    c.technician = row.Text(12);
    c.service_note = row.Text(13);
    c.verdict = row.TextOr(14);
    c.verdict_reason = row.TextOr(15);
    c.limits = LimitsAt(row, 16, 17, 18);
    c.limits_reason = row.TextOr(19);
    c.limits_source = LimitsSourceNamed(row.TextOr(20));
    c.procedure_id = row.Integer(21);
    c.tags_file = row.Text(22);
    c.tags_file_limits = LimitsAt(row, 23, 24, 25);
    c.as_found.test_time = row.TextOr(26);
    stored.certificate_number = row.Text(27);
    // Taken before the push_back, so the size is the index this calibration is about to get. The
    // later queries find their calibration through it, whatever order they return rows in.
    by_id[stored.id] = calibrations.size();
    calibrations.push_back(std::move(stored));
  }
  if (calibrations.empty()) {
    db_->Rollback();  // a read: nothing to keep
    return true;
  }

  if (!Query("SELECT r.calibration_id, r.record, r.test_time, r.ambient_temperature, r.ambient_units, r.input_lrv, "
             "r.input_urv, r.input_units, r.output_lrv, r.output_urv, r.output_units, r.relationship, r.worst_error, "
             "r.verdict, r.verdict_reason, r.id, r.aux_manufacturer, r.aux_model, r.aux_serial FROM results r JOIN "
             "calibrations c ON c.id = r.calibration_id WHERE " +
                 where + " ORDER BY r.id",
             values, rows)) {
    return Ended(false);
  }
  // Holds pointers into the calibrations, which stay valid because the vector is neither grown nor
  // reordered from here on.
  std::unordered_map<std::int64_t, RecordedResult*> results;
  for (const SqlRow& row : rows) {
    const auto owner = by_id.find(row.IntegerOr(0));
    if (owner == by_id.end()) continue;
    RecordedCalibration& c = calibrations[owner->second].calibration;
    RecordedResult* result = &c.as_found;
    // The as-left record is created only when a row for it exists, so its presence in memory
    // mirrors the database.
    if (row.TextOr(1) == "as_left") {
      c.as_left.emplace();
      result = &*c.as_left;
    }
    result->test_time = row.TextOr(2);
    result->ambient_temperature = row.Real(3);
    result->ambient_units = row.Integer(4);
    result->input_lrv = row.Real(5);
    result->input_urv = row.Real(6);
    result->input_units = row.Integer(7);
    result->output_lrv = row.Real(8);
    result->output_urv = row.Real(9);
    result->output_units = row.Integer(10);
    result->relationship = row.Integer(11);
    result->worst_error = row.Real(12);
    result->verdict = row.TextOr(13);
    result->verdict_reason = row.TextOr(14);
    result->aux_manufacturer = row.Text(16);
    result->aux_model = row.Text(17);
    result->aux_serial = row.Text(18);
    // Column 15 is the result's id, under which the points query finds this record again.
    results[row.IntegerOr(15)] = result;
  }
  if (!Query("SELECT r.id, p.input, p.expected, p.measured, p.error_pct_span, p.within FROM points p JOIN results r "
             "ON r.id = p.result_id JOIN calibrations c ON c.id = r.calibration_id WHERE " +
                 where + " ORDER BY r.id, p.idx",
             values, rows)) {
    return Ended(false);
  }
  for (const SqlRow& row : rows) {
    const auto owner = results.find(row.IntegerOr(0));
    if (owner == results.end()) continue;
    // Rows arrive sorted by result and point index, so appending restores the order in which the
    // points were stored.
    owner->second->points.push_back({row.Real(1), row.Real(2), row.Real(3), row.Real(4), FlagAt(row, 5)});
  }
  db_->Rollback();  // a read: nothing to keep
  return true;
}

bool RecordsStore::History(const std::string& tag, std::vector<StoredCalibration>& calibrations) {
  // Goes through the device's id, not the tag kept with the calibration, and puts the newest test
  // first.
  return LoadCalibrations("c.device_id IN (SELECT id FROM devices WHERE tag = ?)", {tag}, "c.test_time DESC, c.id DESC",
                          calibrations);
}

bool RecordsStore::Export(const std::optional<std::string>& tag, const std::optional<std::string>& since,
                          std::vector<StoredCalibration>& calibrations) {
  // A condition that is true for every row, so that each filter can be added with AND and no
  // filter at all still gives valid SQL.
  std::string where = "1 = 1";
  std::vector<SqlValue> values;
  if (tag) {
    where += " AND c.device_id IN (SELECT id FROM devices WHERE tag = ?)";
    // Values are added in the same order as their conditions, since the placeholders are matched
    // by position.
    values.emplace_back(*tag);
  }
  if (since) {
    where += " AND c.test_time >= ?";
    // The comparison is made on text: a bare date such as 2026-12-22 sorts before
    // 2026-12-22T08:50, so tests on that day itself are included.
    values.emplace_back(*since);
  }
  return LoadCalibrations(where, values, "c.test_time, c.id", calibrations);
}

// Lists the devices whose next calibration falls on or before today plus within_days, the most
// urgent first. The due day is the last passed test plus the interval, worked out as day numbers;
// with 0 for within_days the list ends with the devices due today.
bool RecordsStore::Due(const std::string& today, std::int64_t within_days, std::vector<DueDevice>& due) {
  due.clear();
  const std::optional<std::int64_t> today_number = DayNumber(today);
  if (!today_number) {
    error_ = "\"" + today + "\" is not a date (2026-12-22)";
    return false;
  }
  std::vector<SqlRow> rows;
  // One pass over the calibrations, not one look-up per device.
  if (!Query("SELECT d.tag, d.location, d.interval_days, p.last_pass FROM devices d LEFT JOIN (SELECT device_id, "
             "max(test_time) AS last_pass FROM calibrations WHERE verdict IN ('PASS', 'ADJUSTED') GROUP BY device_id) "
             "p ON p.device_id = d.id",
             {}, rows)) {
    return false;
  }
  // The last day number that still counts as due.
  const std::int64_t horizon = *today_number + within_days;
  std::vector<std::pair<std::int64_t, DueDevice>> found;
  for (const SqlRow& row : rows) {
    DueDevice device;
    device.tag = row.TextOr(0);
    device.location = row.Text(1);
    const std::optional<std::int64_t> own = row.Integer(2);
    // A missing interval and one of zero or less both fall back to the default, so a bad entry
    // cannot make a device due on the day it passed. *own is read only when it is known to be set.
    device.default_interval = !own || *own <= 0;
    device.interval_days = device.default_interval ? kDefaultIntervalDays : *own;
    device.last_pass = row.Text(3);
    const std::optional<std::int64_t> passed = device.last_pass ? DayNumber(*device.last_pass) : std::nullopt;
    if (!passed) {
      // Never passed (or a test time that is no date): due now, before every other.
      device.last_pass.reset();
      found.emplace_back(INT64_MIN, std::move(device));
      continue;
    }
    // A pass on 2026-01-01 with an interval of 365 days is due on 2027-01-01. Seen on 2027-01-11
    // it is 10 days overdue; seen on 2026-12-27 the number is -5, that is, five days left.
    const std::int64_t due_day = *passed + device.interval_days;
    if (due_day > horizon) continue;
    device.due_date = DateOfDay(due_day);
    device.days_overdue = *today_number - due_day;
    found.emplace_back(due_day, std::move(device));
  }
  // Sorts by due day, with the tag deciding between equal days so that the order does not depend
  // on how the database returns rows.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.tag < b.second.tag;
  });
  for (auto& [day, device] : found) due.push_back(std::move(device));
  return true;
}

// Takes all figures in one statement, so that the counts belong to the same state of the records.
// With no uploads, min and max are NULL and the first and last upload stay empty.
bool RecordsStore::Summary(RecordsSummary& summary) {
  summary = {};
  summary.schema_version = schema_;
  std::vector<SqlRow> rows;
  if (!Query("SELECT (SELECT count(*) FROM devices), (SELECT count(*) FROM procedures), (SELECT count(*) FROM "
             "uploads), (SELECT count(*) FROM calibrations), (SELECT count(*) FROM results), (SELECT count(*) FROM "
             "certificates), (SELECT count(*) FROM audit_log), (SELECT min(uploaded_at) FROM uploads), (SELECT "
             "max(uploaded_at) FROM uploads)",
             {}, rows) ||
      rows.size() != 1) {
    return false;
  }
  const SqlRow& row = rows[0];
  summary.devices = row.IntegerOr(0);
  summary.procedures = row.IntegerOr(1);
  summary.uploads = row.IntegerOr(2);
  summary.calibrations = row.IntegerOr(3);
  summary.results = row.IntegerOr(4);
  summary.certificates = row.IntegerOr(5);
  summary.audit_entries = row.IntegerOr(6);
  summary.first_upload = row.Text(7);
  summary.last_upload = row.Text(8);
  return true;
}

// Checks the audit chain inside one read transaction, so that it is walked as a single state. The
// return value tells whether the check could be carried out, and the findings are in verification.
bool RecordsStore::Verify(AuditVerification& verification) {
  verification = {};
  if (!db_->BeginRead()) return Fail("the records at " + location_ + " cannot be read");
  std::string reason;
  const bool ok = VerifyAuditChain(*db_, verification, reason);
  db_->Rollback();
  // Set after the rollback and from the checker's own reason, not from the connection's error.
  if (!ok) error_ = "the records at " + location_ + " cannot be read: " + reason;
  return ok;
}

}  // namespace host
