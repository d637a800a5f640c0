// The calibration records: the devices, the procedures downloaded to the field, the uploads
// with every calibration read whole, the certificates issued, and an audit log in which every
// entry holds the hash of the one before it. Nothing recorded is changed or removed; each
// recording is one transaction, so a record is either all there or not there at all, and
// several programs (on one PC, or on a site's PCs sharing a server) may record at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/records/records_types.h"
#include "host/records/sql_connection.h"

namespace host {

// The interval between calibrations of a device that has none of its own.
inline constexpr std::int64_t kDefaultIntervalDays = 365;

class RecordsStore {
 public:
  // Opens the records at `location` (a file, created on first use, or a postgresql:// URL),
  // bringing an older schema up to date. Null, with the reason in `error`, when they cannot be
  // opened or are newer than this program.
  static std::unique_ptr<RecordsStore> Open(const std::string& location, RecordsActor actor, std::string& error);
  // The same over a connection already made (the tests' own).
  static std::unique_ptr<RecordsStore> OpenOn(std::unique_ptr<SqlConnection> db, std::string shown_location,
                                              RecordsActor actor, std::string& error);

  // The location as it may be shown (a URL without its password).
  const std::string& location() const { return location_; }
  // Why the last call failed.
  const std::string& error() const { return error_; }

  // Every procedure of the download, with its device added or brought up to date. `ids`
  // receives the new procedures' ids in order.
  [[nodiscard]] bool RecordDownload(const DownloadToRecord& download, std::vector<std::int64_t>* ids = nullptr);
  // The upload and each calibration not recorded before (same calibrator, tag, record and test
  // time); `outcomes` says for each which it was.
  [[nodiscard]] bool RecordUpload(const UploadToRecord& upload, std::vector<CalibrationOutcome>& outcomes);
  // A certificate written for a recorded calibration.
  [[nodiscard]] bool RecordCertificate(std::int64_t calibration_id, const std::string& file,
                                       const std::string& issued_at);

  // The site's settings as last set, by name (those never set are absent).
  [[nodiscard]] bool SiteValues(std::map<std::string, std::string>& values);
  // Sets one (an empty value unsets it); the old value stays in the records.
  [[nodiscard]] bool SetSiteValue(const std::string& name, const std::string& value);

  // Prints the certificates under `numbers` (one per request, in order) and gives back their
  // content; false, with the reason in `error`, when they could not be printed.
  using CertificatePrinter = std::function<bool(const std::vector<std::string>& numbers,
                                                std::vector<std::string>& contents, std::string& error)>;
  // Numbers a certificate for each request and stores it with its content, all in one
  // transaction: the numbers are the site's prefix, the year of `issued_at` and the next of a
  // sequence that the store keeps and never gives twice, also to PCs that share the records.
  // `print` runs inside the transaction; when it fails nothing is stored and no number is used.
  [[nodiscard]] bool IssueCertificates(const std::vector<CertificateRequest>& requests, const std::string& issued_at,
                                       const CertificatePrinter& print, std::vector<std::string>& numbers);
  // The certificate of `number` with its approvals; empty when there is none or the records
  // could not be read (then error() says so, and it is empty otherwise).
  std::optional<IssuedCertificate> FindCertificate(const std::string& number);
  // Records an approval of the certificate `number`. False when there is no such certificate,
  // it was approved before, or the records could not be written; error() says which.
  [[nodiscard]] bool ApproveCertificate(const std::string& number, const CertificateApproval& approval);

  // Enters a calibration of a reference standard in the register, `today` (2026-12-22) being
  // the date it is entered. Refused, with the reason in error(), for a serial number, kind or
  // certificate number that is empty or holds a control character, a date that is not one, a
  // calibration dated after today, a due date not after the calibration, or a calibration of
  // that standard already registered (the same date, or the same certificate number).
  [[nodiscard]] bool RegisterStandard(const RegisteredStandard& standard, const std::string& today,
                                      std::int64_t* id = nullptr);
  // Every entry of the register, by serial number, then oldest calibration first.
  [[nodiscard]] bool Standards(std::vector<RegisteredStandard>& standards);
  // The entry of `serial` that held on `day` (2026-12-22): its last calibration on or before
  // that day; without one, its first calibration after it (then `after` is true). Empty when
  // the register has none of it, or cannot be read (then error() says so).
  std::optional<RegisteredStandard> StandardOn(const std::string& serial, const std::string& day, bool& after);

  // Lookups; empty when there is none or the records could not be read (then error() says so,
  // and it is empty otherwise).
  std::optional<DeviceRecord> FindDevice(const std::string& tag);
  // The last procedure of `tag` downloaded at or before `test_time` (the instrument's clock,
  // taken to be this PC's, to the minute).
  std::optional<StoredProcedure> ProcedureBefore(const std::string& tag, const std::string& test_time);
  // The first procedure of `tag` downloaded after `test_time`.
  std::optional<StoredProcedure> FirstProcedureAfter(const std::string& tag, const std::string& test_time);
  // The last procedure of `tag` downloaded at all.
  std::optional<StoredProcedure> LastProcedure(const std::string& tag);
  // The calibration of this calibrator and tag tested as found at `test_time`.
  std::optional<std::int64_t> FindCalibration(const std::optional<std::string>& calibrator_serial,
                                              const std::string& tag, const std::string& test_time);

  // Every calibration of a device, newest first; false when the records could not be read.
  [[nodiscard]] bool History(const std::string& tag, std::vector<StoredCalibration>& calibrations);
  // Devices whose last passing calibration (PASS or ADJUSTED) is older than their interval, or
  // becomes so within `within_days` of `today` (2026-12-22), and those never passed: oldest
  // first, those never passed before all.
  [[nodiscard]] bool Due(const std::string& today, std::int64_t within_days, std::vector<DueDevice>& due);
  // Every calibration, oldest first; only of `tag` when given, only tested on or after `since`
  // (2026-12-22) when given.
  [[nodiscard]] bool Export(const std::optional<std::string>& tag, const std::optional<std::string>& since,
                            std::vector<StoredCalibration>& calibrations);
  [[nodiscard]] bool Summary(RecordsSummary& summary);
  // Walks the audit chain and checks every recorded object against its last entry.
  [[nodiscard]] bool Verify(AuditVerification& verification);

 private:
  RecordsStore(std::unique_ptr<SqlConnection> db, std::string location, RecordsActor actor, int schema)
      : db_(std::move(db)), location_(std::move(location)), actor_(std::move(actor)), schema_(schema) {}

  bool Fail(const std::string& what);
  bool Query(const std::string& sql, const std::vector<SqlValue>& values, std::vector<SqlRow>& rows);
  std::optional<std::int64_t> Insert(const std::string& sql, const std::vector<SqlValue>& values);
  // Appends an entry for `object` ("calibrations/7") with its content as it now stands.
  bool Audit(const std::string& action, const std::string& table, std::int64_t id);
  // The device of `tag`, added (or, with `update`, brought up to date) as `device` says.
  std::optional<std::int64_t> EnsureDevice(const DeviceRecord& device, bool update);
  bool LoadCalibrations(const std::string& where, const std::vector<SqlValue>& values, const std::string& order,
                        std::vector<StoredCalibration>& calibrations);
  bool Ended(bool ok);

  std::unique_ptr<SqlConnection> db_;
  std::string location_;
  RecordsActor actor_;
  int schema_ = 0;
  std::string error_;
};

}  // namespace host
