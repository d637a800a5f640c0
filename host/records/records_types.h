// The calibration records as plain data: what a download and an upload record, and what the
// store gives back. Times are texts that sort as they read: UTC moments as
// 2026-12-22T07:50:00Z, the instrument's clock as 2026-12-22T07:50 (minutes), dates as
// 2026-12-22. Numbers are finite or absent, never NaN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/calibration/verdicts.h"
#include "host/results/checked_tag.h"
#include "host/results/reference_standards.h"

namespace host {

// Who changes the records, for every entry of the audit log.
struct RecordsActor {
  std::string user;
  std::string program_version;
};

// A device of the register, by its tag.
struct DeviceRecord {
  std::string tag;
  std::optional<std::string> serial;
  std::optional<std::string> location;  // where the device is installed
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::int64_t> interval_days;  // between calibrations; empty: the default
};

// A tag the instrument took as a procedure.
struct ProcedureToRecord {
  DeviceRecord device;
  std::string definition;  // the tag's object of the tags file, as JSON
  std::optional<CalibrationLimits> limits;
  std::string limits_reason;            // why there are none
  std::optional<std::string> location;  // the name the instrument keeps it under
};

struct DownloadToRecord {
  std::string downloaded_at;     // UTC
  std::string downloaded_local;  // the same moment on this PC's clock, 2026-12-22T08:50:00
  CalibratorIdentity instrument;
  std::vector<ProcedureToRecord> procedures;
};

// A procedure as recorded.
struct StoredProcedure {
  std::int64_t id = 0;
  std::string tag;
  std::string downloaded_at;
  std::string downloaded_local;
  std::optional<std::string> serial;
  std::string definition;
  std::string content_hash;
  std::optional<CalibrationLimits> limits;
  std::string limits_reason;
};

struct RecordedPoint {
  std::optional<double> input;
  std::optional<double> expected;
  std::optional<double> measured;
  std::optional<double> error_pct_span;
  std::optional<bool> within;
};

// One record of a calibration: as found or as left.
struct RecordedResult {
  std::string test_time;  // the instrument's clock
  std::optional<double> ambient_temperature;
  std::optional<std::int64_t> ambient_units;
  std::optional<double> input_lrv, input_urv;
  std::optional<std::int64_t> input_units;
  std::optional<double> output_lrv, output_urv;
  std::optional<std::int64_t> output_units;
  std::optional<std::int64_t> relationship;
  // The reference the technician measured with.
  std::optional<std::string> aux_manufacturer, aux_model, aux_serial;
  std::optional<double> worst_error;  // % of span, with its sign
  std::string verdict;                // PASS, FAIL, or empty
  std::string verdict_reason;
  std::vector<RecordedPoint> points;
};

// Where the limits of a verdict came from.
enum class LimitsSource { kNone, kDownload, kTagsFile };
// "download", "tags file", "" and back; an unknown text reads as kNone.
std::string LimitsSourceName(LimitsSource source);
LimitsSource LimitsSourceNamed(const std::string& name);

// One uploaded tag, read whole: its two records and the verdict.
struct RecordedCalibration {
  std::string tag;
  std::optional<std::string> serial;         // as the instrument recorded it
  std::optional<std::string> device_serial;  // the device's recorded serial number, when it differs
  std::optional<std::string> technician;
  std::optional<std::string> service_note;
  std::string verdict;  // PASS, FAIL, ADJUSTED, or empty
  std::string verdict_reason;
  std::optional<CalibrationLimits> limits;  // those the verdict used
  std::string limits_reason;                // why there are none
  LimitsSource limits_source = LimitsSource::kNone;
  std::optional<std::int64_t> procedure_id;  // the download the limits came from
  // A tags file named at the upload, and its limits when they differ from the downloaded ones
  // (the verdict used those of the download; both are kept).
  std::optional<std::string> tags_file;
  std::optional<CalibrationLimits> tags_file_limits;
  RecordedResult as_found;
  std::optional<RecordedResult> as_left;
};

struct UploadToRecord {
  std::string uploaded_at;  // UTC
  CalibratorIdentity calibrator;
  bool complete = false;
  std::optional<std::int64_t> results_listed;
  std::vector<RecordedCalibration> calibrations;
};

// What recording one calibration came to.
struct CalibrationOutcome {
  std::string tag;
  std::string test_time;  // as found
  bool already_recorded = false;
  std::int64_t calibration_id = 0;  // the new one, or the one recorded before
  std::string recorded_at;          // when its upload was recorded (UTC)
};

// A calibration as the records keep it, with its upload.
struct StoredCalibration {
  std::int64_t id = 0;
  std::int64_t upload_id = 0;
  std::string uploaded_at;
  CalibratorIdentity calibrator;
  std::optional<std::string> procedure_downloaded_at;
  std::optional<std::string> certificate;         // the file of the last certificate written for it
  std::optional<std::string> certificate_number;  // the number of the last certificate issued for it
  RecordedCalibration calibration;
};

// A device due for calibration.
struct DueDevice {
  std::string tag;
  std::optional<std::string> location;
  std::int64_t interval_days = 0;
  bool default_interval = false;         // the device has none of its own
  std::optional<std::string> last_pass;  // test time of the last passing calibration
  std::optional<std::string> due_date;   // empty: never passed, due now
  std::int64_t days_overdue = 0;         // negative: days left
};

// An approval of a certificate: who approved it and when, with what they noted.
struct CertificateApproval {
  std::string by;
  std::string at;  // UTC
  std::string note;
  std::string user;  // the account that recorded it
};

// A certificate issued under a number, with its content as it was printed.
struct IssuedCertificate {
  std::int64_t id = 0;
  std::string number;
  std::int64_t calibration_id = 0;
  std::string tag;
  std::string issued_at;  // UTC
  std::string content;
  std::string content_hash;  // SHA-256 of the content
  std::string user;
  std::vector<CertificateApproval> approvals;  // oldest first
};

// A certificate to be numbered: the calibration it is for.
struct CertificateRequest {
  std::int64_t calibration_id = 0;
  std::string tag;
};

struct RecordsSummary {
  int schema_version = 0;
  std::int64_t devices = 0, procedures = 0, uploads = 0, calibrations = 0, results = 0, certificates = 0,
               audit_entries = 0;
  std::optional<std::string> first_upload, last_upload;
};

// One calibration of a reference standard in the register: what `fci standards add` enters
// (the id, time and user are the register's own) and what the register gives back.
struct RegisteredStandard {
  std::int64_t id = 0;
  std::string serial;
  StandardEntry entry;
  std::string added_at;  // UTC
  std::string user;
};

// What walking the audit chain found: nothing in `problems` when every entry follows the one
// before it and every object is as its last entry recorded it; else the first problem first.
struct AuditVerification {
  std::int64_t entries = 0;
  std::vector<std::string> problems;
};

}  // namespace host
