// The records of the site and of the certificates issued under a number: the site's settings,
// numbering and storing certificates, their approvals.
#include "host/records/records_store.h"
#include "host/records/records_location.h"
#include "host/records/sha256.h"
#include "host/records/site_settings.h"

namespace host {

// Settings are kept as a history, and the row with the highest id for a name is the current one. A
// setting whose current value is empty is left out of `values`, even when an older row has text,
// so storing an empty value unsets it.
bool RecordsStore::SiteValues(std::map<std::string, std::string>& values) {
  values.clear();
  std::vector<SqlRow> rows;
  // The last value of every setting.
  if (!Query("SELECT s.name, s.value FROM site_settings s WHERE s.id = (SELECT max(t.id) FROM site_settings t WHERE "
             "t.name = s.name)",
             {}, rows)) {
    return false;
  }
  for (const SqlRow& row : rows) {
    const std::string value = row.TextOr(1);
    if (!value.empty()) values[row.TextOr(0)] = value;
  }
  return true;
}

// Adds a row and leaves the earlier values in place. The row and its audit entry share one
// transaction, so a setting cannot change without being logged.
bool RecordsStore::SetSiteValue(const std::string& name, const std::string& value) {
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  const std::optional<std::int64_t> id =
      Insert("INSERT INTO site_settings (name, value, set_at, user_name) VALUES (?, ?, ?, ?)",
             {name, value, UtcTimestampNow(), actor_.user});
  if (!id || !Audit("site setting changed", "site_settings", *id)) return Ended(false);
  if (!db_->Commit()) return Fail("the records at " + location_ + " cannot be written");
  return true;
}

// All or nothing: the numbers are worked out, the certificates printed with them, then stored and
// audited, and one commit keeps the lot. Whenever it fails after numbering, `numbers` is emptied,
// so the caller does not see a number that was not recorded. `print` runs inside the write
// transaction, so other writers wait while it works.
bool RecordsStore::IssueCertificates(const std::vector<CertificateRequest>& requests, const std::string& issued_at,
                                     const CertificatePrinter& print, std::vector<std::string>& numbers) {
  numbers.clear();
  if (requests.empty()) return true;
  // Writers take turns (a transaction-wide lock on PostgreSQL, the write lock on SQLite), so the
  // sequence read here is the last one given; the unique columns refuse a number given twice
  // should anything work past that.
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  std::map<std::string, std::string> values;
  std::vector<SqlRow> rows;
  // coalesce turns the NULL of an empty table into 0, which makes the first sequence 1.
  if (!SiteValues(values) || !Query("SELECT coalesce(max(sequence), 0) FROM issued_certificates", {}, rows) ||
      rows.size() != 1) {
    return Ended(false);
  }
  const std::string prefix = SiteSettingsOf(values).certificate_prefix;
  // issued_at has to begin with its four-digit year. The year only goes into the number: the
  // sequence is the highest over all certificates and does not start again with a new year.
  const std::string year = issued_at.substr(0, 4);
  std::int64_t sequence = rows[0].IntegerOr(0);
  std::vector<std::int64_t> sequences;
  // If the last sequence given was 41, three requests get 42, 43 and 44, in the order of the
  // requests.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    sequences.push_back(++sequence);
    numbers.push_back(CertificateNumber(prefix, year, sequence));
  }
  std::vector<std::string> contents;
  std::string why;
  // One content per request is required because they are matched by position: contents[i] is
  // stored under numbers[i]. When the printer gives no reason, a general one is set.
  if (!print(numbers, contents, why) || contents.size() != requests.size()) {
    error_ = why.empty() ? std::string("the certificates were not printed") : why;
    numbers.clear();
    return Ended(false);
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // The hash is taken over the very text stored beside it, so a reader can compute it again from
    // `content`.
    const std::optional<std::int64_t> id = Insert(
        "INSERT INTO issued_certificates (number, sequence, calibration_id, tag, issued_at, content, content_hash, "
        "user_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {numbers[i], sequences[i], requests[i].calibration_id, requests[i].tag, issued_at, contents[i],
         Sha256Hex(contents[i]), actor_.user});
    if (!id || !Audit("certificate numbered", "issued_certificates", *id)) {
      numbers.clear();
      return Ended(false);
    }
  }
  if (!db_->Commit()) {
    numbers.clear();
    return Fail("the records at " + location_ + " cannot be written");
  }
  return true;
}

// Returns nothing both for an unknown number and for a failed read. error_ is cleared on entry and
// the unknown number sets no message, which lets a caller tell the two apart.
std::optional<IssuedCertificate> RecordsStore::FindCertificate(const std::string& number) {
  error_.clear();
  std::vector<SqlRow> rows;
  // Both queries run in one read transaction, so the approvals belong to the same state of the
  // records as the certificate.
  if (!db_->BeginRead()) {
    Fail("the records at " + location_ + " cannot be read");
    return std::nullopt;
  }
  if (!Query("SELECT id, number, calibration_id, tag, issued_at, content, content_hash, user_name FROM "
             "issued_certificates WHERE number = ?",
             {number}, rows)) {
    Ended(false);
    return std::nullopt;
  }
  if (rows.empty()) {
    db_->Rollback();
    return std::nullopt;
  }
  IssuedCertificate certificate;
  certificate.id = rows[0].IntegerOr(0);
  certificate.number = rows[0].TextOr(1);
  certificate.calibration_id = rows[0].IntegerOr(2);
  certificate.tag = rows[0].TextOr(3);
  certificate.issued_at = rows[0].TextOr(4);
  certificate.content = rows[0].TextOr(5);
  certificate.content_hash = rows[0].TextOr(6);
  certificate.user = rows[0].TextOr(7);
  // `rows` is used again here, so the certificate's fields have to be copied out of it before this
  // query.
  if (!Query("SELECT approved_by, approved_at, note, user_name FROM approvals WHERE certificate_id = ? ORDER BY id",
             {certificate.id}, rows)) {
    Ended(false);
    return std::nullopt;
  }
  for (const SqlRow& row : rows) {
    certificate.approvals.push_back({row.TextOr(0), row.TextOr(1), row.TextOr(2), row.TextOr(3)});
  }
  db_->Rollback();  // a read: nothing to keep
  return certificate;
}

// The check for an earlier approval and the insert share one write transaction. Since writers take
// turns, two people approving the same certificate cannot both pass the check.
bool RecordsStore::ApproveCertificate(const std::string& number, const CertificateApproval& approval) {
  error_.clear();
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  std::vector<SqlRow> rows;
  // The LEFT JOIN separates three cases in one query: no row means there is no such certificate, a
  // row with a NULL approved_by means it awaits approval, and a filled approved_by means it has
  // been approved.
  if (!Query("SELECT c.id, a.approved_by, a.approved_at FROM issued_certificates c LEFT JOIN approvals a ON "
             "a.certificate_id = c.id WHERE c.number = ? ORDER BY a.id",
             {number}, rows)) {
    return Ended(false);
  }
  if (rows.empty()) {
    error_ = "there is no certificate No. " + number + " in the records at " + location_;
    return Ended(false);
  }
  if (rows[0].Text(1)) {
    error_ = "certificate No. " + number + " was approved before, by " + rows[0].TextOr(1) + " at " +
             rows[0].TextOr(2) + "; an approval is recorded once";
    return Ended(false);
  }
  const std::optional<std::int64_t> id =
      Insert("INSERT INTO approvals (certificate_id, approved_by, approved_at, note, user_name) VALUES (?, ?, ?, ?, ?)",
             {rows[0].IntegerOr(0), approval.by, approval.at,
              approval.note.empty() ? SqlValue() : SqlValue(approval.note), actor_.user});
  if (!id || !Audit("certificate approved", "approvals", *id)) return Ended(false);
  if (!db_->Commit()) return Fail("the records at " + location_ + " cannot be written");
  return true;
}

}  // namespace host
