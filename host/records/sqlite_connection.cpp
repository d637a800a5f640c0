// The records in one SQLite file. Statements are prepared once and kept; a writer begins with
// BEGIN IMMEDIATE, so that two writers never both read the audit chain's head before one of
// them appends, and a busy file is waited for rather than refused.
#include <sqlite3.h>

#include <filesystem>
#include <unordered_map>

#include "host/records/sql_connection.h"

namespace host {
namespace {

// How long a writer waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 30000;

class SqliteConnection final : public SqlConnection {
 public:
  // Takes over the open handle: the destructor closes it, so the caller must not.
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    // Statements are finalized before the close, because sqlite3_close refuses with SQLITE_BUSY
    // while a prepared one remains and would leave the handle open.
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
    sqlite3_close(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  SqlDialect dialect() const override { return SqlDialect::kSqlite; }

  // Appends to `rows` without clearing it, so rows read before a failing step stay there. A null
  // `rows` means the caller wants no results. On false the reason is in error().
  bool Run(const std::string& sql, const std::vector<SqlValue>& values, std::vector<SqlRow>* rows) override {
    sqlite3_stmt* stmt = Prepared(sql);
    if (stmt == nullptr) return false;
    // SQLite treats an unbound place as NULL, so two values for three places would run and store
    // or match a NULL unnoticed; the count is compared first.
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt)) != values.size()) {
      sqlite3_reset(stmt);
      return Fail("a statement was given " + std::to_string(values.size()) + " values for " +
                  std::to_string(sqlite3_bind_parameter_count(stmt)) + " places");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers its places from 1, the vector from 0.
      const int index = static_cast<int>(i) + 1;
      const SqlValue& value = values[i];
      if (const auto* number = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(stmt, index, *number);
      } else if (const auto* real = std::get_if<double>(&value)) {
        sqlite3_bind_double(stmt, index, *real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement holds no pointer into
        // `values`.
        sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        sqlite3_bind_null(stmt, index);
      }
    }
    bool ok = true;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        ok = Fail(sqlite3_errmsg(db_));
        break;
      }
      // Even with nowhere to put its rows, the statement is stepped to its end, so that its work
      // is completed.
      if (rows == nullptr) continue;
      const int columns = sqlite3_column_count(stmt);
      std::vector<SqlValue> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(Column(stmt, c));
      rows->emplace_back(std::move(row));
    }
    // The statement stays in the cache, so it has to be reset before it can be bound again, after
    // a failure too. A reset keeps the bound values; clearing them releases the copied texts.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
  }

  // Runs SQL of one or more statements without values, outside the statement cache; it stops at
  // the first that fails.
  bool RunScript(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The message is copied before it is freed; sqlite3_free accepts null.
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return Fail(reason);
  }

  bool BeginWrite() override { return RunScript("BEGIN IMMEDIATE;"); }
  // A plain BEGIN takes no lock yet: the view of the file is fixed by the first read after it.
  bool BeginRead() override { return RunScript("BEGIN;"); }
  bool Commit() override {
    if (RunScript("COMMIT;")) return true;
    // A COMMIT refused as busy leaves the transaction open, and the next BEGIN would then fail as
    // nested.
    Rollback();
    return false;
  }
  void Rollback() override {
    // Autocommit is off only inside a transaction, and SQLite ends some itself on errors such as a
    // full disk. sqlite3_exec is called directly, not through RunScript, so that error() keeps the
    // reason of the failure that led here.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  }

  const std::string& error() const override { return error_; }

  bool Configure() {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // Per connection, changes nothing in the file.
    return RunScript("PRAGMA foreign_keys = ON;");
  }

 private:
  bool Fail(const std::string& reason) {
    error_ = reason;
    return false;
  }

  // The statement for this exact SQL text, prepared at first use. It belongs to the cache: callers
  // reset it but must not finalize it. Entries stay until the connection ends, so values belong in
  // `?` places, not in the text, or each new value would add a statement.
  sqlite3_stmt* Prepared(const std::string& sql) {
    const auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      Fail(sqlite3_errmsg(db_));
      sqlite3_finalize(stmt);
      return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
  }

  // Copies the value out, since SQLite's pointers hold only until the next step or reset.
  static SqlValue Column(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
      case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
      case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
      case SQLITE_NULL: return std::monostate{};
      default: {
        // Text, or a blob that a hand-made change put there: its bytes as text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        // The length is asked for after the text, because fetching the text may convert the value
        // and change its byte count.
        const int length = sqlite3_column_bytes(stmt, column);
        if (text == nullptr || length <= 0) return std::string();
        return std::string(text, static_cast<std::size_t>(length));
      }
    }
  }

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  // The last failure's reason. Success does not clear it, so it means something only after a call
  // returned false.
  std::string error_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, std::string& error) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A failure here is left for the open below, which then fails and gives a reason.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // once.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed;
    // it is null only when memory ran out.
    error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  auto connection = std::make_unique<SqliteConnection>(db);
  if (!connection->Configure()) {
    // The reason is copied out before the return destroys the connection, which closes the handle.
    error = connection->error();
    return nullptr;
  }
  return connection;
}

}  // namespace host
