// The registry hive on SQLite. One connection per process, guarded by one mutex; several
// processes share the file through SQLite's own locking (WAL journal, busy time-out).
//
// Schema: `keys` holds one row per key (the three roots have the fixed ids 1..3 and no
// parent); `vals` holds one row per value. Names carry COLLATE NOCASE, which folds ASCII
// letters only, so lookups ignore ASCII case while the stored text keeps the case it was
// created with. Ids come from AUTOINCREMENT and are never reused, so a handle to a deleted
// key can never land on a newer key that happens to get the same id.
//
// Every change runs as one IMMEDIATE transaction: the write lock is taken at BEGIN, so two
// writers never deadlock on a lock upgrade, and a writer killed mid-change leaves nothing
// of it behind. A Transaction makes several calls one SQLite transaction, each change inside
// it a savepoint of its own. A lock another process holds is waited for (the busy wait); one
// held longer answers Busy, never as if the file could not be written. All SQL text is
// constant; names only ever travel as bound parameters.
//
// Reading needs no write access: the file is opened read-only until the first change, so a
// hive the process may not write (a system-wide registration, a read-only mount, a full
// disk) still answers every lookup, and a missing file reads as an empty hive without being
// made. Why the hive could not be opened, read or written is kept for LastFailure().
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/failure_points.h"

namespace platform::registry {
namespace {

std::atomic<std::uint32_t> g_busy_wait_ms{10000};

int BusyWaitMs() { return static_cast<int>(std::min<std::uint32_t>(g_busy_wait_ms.load(), INT_MAX)); }

// Whether SQLite's last answer was another connection's lock.
bool LockedOut(sqlite3* db) {
  const int code = sqlite3_errcode(db);
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}
constexpr int kSchemaVersion = 1;

// The parent reference has no cascade on purpose: a key is only removed together with
// everything below it (DeleteTree) or when it has no subkeys (DeleteKey). Values go with
// their key.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id),"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES"
    " (1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_LOCAL_MACHINE'), (3, NULL, 'HKEY_CURRENT_USER');";

std::string DefaultHivePath() {
  if (const char* named = std::getenv("FCI_REGISTRY"); named != nullptr && *named != '\0') return named;
  std::filesystem::path base;
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  return (base / "fci" / "registry.sqlite").string();
}

// Splits a backslash-separated path. Empty is allowed only when `allow_empty` (the root
// itself); an empty component anywhere (leading, trailing or doubled backslash) is refused.
bool SplitPath(std::string_view path, bool allow_empty, std::vector<std::string_view>& parts) {
  parts.clear();
  if (path.empty()) return allow_empty;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string_view part = end == std::string_view::npos ? path.substr(start) : path.substr(start, end - start);
    if (part.empty()) return false;
    parts.push_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The file as an SQLite URI that opens it read-only and immutable: every character but the
// unreserved ones and '/' is percent-encoded, so no name can add a query parameter.
std::string ImmutableUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri + "?mode=ro&immutable=1";
}

bool ValidRoot(Root root) {
  return root == Root::ClassesRoot || root == Root::LocalMachine || root == Root::CurrentUser;
}

// A prepared statement from the cache, reset and unbound when the scope ends.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void BindText(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  void BindBlob(int index, const void* data, std::uint32_t size) {
    // A zero-length blob, never NULL: the column is NOT NULL.
    if (size == 0) {
      sqlite3_bind_zeroblob(stmt_, index, 0);
    } else {
      sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
    }
  }
  int Step() { return sqlite3_step(stmt_); }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    const int length = sqlite3_column_bytes(stmt_, column);
    if (text == nullptr || length <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  }
  // The column as bytes, whatever a damaged file holds there (text, number or NULL).
  std::vector<std::uint8_t> Blob(int column) {
    const void* blob = sqlite3_column_blob(stmt_, column);
    const int length = sqlite3_column_bytes(stmt_, column);
    if (blob == nullptr || length <= 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(blob);
    return std::vector<std::uint8_t>(bytes, bytes + length);
  }

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace

// The open file and its statements. Named in registry.h as the friend that fills handles.
class Hive {
 public:
  ~Hive() { Close(); }

  std::recursive_mutex& mutex() { return mutex_; }

  // Opens the file for reading on first use (and again after a failure or ResetHive). Ok,
  // NotFound when there is no hive yet (an empty hive: nothing to find), or Failed.
  Status ReadyToRead() {
    if (db_ != nullptr) return Status::Ok;
    path_ = DefaultHivePath();
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
      if (errno == ENOENT) return Status::NotFound;
      return Fail("cannot be opened", std::strerror(errno));
    }
    if (!OpenReadOnly(path_.c_str(), 0)) return Status::Failed;
    int tables = 0;
    int version = -1;
    int rc = Probe(tables, version);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      const Status busy = Busy();
      Close();
      return busy;
    }
    // A write-ahead-log file needs its shared-memory index, which a reader that may not write
    // the folder (or a full disk) cannot make. With no log waiting to be applied (none, or an
    // empty one) the file alone holds the whole hive and is read as it is.
    std::error_code no_log;
    const std::uintmax_t log_size = std::filesystem::file_size(path_ + "-wal", no_log);
    if (rc != SQLITE_OK && (no_log || log_size == 0)) {
      Close();
      if (!OpenReadOnly(ImmutableUri(path_).c_str(), SQLITE_OPEN_URI)) return Status::Failed;
      rc = Probe(tables, version);
    }
    if (rc != SQLITE_OK || version > kSchemaVersion) {
      const Status failed =
          Fail("cannot be read", rc != SQLITE_OK ? sqlite3_errmsg(db_) : "it was written by a later version of fci");
      Close();
      return failed;
    }
    if (tables == 0) {
      // A file without our tables (an empty one) is an empty hive.
      Close();
      return Status::NotFound;
    }
    return Status::Ok;
  }

  // Opens the file for changes, making it and its folders when missing: Ok or Failed.
  Status ReadyToChange() {
    if (db_ != nullptr && writable_) return Status::Ok;
    Close();
    path_ = DefaultHivePath();
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      return Fail("cannot be opened for writing", reason);
    }
    db_ = db;
    writable_ = true;
    sqlite3_busy_timeout(db_, BusyWaitMs());
    // SQLite opens a file it may not write read-only without a word.
    if (sqlite3_db_readonly(db_, "main") == 1) {
      Close();
      return Fail("cannot be written", "the file is read-only for this user");
    }
    if (!Exec("PRAGMA foreign_keys=ON;") || !EnableWal() || !CreateSchema()) {
      const Status failed = FailFromDb("cannot be written");
      Close();
      return failed;
    }
    return Status::Ok;
  }

  void ApplyBusyWait() {
    if (db_ != nullptr) sqlite3_busy_timeout(db_, BusyWaitMs());
  }

  void Close() {
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
    statements_.clear();
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
    writable_ = false;
  }

  // Records why the hive failed; returns Failed.
  Status Fail(const char* what, const std::string& reason) {
    failure_ = "the registry hive " + path_ + " " + what + (reason.empty() ? std::string() : ": " + reason);
    return Status::Failed;
  }

  // Records that another program kept the hive locked for the whole busy wait; returns Busy.
  Status Busy() {
    const int ms = BusyWaitMs();
    const std::string wait = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    failure_ = "the registry hive " + path_ + " is busy: another program kept it locked for more than " + wait +
               "; try again when it is done";
    return Status::Busy;
  }

  // Why SQLite's last answer failed: Busy for another connection's lock, else Failed with
  // SQLite's words.
  Status FailFromDb(const char* what) { return LockedOut(db_) ? Busy() : Fail(what, sqlite3_errmsg(db_)); }
  const std::string& failure() const { return failure_; }
  void ClearFailure() { failure_.clear(); }

  std::string Path() const { return db_ != nullptr ? path_ : DefaultHivePath(); }

  Statement Prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return Statement(found->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return Statement(nullptr);
    }
    statements_.emplace(sql, stmt);
    return Statement(stmt);
  }

  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  void Rollback() {
    if (sqlite3_get_autocommit(db_) == 0) Exec("ROLLBACK;");
  }

  // Runs `body` inside one write transaction; anything but Ok rolls it back. Inside a
  // Transaction the change is a savepoint of it, and only the savepoint is rolled back.
  template <typename Body>
  Status Change(Body body) {
    if (depth_ > 0 && kind_ == Transaction::Kind::Read) {
      return Fail("cannot be written", "a change was asked inside a read transaction");
    }
    if (const Status ready = ReadyToChange(); ready != Status::Ok) return ready;
    if (ShouldFail(FailurePoint::RegistryWrite)) return Fail("cannot be written", "a test made this change fail");
    const bool alone = depth_ == 0;
    if (!Exec(alone ? "BEGIN IMMEDIATE;" : "SAVEPOINT change;")) return FailFromDb("cannot be written");
    Status status = body();
    if (status == Status::Ok && !Exec(alone ? "COMMIT;" : "RELEASE change;")) status = Status::Failed;
    if (status == Status::Failed) status = FailFromDb("cannot be written");
    if (status != Status::Ok) {
      if (alone) {
        Rollback();
      } else {
        Exec("ROLLBACK TO change;");
        Exec("RELEASE change;");
      }
    }
    return status;
  }

  // Runs `body` inside one read transaction, so that it sees one state of the file. With no
  // hive file yet, `absent` answers instead. Inside a Transaction, inside that one.
  template <typename Body>
  Status Read(Body body, Status absent = Status::NotFound) {
    if (depth_ > 0) {
      if (absent_) return absent;
      const Status status = body();
      return status == Status::Failed ? FailFromDb("cannot be read") : status;
    }
    const Status ready = ReadyToRead();
    if (ready == Status::NotFound) return absent;
    if (ready != Status::Ok) return ready;
    if (!Exec("BEGIN;")) return FailFromDb("cannot be read");
    Status status = body();
    if (status == Status::Failed) status = FailFromDb("cannot be read");
    Rollback();
    return status;
  }

  // Begins a Transaction of `kind` (the caller holds the mutex); `savepoint` says whether it
  // joined an outer Change transaction as a savepoint.
  Status Begin(Transaction::Kind kind, bool& savepoint) {
    savepoint = false;
    if (depth_ > 0) {
      if (kind == Transaction::Kind::Change) {
        if (kind_ == Transaction::Kind::Read) {
          return Fail("cannot be written", "a change was asked inside a read transaction");
        }
        if (!Exec("SAVEPOINT nested;")) return FailFromDb("cannot be written");
        savepoint = true;
      }
      ++depth_;
      return Status::Ok;
    }
    if (kind == Transaction::Kind::Read) {
      const Status ready = ReadyToRead();
      if (ready == Status::NotFound) {
        absent_ = true;  // no hive yet: the transaction reads an empty one to its end
      } else if (ready != Status::Ok) {
        return ready;
      } else if (!Exec("BEGIN;")) {
        return FailFromDb("cannot be read");
      }
    } else {
      if (const Status ready = ReadyToChange(); ready != Status::Ok) return ready;
      if (!Exec("BEGIN IMMEDIATE;")) return FailFromDb("cannot be written");
    }
    kind_ = kind;
    depth_ = 1;
    return Status::Ok;
  }

  // Ends the innermost Transaction: its changes kept (`commit`) or undone.
  Status End(bool commit, bool savepoint) {
    Status status = Status::Ok;
    if (depth_ > 1) {
      if (savepoint && !commit) Exec("ROLLBACK TO nested;");
      if (savepoint && !Exec("RELEASE nested;")) status = FailFromDb("cannot be written");
    } else if (absent_) {
      absent_ = false;
    } else if (commit && kind_ == Transaction::Kind::Change) {
      if (!Exec("COMMIT;")) status = FailFromDb("cannot be written");
      if (status != Status::Ok) Rollback();
    } else {
      Rollback();
    }
    --depth_;
    return status;
  }

  // The id of the child `name` of `parent`: Ok, NotFound or Failed.
  Status FindChild(std::int64_t parent, std::string_view name, std::int64_t& id) {
    Statement stmt = Prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2;");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, parent);
    stmt.BindText(2, name);
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE) return Status::NotFound;
    if (rc != SQLITE_ROW) return Status::Failed;
    id = stmt.Int(0);
    return Status::Ok;
  }

  // Walks a path down from a root.
  Status Resolve(Root root, const std::vector<std::string_view>& parts, std::int64_t& id) {
    id = static_cast<std::int64_t>(root);
    for (std::string_view part : parts) {
      const Status status = FindChild(id, part, id);
      if (status != Status::Ok) return status;
    }
    return Status::Ok;
  }

  // Ok while the key exists; a key deleted since it was opened is NotFound.
  Status Exists(std::int64_t id) {
    Statement stmt = Prepare("SELECT 1 FROM keys WHERE id = ?1;");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, id);
    const int rc = stmt.Step();
    if (rc == SQLITE_ROW) return Status::Ok;
    return rc == SQLITE_DONE ? Status::NotFound : Status::Failed;
  }

  Status InsertChild(std::int64_t parent, std::string_view name, std::int64_t& id) {
    Statement stmt = Prepare("INSERT INTO keys(parent, name) VALUES (?1, ?2);");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, parent);
    stmt.BindText(2, name);
    if (stmt.Step() != SQLITE_DONE) return Status::Failed;
    id = sqlite3_last_insert_rowid(db_);
    return Status::Ok;
  }

  int Changes() const { return sqlite3_changes(db_); }

  static void Fill(Key& key, std::int64_t id, Access access, std::string_view path) {
    key.id_ = id;
    key.access_ = access;
    key.path_ = std::string(path);
  }

 private:
  bool OpenReadOnly(const char* name, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | flags, nullptr) != SQLITE_OK) {
      Fail("cannot be opened", db != nullptr ? sqlite3_errmsg(db) : "out of memory");
      sqlite3_close(db);
      return false;
    }
    db_ = db;
    writable_ = false;
    sqlite3_busy_timeout(db_, BusyWaitMs());
    return true;
  }

  // Reads how many of our tables the file has and its layout version, and so whether it
  // can be read at all: an SQLite result code.
  int Probe(int& tables, int& version) {
    tables = 0;
    version = -1;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'keys';", -1,
                                &raw, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
      tables = sqlite3_column_int(raw, 0);
      rc = SQLITE_OK;
    }
    sqlite3_finalize(raw);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_prepare_v2(db_, "PRAGMA user_version;", -1, &raw, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) version = sqlite3_column_int(raw, 0);
    sqlite3_finalize(raw);
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

  // Switching to WAL needs a moment alone with the file; another process opening the hive
  // at the same instant can make it answer busy, so it is tried for a while.
  bool EnableWal() {
    const int attempts = std::max(1, BusyWaitMs() / 10);
    for (int attempt = 0; attempt < attempts; ++attempt) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL;", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
      }
      const int rc = sqlite3_step(raw);
      const unsigned char* mode = rc == SQLITE_ROW ? sqlite3_column_text(raw, 0) : nullptr;
      const bool wal = mode != nullptr && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
      sqlite3_finalize(raw);
      if (wal) return true;
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED && rc != SQLITE_ROW) return false;
      usleep(10000);
    }
    return false;
  }

  bool CreateSchema() {
    if (!Exec("BEGIN IMMEDIATE;")) return false;
    sqlite3_stmt* raw = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version;", -1, &raw, nullptr) == SQLITE_OK &&
        sqlite3_step(raw) == SQLITE_ROW)
      version = sqlite3_column_int(raw, 0);
    sqlite3_finalize(raw);
    // A file of a later layout is not ours to guess at.
    if (version < 0 || version > kSchemaVersion || !Exec(kSchema) ||
        (version == 0 && !Exec("PRAGMA user_version=1;"))) {
      Rollback();
      return false;
    }
    if (Exec("COMMIT;")) return true;
    Rollback();
    return false;
  }

  std::recursive_mutex mutex_;  // held for a whole Transaction, whose calls take it again
  sqlite3* db_ = nullptr;
  bool writable_ = false;  // opened for changes, not only for reading
  std::string path_;
  std::string failure_;  // why the hive last failed
  std::map<const char*, sqlite3_stmt*> statements_;
  int depth_ = 0;                                     // Transactions open (nested ones included)
  Transaction::Kind kind_ = Transaction::Kind::Read;  // of the outermost one
  bool absent_ = false;                               // a Read transaction begun with no hive file
};

namespace {

Hive& TheHive() {
  static Hive hive;
  return hive;
}

}  // namespace

Transaction::Transaction(Kind kind) : kind_(kind) {
  Hive& hive = TheHive();
  hive.mutex().lock();
  status_ = hive.Begin(kind_, savepoint_);
  if (status_ != Status::Ok) {
    ended_ = true;
    hive.mutex().unlock();
  }
}

Transaction::~Transaction() {
  if (ended_) return;
  Hive& hive = TheHive();
  static_cast<void>(hive.End(false, savepoint_));  // undone: nothing to report
  hive.mutex().unlock();
}

Status Transaction::Commit() {
  if (ended_) return status_ == Status::Ok ? Status::Failed : status_;
  ended_ = true;
  Hive& hive = TheHive();
  const Status status = hive.End(true, savepoint_);
  hive.mutex().unlock();
  return status;
}

std::uint32_t SetBusyWaitMs(std::uint32_t ms) {
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  const std::uint32_t previous = g_busy_wait_ms.exchange(ms);
  hive.ApplyBusyWait();
  return previous;
}

Status OpenKey(Root root, std::string_view path, Access access, Key& key) {
  key.Close();
  std::vector<std::string_view> parts;
  if (!ValidRoot(root) || !SplitPath(path, true, parts)) return Status::BadName;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  // Without a hive file only the roots themselves exist.
  std::int64_t id = static_cast<std::int64_t>(root);
  const Status status =
      hive.Read([&] { return hive.Resolve(root, parts, id); }, parts.empty() ? Status::Ok : Status::NotFound);
  if (status == Status::Ok) Hive::Fill(key, id, access, path);
  return status;
}

Status CreateKey(Root root, std::string_view path, Key& key) {
  key.Close();
  std::vector<std::string_view> parts;
  if (!ValidRoot(root) || !SplitPath(path, true, parts)) return Status::BadName;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  std::int64_t id = static_cast<std::int64_t>(root);
  const Status status = hive.Change([&] {
    for (std::string_view part : parts) {
      Status found = hive.FindChild(id, part, id);
      if (found == Status::NotFound) found = hive.InsertChild(id, part, id);
      if (found != Status::Ok) return Status::Failed;
    }
    return Status::Ok;
  });
  if (status == Status::Ok) Hive::Fill(key, id, Access::Full, path);
  return status;
}

Status QueryValue(const Key& key, std::string_view name, std::uint32_t* type, void* data, std::uint32_t& size) {
  if (!key.IsOpen()) return Status::NotFound;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  std::uint32_t found_type = kTypeNone;
  std::vector<std::uint8_t> bytes;
  const Status status = hive.Read([&] {
    Statement stmt = hive.Prepare("SELECT type, data FROM vals WHERE key = ?1 AND name = ?2;");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, key.id());
    stmt.BindText(2, name);
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE) return Status::NotFound;
    if (rc != SQLITE_ROW) return Status::Failed;
    found_type = static_cast<std::uint32_t>(stmt.Int(0));
    bytes = stmt.Blob(1);
    return Status::Ok;
  });
  if (status != Status::Ok) return status;
  if (type != nullptr) *type = found_type;
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  const std::uint32_t room = size;
  size = needed;
  if (needed > room || (data == nullptr && needed > 0)) return Status::MoreData;
  if (needed > 0) std::memcpy(data, bytes.data(), needed);
  return Status::Ok;
}

Status SetValue(const Key& key, std::string_view name, std::uint32_t type, const void* data, std::uint32_t size) {
  if (!key.IsOpen()) return Status::NotFound;
  if (key.access() != Access::Full) return Status::AccessDenied;
  if (data == nullptr && size > 0) return Status::Failed;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  return hive.Change([&] {
    if (const Status exists = hive.Exists(key.id()); exists != Status::Ok) return exists;
    // A value set again keeps its place in the listing and the case of its name.
    Statement stmt = hive.Prepare(
        "INSERT INTO vals(key, name, type, data) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data;");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, key.id());
    stmt.BindText(2, name);
    stmt.BindInt(3, type);
    stmt.BindBlob(4, data, size);
    return stmt.Step() == SQLITE_DONE ? Status::Ok : Status::Failed;
  });
}

Status DeleteValue(const Key& key, std::string_view name) {
  if (!key.IsOpen()) return Status::NotFound;
  if (key.access() != Access::Full) return Status::AccessDenied;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  return hive.Change([&] {
    Statement stmt = hive.Prepare("DELETE FROM vals WHERE key = ?1 AND name = ?2;");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, key.id());
    stmt.BindText(2, name);
    if (stmt.Step() != SQLITE_DONE) return Status::Failed;
    return hive.Changes() > 0 ? Status::Ok : Status::NotFound;
  });
}

Status DeleteKey(Root root, std::string_view path) {
  std::vector<std::string_view> parts;
  if (!ValidRoot(root) || !SplitPath(path, false, parts)) return Status::BadName;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  return hive.Change([&] {
    std::int64_t id = 0;
    if (const Status found = hive.Resolve(root, parts, id); found != Status::Ok) return found;
    Statement child = hive.Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1;");
    if (!child.ok()) return Status::Failed;
    child.BindInt(1, id);
    const int rc = child.Step();
    if (rc == SQLITE_ROW) return Status::HasSubkeys;
    if (rc != SQLITE_DONE) return Status::Failed;
    Statement stmt = hive.Prepare("DELETE FROM keys WHERE id = ?1;");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, id);
    return stmt.Step() == SQLITE_DONE ? Status::Ok : Status::Failed;
  });
}

Status DeleteTree(Root root, std::string_view path) {
  std::vector<std::string_view> parts;
  if (!ValidRoot(root) || !SplitPath(path, false, parts)) return Status::BadName;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  return hive.Change([&] {
    std::int64_t id = 0;
    if (const Status found = hive.Resolve(root, parts, id); found != Status::Ok) return found;
    // One statement removes the key and every key below it; the parent references are
    // checked at its end, when the whole subtree is gone. Values follow by cascade.
    Statement stmt = hive.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
        " DELETE FROM keys WHERE id IN (SELECT id FROM tree);");
    if (!stmt.ok()) return Status::Failed;
    stmt.BindInt(1, id);
    return stmt.Step() == SQLITE_DONE ? Status::Ok : Status::Failed;
  });
}

namespace {

// Runs `sql` (one parameter: the key's id) and appends one item per row, made by `row`. The
// list is left empty unless the whole listing was read.
template <typename Item, typename RowReader>
Status ListRows(const Key& key, const char* sql, std::vector<Item>& items, RowReader row) {
  items.clear();
  if (!key.IsOpen()) return Status::NotFound;
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  // Without a hive file a root lists nothing and every other key is gone.
  const bool root = key.id() >= static_cast<std::int64_t>(Root::ClassesRoot) &&
                    key.id() <= static_cast<std::int64_t>(Root::CurrentUser);
  const Status status = hive.Read(
      [&] {
        if (const Status exists = hive.Exists(key.id()); exists != Status::Ok) return exists;
        Statement stmt = hive.Prepare(sql);
        if (!stmt.ok()) return Status::Failed;
        stmt.BindInt(1, key.id());
        int rc = SQLITE_ROW;
        while ((rc = stmt.Step()) == SQLITE_ROW) items.push_back(row(stmt));
        return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
      },
      root ? Status::Ok : Status::NotFound);
  if (status != Status::Ok) items.clear();
  return status;
}

}  // namespace

Status ListSubkeys(const Key& key, std::vector<std::string>& names) {
  return ListRows(key, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id;", names,
                  [](Statement& stmt) { return stmt.Text(0); });
}

Status ListValues(const Key& key, std::vector<Value>& values) {
  return ListRows(key, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq;", values, [](Statement& stmt) {
    return Value{stmt.Text(0), static_cast<std::uint32_t>(stmt.Int(1)), stmt.Blob(2)};
  });
}

std::string HivePath() {
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  return hive.Path();
}

std::string LastFailure() {
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  return hive.failure();
}

void ClearLastFailure() {
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  hive.ClearFailure();
}

void ResetHive() {
  Hive& hive = TheHive();
  std::lock_guard lock(hive.mutex());
  hive.Close();
}

}  // namespace platform::registry
