// The register of reference standards in the records: entering a calibration of a standard,
// listing them, and finding the one that held on a test date.
#include <algorithm>

#include "host/records/record_calendar.h"
#include "host/records/records_store.h"

namespace host {
namespace {

// Counted in bytes, so a letter that takes two bytes in UTF-8 counts twice.
constexpr std::size_t kMaxText = 200;

// Why `text` cannot stand in the register; empty when it can.
std::string TextProblem(const char* name, const std::string& text, bool required) {
  if (required && text.empty()) return std::string("the ") + name + " is empty";
  if (text.size() > kMaxText)
    return std::string("the ") + name + " is longer than " + std::to_string(kMaxText) + " bytes";
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass for a control
    // character below 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (control) return std::string("the ") + name + " holds a control character";
  return {};
}

// The day number of a date written exactly as 2026-12-22.
std::optional<std::int64_t> ExactDay(const std::string& text) {
  // The day number must write back to the very same text, so a spelling that DayNumber might read
  // loosely is refused. StandardOn compares these dates as text, which is right only while they
  // all have this one form.
  const std::optional<std::int64_t> day = text.size() == 10 ? DayNumber(text) : std::nullopt;
  if (!day || DateOfDay(*day) != text) return std::nullopt;
  return day;
}

// Reads by position: the indexes 0 to 8 follow the column order of kStandardColumns, and the two
// have to change together.
RegisteredStandard StandardOf(const SqlRow& row) {
  RegisteredStandard standard;
  standard.id = row.IntegerOr(0);
  standard.serial = row.TextOr(1);
  standard.entry = {row.TextOr(2), row.TextOr(3), row.TextOr(4), row.TextOr(5), row.TextOr(6)};
  standard.added_at = row.TextOr(7);
  standard.user = row.TextOr(8);
  return standard;
}

// Ends in a space, so that a WHERE or ORDER BY clause can be appended directly.
constexpr const char* kStandardColumns =
    "SELECT id, serial, kind, calibrated, due, certificate, uncertainty, added_at, user_name FROM standards ";

}  // namespace

// Checks the entry before any lock is taken, then looks for a clash, inserts and audits within one
// write transaction. On false the reason is in `error_`; `id` is written only after the commit.
bool RecordsStore::RegisterStandard(const RegisteredStandard& standard, const std::string& today, std::int64_t* id) {
  const StandardEntry& entry = standard.entry;
  for (const std::string& problem :
       {TextProblem("serial number", standard.serial, true), TextProblem("kind", entry.kind, true),
        TextProblem("certificate number", entry.certificate, true),
        TextProblem("uncertainty", entry.uncertainty, false)}) {
    if (!problem.empty()) {
      error_ = problem;
      return false;
    }
  }
  const std::optional<std::int64_t> calibrated = ExactDay(entry.calibrated), due = ExactDay(entry.due),
                                    now = ExactDay(today);
  if (!calibrated || !due) {
    error_ = "\"" + (calibrated ? entry.due : entry.calibrated) + "\" is not a date (2026-12-22)";
    return false;
  }
  // Today itself is allowed. If `today` is not an exact date, `now` is empty and this check is
  // skipped.
  if (now && *calibrated > *now) {
    error_ = "the calibration date " + entry.calibrated + " is after today (" + today + ")";
    return false;
  }
  // A due date equal to the calibration date is refused: calibrated 2026-12-22, the earliest due
  // date is 2026-12-23.
  if (*due <= *calibrated) {
    error_ = "the due date " + entry.due + " is not after the calibration date " + entry.calibrated;
    return false;
  }
  // The transaction begins before the search for a clash, so no other writer can add the same
  // calibration between the search and the insert. From here to the commit, each failure leaves
  // through Ended(false).
  if (!db_->BeginWrite()) return Fail("the records at " + location_ + " cannot be written");
  std::vector<SqlRow> rows;
  // For one serial number, either the same calibration date or the same certificate number is a
  // clash.
  if (!Query(std::string(kStandardColumns) + "WHERE serial = ? AND (calibrated = ? OR certificate = ?) ORDER BY id",
             {standard.serial, entry.calibrated, entry.certificate}, rows)) {
    return Ended(false);
  }
  if (!rows.empty()) {
    // Two entries can match, one by date and one by certificate; the message tells of the older,
    // with the lower id.
    const RegisteredStandard known = StandardOf(rows[0]);
    error_ = "the register already holds a calibration of " + standard.serial + " " +
             (known.entry.calibrated == entry.calibrated ? "on " + entry.calibrated
                                                         : "with certificate " + entry.certificate) +
             " (calibrated " + known.entry.calibrated + ", due " + known.entry.due + ", certificate " +
             known.entry.certificate + "); entries are never changed: a new calibration gets an entry of its own";
    return Ended(false);
  }
  const std::optional<std::int64_t> added = Insert(
      "INSERT INTO standards (serial, kind, calibrated, due, certificate, uncertainty, added_at, user_name) VALUES (?, "
      "?, ?, ?, ?, ?, ?, ?)",
      {standard.serial, entry.kind, entry.calibrated, entry.due, entry.certificate,
       entry.uncertainty.empty() ? SqlValue() : SqlValue(entry.uncertainty), UtcTimestampNow(), actor_.user});
  // The audit record shares the insert's transaction, so neither is kept without the other.
  if (!added || !Audit("standard registered", "standards", *added)) return Ended(false);
  if (!db_->Commit()) return Fail("the records at " + location_ + " cannot be written");
  if (id != nullptr) *id = *added;
  return true;
}

// The list is emptied first, so after a failed read it is empty rather than stale.
bool RecordsStore::Standards(std::vector<RegisteredStandard>& standards) {
  standards.clear();
  std::vector<SqlRow> rows;
  if (!Query(std::string(kStandardColumns) + "ORDER BY serial, calibrated, id", {}, rows)) return false;
  for (const SqlRow& row : rows) standards.push_back(StandardOf(row));
  return true;
}

// Finds the latest calibration on or before `day`, whether or not it was past due by then, which
// is the caller's to check. With entries of 2025-03-01 and 2026-03-01, the day 2025-12-22 gives
// the first; 2024-12-22 also gives the first, but with `after` set.
std::optional<RegisteredStandard> RecordsStore::StandardOn(const std::string& serial, const std::string& day,
                                                           bool& after) {
  // An empty result means either no entry or a failed read, and LookUp tells them apart by
  // error(), so a reason left by an earlier call must not remain.
  error_.clear();
  after = false;
  std::vector<SqlRow> rows;
  if (!Query(std::string(kStandardColumns) + "WHERE serial = ? AND calibrated <= ? ORDER BY calibrated DESC, id DESC "
                                             "LIMIT 1",
             {serial, day}, rows)) {
    return std::nullopt;
  }
  if (!rows.empty()) return StandardOf(rows[0]);
  // Nothing was calibrated by `day`, so whatever this finds is later, and the earliest of it is
  // taken.
  if (!Query(std::string(kStandardColumns) + "WHERE serial = ? ORDER BY calibrated, id LIMIT 1", {serial}, rows) ||
      rows.empty()) {
    return std::nullopt;
  }
  after = true;
  return StandardOf(rows[0]);
}

}  // namespace host
