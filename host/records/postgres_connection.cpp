// The records on a PostgreSQL server, through libpq, loaded on the first connection: a run
// that keeps its records in SQLite never loads it, nor the thirty libraries it brings, which
// would cost every start of fci milliseconds of processor time and megabytes of memory. Each statement is prepared once
// on the server (its "?" numbered as $1, $2, ...) and run with its values sent apart from the text. Writers take one
// advisory lock for their transaction, so that the site's PCs append to the audit chain one after the other. Whatever
// the server or libpq says is scrubbed of the connection's password before anyone sees it.
#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>

#include "host/records/records_location.h"
#include "host/records/sql_connection.h"
#include "platform/shared_library.h"

namespace host {
namespace {

// The functions of libpq the records call.
struct Libpq {
  // decltype takes the signatures from libpq-fe.h without using the functions themselves, so the
  // compiler checks the calls while the program needs no libpq at link time.
  decltype(&::PQclear) PQclear = nullptr;
  decltype(&::PQconnectdb) PQconnectdb = nullptr;
  decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
  decltype(&::PQexec) PQexec = nullptr;
  decltype(&::PQexecPrepared) PQexecPrepared = nullptr;
  decltype(&::PQfinish) PQfinish = nullptr;
  decltype(&::PQftype) PQftype = nullptr;
  decltype(&::PQgetisnull) PQgetisnull = nullptr;
  decltype(&::PQgetlength) PQgetlength = nullptr;
  decltype(&::PQgetvalue) PQgetvalue = nullptr;
  decltype(&::PQnfields) PQnfields = nullptr;
  decltype(&::PQntuples) PQntuples = nullptr;
  decltype(&::PQprepare) PQprepare = nullptr;
  decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
  decltype(&::PQresultStatus) PQresultStatus = nullptr;
  decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
  decltype(&::PQstatus) PQstatus = nullptr;
  decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
};

// The name carries the library's major interface version, so a libpq with an incompatible
// interface is not picked up in its place.
constexpr char kLibpqFile[] = "libpq.so.5";

// Loads libpq once for the process; false, with the reason in `error`, when it cannot be.
bool LoadLibpq(Libpq& lib, std::string& error) {
  void* library = platform::LoadSharedLibrary(kLibpqFile, error);
  if (library == nullptr) return false;
  lib.PQclear = reinterpret_cast<decltype(&::PQclear)>(platform::SharedLibraryFunction(library, "PQclear"));
  lib.PQconnectdb = reinterpret_cast<decltype(&::PQconnectdb)>(platform::SharedLibraryFunction(library, "PQconnectdb"));
  lib.PQerrorMessage =
      reinterpret_cast<decltype(&::PQerrorMessage)>(platform::SharedLibraryFunction(library, "PQerrorMessage"));
  lib.PQexec = reinterpret_cast<decltype(&::PQexec)>(platform::SharedLibraryFunction(library, "PQexec"));
  lib.PQexecPrepared =
      reinterpret_cast<decltype(&::PQexecPrepared)>(platform::SharedLibraryFunction(library, "PQexecPrepared"));
  lib.PQfinish = reinterpret_cast<decltype(&::PQfinish)>(platform::SharedLibraryFunction(library, "PQfinish"));
  lib.PQftype = reinterpret_cast<decltype(&::PQftype)>(platform::SharedLibraryFunction(library, "PQftype"));
  lib.PQgetisnull = reinterpret_cast<decltype(&::PQgetisnull)>(platform::SharedLibraryFunction(library, "PQgetisnull"));
  lib.PQgetlength = reinterpret_cast<decltype(&::PQgetlength)>(platform::SharedLibraryFunction(library, "PQgetlength"));
  lib.PQgetvalue = reinterpret_cast<decltype(&::PQgetvalue)>(platform::SharedLibraryFunction(library, "PQgetvalue"));
  lib.PQnfields = reinterpret_cast<decltype(&::PQnfields)>(platform::SharedLibraryFunction(library, "PQnfields"));
  lib.PQntuples = reinterpret_cast<decltype(&::PQntuples)>(platform::SharedLibraryFunction(library, "PQntuples"));
  lib.PQprepare = reinterpret_cast<decltype(&::PQprepare)>(platform::SharedLibraryFunction(library, "PQprepare"));
  lib.PQresultErrorMessage = reinterpret_cast<decltype(&::PQresultErrorMessage)>(
      platform::SharedLibraryFunction(library, "PQresultErrorMessage"));
  lib.PQresultStatus =
      reinterpret_cast<decltype(&::PQresultStatus)>(platform::SharedLibraryFunction(library, "PQresultStatus"));
  lib.PQsetNoticeProcessor = reinterpret_cast<decltype(&::PQsetNoticeProcessor)>(
      platform::SharedLibraryFunction(library, "PQsetNoticeProcessor"));
  lib.PQstatus = reinterpret_cast<decltype(&::PQstatus)>(platform::SharedLibraryFunction(library, "PQstatus"));
  lib.PQtransactionStatus = reinterpret_cast<decltype(&::PQtransactionStatus)>(
      platform::SharedLibraryFunction(library, "PQtransactionStatus"));
  // After true, code calls through these pointers without testing them, so a function added to
  // Libpq has to be looked up above and tested here as well.
  if (lib.PQclear != nullptr && lib.PQconnectdb != nullptr && lib.PQerrorMessage != nullptr && lib.PQexec != nullptr &&
      lib.PQexecPrepared != nullptr && lib.PQfinish != nullptr && lib.PQftype != nullptr &&
      lib.PQgetisnull != nullptr && lib.PQgetlength != nullptr && lib.PQgetvalue != nullptr &&
      lib.PQnfields != nullptr && lib.PQntuples != nullptr && lib.PQprepare != nullptr &&
      lib.PQresultErrorMessage != nullptr && lib.PQresultStatus != nullptr && lib.PQsetNoticeProcessor != nullptr &&
      lib.PQstatus != nullptr && lib.PQtransactionStatus != nullptr)
    return true;
  error = std::string(kLibpqFile) + " lacks a function the records call";
  return false;
}

// The outcome of the one attempt to load, a failure included, so that OpenPostgres can give the
// reason.
struct LoadedLibpq {
  Libpq lib;
  bool loaded = false;
  std::string error;
};

// The static is initialised on the first call, once even if several threads arrive together. A
// failed load is remembered too and is not tried again in this process.
const LoadedLibpq& TheLibpq() {
  static const LoadedLibpq loaded = [] {
    LoadedLibpq result;
    result.loaded = LoadLibpq(result.lib, result.error);
    return result;
  }();
  return loaded;
}

// Only called once OpenPostgres found libpq loaded.
const Libpq& Lib() { return TheLibpq().lib; }

// Type identities of the server's built-in types (pg_type.h).
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700;

// The key of the advisory lock every writer of the records takes.
constexpr const char* kWriterLock = "SELECT pg_advisory_xact_lock(4604736243154337362);";

// "?" to $1, $2, ... outside quoted texts and names.
std::string Numbered(const std::string& sql) {
  // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". The numbers follow the
  // order of the marks, which must be the order of the values given to Run.
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 1;
  char quote = 0;
  for (char c : sql) {
    // Only the character that opened the quote closes it, so a " inside '...' is plain text. A
    // doubled quote, as in 'it''s', closes and opens again at once, which leaves the state right
    // without a special case.
    if (quote != 0) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

// The shortest digits that read back as the same double, so a value is not rounded on its way to
// the server.
std::string RealText(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// Turns the text form of a field into the kind of value its column type calls for. The kind
// matters beyond convenience: the audit hash marks integers, reals and texts differently, so
// returning a type in another form would make its recorded rows look changed.
SqlValue Column(const PGresult* result, int row, int column) {
  // NULL has to be tested first, because PQgetvalue gives an empty string for it, just as for an
  // empty text.
  if (Lib().PQgetisnull(result, row, column) != 0) return std::monostate{};
  const char* text = Lib().PQgetvalue(result, row, column);
  const std::size_t length = static_cast<std::size_t>(Lib().PQgetlength(result, row, column));
  switch (Lib().PQftype(result, column)) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: {
      std::int64_t number = 0;
      // A number that cannot be parsed, for instance one out of range, is handed on as its text
      // rather than lost.
      if (std::from_chars(text, text + length, number).ec == std::errc{}) return number;
      return std::string(text, length);
    }
    case kFloat4Oid:
    case kFloat8Oid:
    // A numeric is read as a double as well, so digits beyond a double's precision are rounded.
    case kNumericOid: {
      // The server's own words for the values a text cannot hold as digits.
      const std::string word(text, length);
      if (word == "NaN") return std::numeric_limits<double>::quiet_NaN();
      if (word == "Infinity") return std::numeric_limits<double>::infinity();
      if (word == "-Infinity") return -std::numeric_limits<double>::infinity();
      double number = 0;
      if (std::from_chars(text, text + length, number).ec == std::errc{}) return number;
      return word;
    }
    // The server writes booleans as "t" and "f"; they become the integers 1 and 0.
    case kBoolOid: return static_cast<std::int64_t>(length > 0 && text[0] == 't' ? 1 : 0);
    default: return std::string(text, length);
  }
}

// Owns the connection and closes it when destroyed, which is why copying is ruled out: two copies
// would finish the same PGconn. Methods that fail return false and leave the scrubbed reason in
// error_.
class PostgresConnection final : public SqlConnection {
 public:
  PostgresConnection(PGconn* conn, std::string password) : conn_(conn), password_(std::move(password)) {}
  ~PostgresConnection() override { Lib().PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  SqlDialect dialect() const override { return SqlDialect::kPostgres; }

  // Rows are added to what `rows` already holds; it is not cleared here. With a null `rows` the
  // statement still runs and its result is dropped.
  bool Run(const std::string& sql, const std::vector<SqlValue>& values, std::vector<SqlRow>* rows) override {
    const std::string* name = Prepared(sql);
    if (name == nullptr) return false;
    // Sized once and not grown, because `pointers` refers into these strings until the statement
    // has run. Moving a short string would leave its pointer dangling.
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const SqlValue& value = values[i];
      if (const auto* number = std::get_if<std::int64_t>(&value)) {
        texts[i] = std::to_string(*number);
      } else if (const auto* real = std::get_if<double>(&value)) {
        texts[i] = RealText(*real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        texts[i] = *text;
      } else {
        // The pointer stays null, which is how libpq is told of an SQL NULL; an empty text has a
        // pointer to an empty string instead.
        continue;  // NULL
      }
      pointers[i] = texts[i].c_str();
    }
    // Without lengths and formats libpq takes the parameters as zero-terminated text. The final 0
    // asks for the results as text too, which is the form Column parses.
    PGresult* result = Lib().PQexecPrepared(conn_, name->c_str(), static_cast<int>(values.size()), pointers.data(),
                                            nullptr, nullptr, 0);
    const bool ok = Succeeded(result);
    if (ok && rows != nullptr) {
      const int count = Lib().PQntuples(result), columns = Lib().PQnfields(result);
      for (int r = 0; r < count; ++r) {
        std::vector<SqlValue> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(Column(result, r, c));
        rows->emplace_back(std::move(row));
      }
    }
    Lib().PQclear(result);
    return ok;
  }

  // PQexec accepts several statements in one string, which a prepared statement does not, but it
  // takes no values: the text is sent as it stands.
  bool RunScript(const std::string& sql) override {
    PGresult* result = Lib().PQexec(conn_, sql.c_str());
    const bool ok = Succeeded(result);
    Lib().PQclear(result);
    return ok;
  }

  // READ COMMITTED is needed for the lock to do its work. Each statement then sees what was
  // committed before it began, so after waiting for the lock a writer reads the last entry of the
  // writer before it. With one snapshot for the whole transaction, taken before the wait ended, it
  // would miss that entry and continue the chain from an old one. The lock goes when the
  // transaction ends.
  bool BeginWrite() override {
    if (!RunScript("BEGIN ISOLATION LEVEL READ COMMITTED;")) return false;
    if (RunScript(kWriterLock)) return true;
    // The transaction is already open at this point, so it is ended before reporting the failure.
    Rollback();
    return false;
  }
  // REPEATABLE READ gives all queries of the transaction one snapshot. The audit log and the rows
  // it describes are thus compared as of the same moment, even while another PC is writing.
  bool BeginRead() override { return RunScript("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;"); }
  bool Commit() override {
    if (RunScript("COMMIT;")) return true;
    Rollback();
    return false;
  }
  void Rollback() override {
    // Does nothing outside a transaction, so a second call causes no further ROLLBACK. PQexec is
    // called directly and not through RunScript, which keeps error_ at the failure that led here.
    if (Lib().PQtransactionStatus(conn_) != PQTRANS_IDLE) Lib().PQclear(Lib().PQexec(conn_, "ROLLBACK;"));
  }

  const std::string& error() const override { return error_; }

 private:
  bool Fail(std::string reason) {
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    // Stored only after scrubbing, so error() does not give out the password.
    error_ = WithoutSecret(reason, password_);
    if (Lib().PQstatus(conn_) != CONNECTION_OK) error_ += " (the connection to the server was lost)";
    return false;
  }

  // A null result means libpq had none to give, for lack of memory or because the command could
  // not be sent, and the reason is then on the connection. The result is not freed here: its
  // message is read first, and the caller clears it afterwards.
  bool Succeeded(PGresult* result) {
    const ExecStatusType status = result != nullptr ? Lib().PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
    return Fail(result != nullptr ? Lib().PQresultErrorMessage(result) : Lib().PQerrorMessage(conn_));
  }

  // The server-side name of the prepared statement of `sql`, preparing it on first use.
  const std::string* Prepared(const std::string& sql) {
    // The key is the SQL text itself, so statements that differ only in their values share one
    // entry as long as the values are passed as "?".
    const auto found = statements_.find(sql);
    if (found != statements_.end()) return &found->second;
    std::string name = "fci_" + std::to_string(statements_.size() + 1);
    // No parameter types are given, so the server infers them from the statement: the text "42"
    // becomes whatever type its column has.
    PGresult* result = Lib().PQprepare(conn_, name.c_str(), Numbered(sql).c_str(), 0, nullptr);
    const bool ok = Succeeded(result);
    Lib().PQclear(result);
    if (!ok) return nullptr;
    // The pointer stays good as the map grows, since an unordered_map does not move its elements
    // when it rehashes. A failed statement is not entered, so it is prepared anew next time.
    return &statements_.emplace(sql, std::move(name)).first->second;
  }

  PGconn* conn_;
  std::string password_;
  // SQL text to server-side name, "fci_1", "fci_2" and so on. The names belong to this
  // connection's session, so the map must not be shared with another connection.
  std::unordered_map<std::string, std::string> statements_;
  std::string error_;
};

// Replaces libpq's default notice processor, which prints to standard error.
void Quiet(void*, const char*) {}

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url, std::string& error) {
  // libpq reads the URL; its password is kept only to scrub it from messages.
  const std::string password = UrlPassword(url);
  // This test has to come before any use of Lib(), whose pointers may be null when loading failed.
  if (!TheLibpq().loaded) {
    error = "the PostgreSQL client library cannot be loaded (" + TheLibpq().error + "); install the libpq5 package";
    return nullptr;
  }
  PGconn* conn = Lib().PQconnectdb(url.c_str());
  // Null is returned only when the connection object could not be allocated. Other failures give
  // an object in a bad state, which the next test catches.
  if (conn == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  if (Lib().PQstatus(conn) != CONNECTION_OK) {
    std::string reason = Lib().PQerrorMessage(conn);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    error = WithoutSecret(reason, password);
    // A failed connection still has to be finished to free it. The message belongs to it, so it is
    // copied into `reason` beforehand.
    Lib().PQfinish(conn);
    return nullptr;
  }
  // Notices ("relation already exists, skipping") are for a server's log, not for fci's output.
  Lib().PQsetNoticeProcessor(conn, Quiet, nullptr);
  // From here the object owns `conn`, so the failure return below closes it through the
  // destructor.
  auto connection = std::make_unique<PostgresConnection>(conn, password);
  // The extra float digits make the server send doubles with enough precision to read back
  // unchanged, so values and their audit hashes do not depend on a server's default setting.
  if (!connection->RunScript("SET client_min_messages = warning; SET extra_float_digits = 3;")) {
    error = connection->error();
    return nullptr;
  }
  return connection;
}

}  // namespace host
