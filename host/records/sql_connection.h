// One connection to the database that holds the calibration records: an SQLite file on this
// PC, or a PostgreSQL server that a site's PCs share. The store above it writes its SQL once,
// with "?" for every value; each value is bound, never spliced into the text, so no text a
// tag, a technician or an instrument gave can change a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace host {

enum class SqlDialect { kSqlite, kPostgres };

// A value bound to a "?" or read from a column. Empty (monostate) is SQL NULL.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

SqlValue SqlText(const std::optional<std::string>& text);
SqlValue SqlReal(const std::optional<double>& value);
SqlValue SqlInteger(const std::optional<std::int64_t>& value);

// One row of a query's result.
class SqlRow {
 public:
  explicit SqlRow(std::vector<SqlValue> values) : values_(std::move(values)) {}
  std::size_t size() const { return values_.size(); }
  bool IsNull(std::size_t column) const;
  // The value itself; `column` must be below size().
  const SqlValue& value(std::size_t column) const { return values_[column]; }
  // The column as the kind asked for; empty for NULL, for a column past the end, and for a
  // value of another kind (an integer reads as a real, never the other way).
  std::optional<std::string> Text(std::size_t column) const;
  std::optional<std::int64_t> Integer(std::size_t column) const;
  std::optional<double> Real(std::size_t column) const;
  // The same with a value for the empty case.
  std::string TextOr(std::size_t column, const std::string& otherwise = {}) const;
  std::int64_t IntegerOr(std::size_t column, std::int64_t otherwise = 0) const;

 private:
  std::vector<SqlValue> values_;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  virtual SqlDialect dialect() const = 0;
  // One statement with its values bound to its "?" in order; the rows it gives go into `rows`
  // when given. False, with the reason in error(), when it failed.
  [[nodiscard]] virtual bool Run(const std::string& sql, const std::vector<SqlValue>& values,
                                 std::vector<SqlRow>* rows = nullptr) = 0;
  // Several statements without values (the schema).
  [[nodiscard]] virtual bool RunScript(const std::string& sql) = 0;

  // A transaction that changes the records. Writers, of this process or another, take turns:
  // this waits while another one is writing, so that the audit chain gains one entry after
  // the other.
  [[nodiscard]] virtual bool BeginWrite() = 0;
  // A transaction that only reads, seeing one state of the records throughout.
  [[nodiscard]] virtual bool BeginRead() = 0;
  [[nodiscard]] virtual bool Commit() = 0;
  // Ends the open transaction, if any, without its changes.
  virtual void Rollback() = 0;

  // Why the last call failed, for a person; never holds a password.
  virtual const std::string& error() const = 0;
};

// Opens (creating when missing, with its folder) the SQLite file at `path`. Null, with the
// reason in `error`, when it cannot be opened.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, std::string& error);

// Connects to the PostgreSQL server and database a postgresql:// URL names. Null, with the
// reason in `error` (the URL's password never in it), when it cannot.
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url, std::string& error);

}  // namespace host
