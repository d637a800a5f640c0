/*
 * Builds and checks a chain of hashes over the rows of the records. AppendAuditEntry reads an
 * object's rows back, hashes them with ContentHashes, and joins that hash to the one of the entry
 * before through EntryHash. VerifyAuditChain repeats both computations and compares them with what
 * is stored. The two share the queries in Kinds() and the text form of AppendValue, so a change to
 * either makes entries already written fail verification.
 */
#include "host/records/audit_chain.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

#include "host/records/sha256.h"

namespace host {
namespace {

// What makes up one kind of object: queries whose first column is the object's id, each
// bounded by "BETWEEN ? AND ?" on it and ordered by it first; and a short description of one
// object for messages.
struct ObjectKind {
  // Also the first half of an object's name in the log, as in "calibrations/7", and the key KindOf
  // looks for.
  const char* table;
  // The position of a query in this list goes into the hashed text, so queries cannot be reordered
  // without changing the hashes.
  std::vector<const char*> content;
  const char* describe;
};

// The columns of a content query, their order and the row order all enter the hash. Adding or
// moving a column therefore makes objects recorded earlier look changed. A table added here is
// also checked by VerifyAuditChain, which reports its rows that have no audit entry.
const std::vector<ObjectKind>& Kinds() {
  static const std::vector<ObjectKind> kinds = {
      {"devices",
       {"SELECT id, tag, serial, location, make, model, interval_days, added_at FROM devices WHERE id BETWEEN ? AND ? "
        "ORDER BY id"},
       "SELECT 'device ' || tag FROM devices WHERE id = ?"},
      {"standards",
       {"SELECT id, serial, kind, calibrated, due, certificate, uncertainty, added_at, user_name FROM standards WHERE "
        "id BETWEEN ? AND ? ORDER BY id"},
       "SELECT 'standard ' || serial || ' calibrated ' || calibrated FROM standards WHERE id = ?"},
      {"procedures",
       {"SELECT id, device_id, downloaded_at, downloaded_local, serial, definition, content_hash, max_error, "
        "adjustment_limit, point_tolerance, limits_reason, location, instrument_manufacturer, instrument_model, "
        "instrument_serial, instrument_firmware, user_name, program_version FROM procedures WHERE id BETWEEN ? AND ? "
        "ORDER BY id"},
       "SELECT 'procedure of ' || d.tag || ' downloaded ' || p.downloaded_at FROM procedures p JOIN devices d ON "
       "d.id = p.device_id WHERE p.id = ?"},
      {"uploads",
       {"SELECT id, uploaded_at, calibrator_manufacturer, calibrator_model, calibrator_serial, calibrator_firmware, "
        "program_version, user_name, complete, results_listed FROM uploads WHERE id BETWEEN ? AND ? ORDER BY id"},
       "SELECT 'upload of ' || uploaded_at FROM uploads WHERE id = ?"},
      {"calibrations",
       {"SELECT id, upload_id, device_id, tag, test_time, serial, device_serial, technician, service_note, verdict, "
        "verdict_reason, max_error, adjustment_limit, point_tolerance, limits_reason, limits_source, procedure_id, "
        "tags_file, tags_file_max_error, tags_file_adjustment_limit, tags_file_point_tolerance FROM calibrations "
        "WHERE id BETWEEN ? AND ? ORDER BY id",
        "SELECT calibration_id, id, record, calibrator_serial, tag, test_time, ambient_temperature, ambient_units, "
        "input_lrv, input_urv, input_units, output_lrv, output_urv, output_units, relationship, aux_manufacturer, "
        "aux_model, aux_serial, worst_error, verdict, verdict_reason FROM results WHERE calibration_id BETWEEN ? AND ? "
        "ORDER BY calibration_id, record, id",
        "SELECT r.calibration_id, p.result_id, p.idx, p.input, p.expected, p.measured, p.error_pct_span, p.within "
        "FROM points p JOIN results r ON r.id = p.result_id WHERE r.calibration_id BETWEEN ? AND ? ORDER BY "
        "r.calibration_id, r.record, p.idx"},
       "SELECT 'calibration of ' || tag || ' tested ' || test_time FROM calibrations WHERE id = ?"},
      {"certificates",
       {"SELECT id, calibration_id, issued_at, file, user_name FROM certificates WHERE id BETWEEN ? AND ? ORDER BY id"},
       "SELECT 'certificate ' || file FROM certificates WHERE id = ?"},
      {"site_settings",
       {"SELECT id, name, value, set_at, user_name FROM site_settings WHERE id BETWEEN ? AND ? ORDER BY id"},
       "SELECT 'site setting ' || name FROM site_settings WHERE id = ?"},
      {"issued_certificates",
       {"SELECT id, number, sequence, calibration_id, tag, issued_at, content, content_hash, user_name FROM "
        "issued_certificates WHERE id BETWEEN ? AND ? ORDER BY id"},
       "SELECT 'certificate No. ' || number FROM issued_certificates WHERE id = ?"},
      {"approvals",
       {"SELECT id, certificate_id, approved_by, approved_at, note, user_name FROM approvals WHERE id BETWEEN ? AND ? "
        "ORDER BY id"},
       "SELECT 'approval of certificate No. ' || c.number FROM approvals a JOIN issued_certificates c ON c.id = "
       "a.certificate_id WHERE a.id = ?"},
  };
  return kinds;
}

// Null when no kind has this table: AppendAuditEntry then refuses the entry, and VerifyAuditChain
// reports the name as one fci does not record.
const ObjectKind* KindOf(const std::string& table) {
  for (const ObjectKind& kind : Kinds()) {
    if (table == kind.table) return &kind;
  }
  return nullptr;
}

// Values in a form that reads one way only: a kind letter, then the value; texts with their
// length.
void AppendValue(std::string& text, const SqlValue& value) {
  // The integer 42 becomes "i42,", the text "42" becomes "t2:42," and NULL becomes "~,". The
  // length in front of a text keeps a comma inside it from passing for the end of the value, so
  // two different rows cannot give the same text.
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    text += 'i' + std::to_string(*number);
  } else if (const auto* real = std::get_if<double>(&value)) {
    char digits[32];
    // to_chars writes the shortest digits that read back as the same double, whatever the locale,
    // so 0.1 gives "r0.1,". It adds no terminating zero, which is why the append stops at
    // written.ptr.
    const auto written = std::to_chars(digits, digits + sizeof digits, *real);
    text += 'r';
    text.append(digits, written.ptr);
  } else if (const auto* string = std::get_if<std::string>(&value)) {
    text += 't' + std::to_string(string->size()) + ':' + *string;
  } else {
    text += '~';
  }
  text += ',';
}

// The content hash of every object of `kind` with an id from `low` to `high`.
bool ContentHashes(SqlConnection& db, const ObjectKind& kind, std::int64_t low, std::int64_t high,
                   std::map<std::int64_t, std::string>& hashes) {
  // Text gathers per object across all queries of the kind, so a calibration's own row, its
  // results and its points end up in one hash.
  std::map<std::int64_t, std::string> texts;
  for (std::size_t q = 0; q < kind.content.size(); ++q) {
    std::vector<SqlRow> rows;
    if (!db.Run(kind.content[q], {low, high}, &rows)) return false;
    for (const SqlRow& row : rows) {
      const std::optional<std::int64_t> owner = row.Integer(0);
      if (!owner) continue;
      std::string& text = texts[*owner];
      // The query's number marks where its rows come from: a results row starts with "1|" and a
      // points row with "2|", so rows of different queries cannot stand in for each other.
      text += std::to_string(q) + '|';
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) AppendValue(line, row.value(c));
      text += line + '\n';
    }
  }
  // An id for which no query gave a row gets no hash at all. AppendAuditEntry relies on this to
  // notice that the object is not there.
  for (auto& [id, text] : texts) hashes[id] = Sha256Hex(text);
  return true;
}

// Used for writing and for checking, so both see the fields in the same order and form. Because
// the previous hash is one of the inputs, an entry's hash depends on the whole chain before it.
std::string EntryHash(std::int64_t seq, const std::string& at, const std::string& user, const std::string& action,
                      const std::string& object, const std::string& content_hash, const std::string& previous) {
  std::string text;
  for (const SqlValue& value : std::vector<SqlValue>{seq, at, user, action, object, content_hash, previous}) {
    AppendValue(text, value);
  }
  return Sha256Hex(text);
}

// Empty when the query fails or the row is gone. Named then falls back to the bare "table/id", so
// a missing description does not stop the verification.
std::string Describe(SqlConnection& db, const ObjectKind& kind, std::int64_t id) {
  std::vector<SqlRow> rows;
  if (!db.Run(kind.describe, {id}, &rows) || rows.empty()) return {};
  return rows[0].TextOr(0);
}

// One row of audit_log, its fields in the order VerifyAuditChain selects the columns, since the
// entries are filled by position.
struct Entry {
  std::int64_t seq = 0;
  std::string at, user, action, object, content_hash, previous_hash, hash;
};

struct Problem {
  std::int64_t order;  // the entry it concerns; rows no entry names come last
  std::string text;
};

std::string Named(const std::string& object, const std::string& description) {
  return description.empty() ? object : object + " (" + description + ")";
}

}  // namespace

// The row must be written before this is called, as its content is read back from the database.
// The caller's write transaction has to span both, so that the change and its entry are kept or
// dropped together and no other writer appends between reading the last entry and inserting the
// new one.
bool AppendAuditEntry(SqlConnection& db, const std::string& at, const RecordsActor& actor, const std::string& action,
                      const std::string& table, std::int64_t id, std::string& error) {
  const ObjectKind* kind = KindOf(table);
  if (kind == nullptr) {
    error = "no audit entry can be made for " + table;
    return false;
  }
  std::map<std::int64_t, std::string> hashes;
  // The range from id to id selects this one object.
  if (!ContentHashes(db, *kind, id, id, hashes)) return false;
  if (hashes.count(id) == 0) {
    error = table + "/" + std::to_string(id) + " to be recorded in the audit log is not there";
    return false;
  }
  std::vector<SqlRow> head;
  if (!db.Run("SELECT seq, hash FROM audit_log ORDER BY seq DESC LIMIT 1", {}, &head)) return false;
  // An empty log starts at 1 with kAuditGenesis as the previous hash. After an entry 41 the next
  // is 42 and carries the hash of 41.
  const std::int64_t seq = head.empty() ? 1 : head[0].IntegerOr(0) + 1;
  const std::string previous = head.empty() ? kAuditGenesis : head[0].TextOr(1);
  const std::string object = table + "/" + std::to_string(id);
  const std::string hash = EntryHash(seq, at, actor.user, action, object, hashes[id], previous);
  return db.Run(
      "INSERT INTO audit_log (seq, at, user_name, action, object, content_hash, previous_hash, hash) VALUES (?, ?, ?, "
      "?, ?, ?, ?, ?)",
      {seq, at, actor.user, action, object, hashes[id], previous, hash});
}

// True means that the check could be carried out, not that the records are intact: what it found
// is in verification.problems. False is kept for a query that failed.
bool VerifyAuditChain(SqlConnection& db, AuditVerification& verification, std::string& error) {
  std::vector<SqlRow> rows;
  if (!db.Run("SELECT seq, at, user_name, action, object, content_hash, previous_hash, hash FROM audit_log ORDER BY "
              "seq",
              {}, &rows)) {
    error = db.error();
    return false;
  }
  std::vector<Problem> problems;
  // The last entry of every object, by its name.
  std::unordered_map<std::string, const Entry*> last;
  // `last` will hold pointers to these elements, so the vector must not grow or move once the loop
  // over the chain has begun.
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (const SqlRow& row : rows) {
    entries.push_back({row.IntegerOr(0), row.TextOr(1), row.TextOr(2), row.TextOr(3), row.TextOr(4), row.TextOr(5),
                       row.TextOr(6), row.TextOr(7)});
  }
  // The texts have been copied into `entries`, so the rows are dropped rather than holding the log
  // twice during the rest of the check.
  rows.clear();
  verification.entries = static_cast<std::int64_t>(entries.size());
  std::string previous = kAuditGenesis;
  std::int64_t expected = 1;
  for (const Entry& entry : entries) {
    // With 4 expected and 7 found, gap_end is 6 and the message names entries 4 to 6; with 5 found
    // it names entry 4 alone. A number below the expected one, such as a repeated one, also takes
    // the single form, since a range would run backwards. The link to the previous hash is not
    // tested after a gap, where it would only report the same loss again.
    if (entry.seq != expected) {
      const std::int64_t gap_end = entry.seq - 1;
      problems.push_back({expected, expected == gap_end || entry.seq < expected
                                        ? "audit entry " + std::to_string(expected) + " is missing"
                                        : "audit entries " + std::to_string(expected) + " to " +
                                              std::to_string(gap_end) + " are missing"});
    } else if (entry.previous_hash != previous) {
      problems.push_back({entry.seq, "audit entry " + std::to_string(entry.seq) +
                                         " does not follow the entry before it: an entry was changed or removed"});
    }
    // Computed from the entry's own stored previous_hash, so this tests the entry by itself and
    // leaves the link between entries to the test above.
    if (EntryHash(entry.seq, entry.at, entry.user, entry.action, entry.object, entry.content_hash,
                  entry.previous_hash) != entry.hash) {
      problems.push_back({entry.seq, "audit entry " + std::to_string(entry.seq) + " (" + entry.action + ", " +
                                         entry.object + ") was changed after it was written"});
    }
    // The stored hash is carried on, not the recomputed one, and counting resumes from the number
    // found. One changed entry or one gap is thus reported where it lies and not again at the
    // entries after it.
    previous = entry.hash;
    expected = entry.seq + 1;
    // Entries come in order of seq, so a later entry for the same object replaces the earlier one.
    last[entry.object] = &entry;
  }

  constexpr std::int64_t kBatch = 500;
  for (const ObjectKind& kind : Kinds()) {
    std::vector<SqlRow> ids;
    if (!db.Run(std::string("SELECT id FROM ") + kind.table + " ORDER BY id", {}, &ids)) {
      error = db.error();
      return false;
    }
    // Objects are hashed in batches so that the content of a large table is not held in memory at
    // once: 1200 ids make batches of 500, 500 and 200. A batch is queried from its first id to its
    // last, which the order of the ids makes the lowest and the highest.
    for (std::size_t first = 0; first < ids.size(); first += kBatch) {
      const std::size_t end = std::min(ids.size(), first + kBatch);
      std::map<std::int64_t, std::string> hashes;
      if (!ContentHashes(db, kind, ids[first].IntegerOr(0), ids[end - 1].IntegerOr(0), hashes)) {
        error = db.error();
        return false;
      }
      for (std::size_t i = first; i < end; ++i) {
        const std::int64_t id = ids[i].IntegerOr(0);
        const std::string object = std::string(kind.table) + "/" + std::to_string(id);
        const auto found = last.find(object);
        if (found == last.end()) {
          // No entry belongs to this problem, so INT64_MAX sorts it behind those that have one.
          problems.push_back({INT64_MAX, Named(object, Describe(db, kind, id)) +
                                             " is in the records without an entry in the audit log: it was added "
                                             "behind fci's back"});
          continue;
        }
        if (found->second->content_hash != hashes[id]) {
          problems.push_back({found->second->seq, Named(object, Describe(db, kind, id)) + " is not as audit entry " +
                                                      std::to_string(found->second->seq) +
                                                      " recorded it: a stored value was changed, added or removed"});
        }
        // An object that was found is taken out whether its hash matched or not, so what stays in
        // `last` has no row in the records.
        last.erase(found);
      }
    }
  }
  // What is left was recorded and is no longer there.
  for (const auto& [object, entry] : last) {
    // "calibrations/7" gives "calibrations". A name without a slash is kept whole, because find
    // then returns npos.
    const std::string table = object.substr(0, object.find('/'));
    problems.push_back(
        {entry->seq,
         KindOf(table) == nullptr
             ? "audit entry " + std::to_string(entry->seq) + " names " + object + ", which fci does not record"
             : object + ", recorded by audit entry " + std::to_string(entry->seq) + ", is missing from the records"});
  }
  // The order of an unordered_map is unspecified, so sorting is what puts the missing objects in
  // the order of their entries. Being stable, it keeps a broken entry ahead of a mismatch in the
  // object that entry records.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.order < b.order; });
  for (Problem& problem : problems) verification.problems.push_back(std::move(problem.text));
  return true;
}

}  // namespace host
