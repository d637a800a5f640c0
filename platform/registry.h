// The registry hive: keys under three roots, values of a type and bytes, stored in one
// SQLite file so that it survives crashes and is shared by processes. The file is named by
// FCI_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/fci/registry.sqlite.
//
// Key paths are backslash-separated ("CLSID\{...}\Data"); key and value names compare
// without regard to ASCII case. The default value of a key has the empty name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root : std::uint8_t { ClassesRoot = 1, LocalMachine = 2, CurrentUser = 3 };

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t kTypeNone = 0;
inline constexpr std::uint32_t kTypeString = 1;  // REG_SZ: 8-bit text with its NUL
inline constexpr std::uint32_t kTypeExpandString = 2;
inline constexpr std::uint32_t kTypeBinary = 3;
inline constexpr std::uint32_t kTypeDword = 4;  // REG_DWORD: 4 bytes, little-endian
inline constexpr std::uint32_t kTypeMultiString = 7;
inline constexpr std::uint32_t kTypeQword = 11;

enum class Access : std::uint8_t { Query, Full };

enum class Status {
  Ok,
  NotFound,      // no such key or value
  MoreData,      // the buffer is too small; the size needed is reported
  AccessDenied,  // a change through a key opened for query only
  HasSubkeys,    // DeleteKey on a key that still has subkeys
  BadName,       // an empty or malformed path
  Failed,        // the hive could not be opened, read or written: LastFailure() says why
  Busy,          // another program held the hive's lock for longer than the busy wait
};
const char* StatusName(Status status);
// Whether the hive itself failed (Failed or Busy), rather than the key or value asked for.
inline bool HiveFailed(Status status) { return status == Status::Failed || status == Status::Busy; }

// An open key. Move-only; closes itself. A key deleted while open answers NotFound (on Windows,
// where a key is known by its path, until the same path is made again).
class Key {
 public:
  Key() = default;
  ~Key() = default;
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  bool IsOpen() const { return id_ != 0; }
  void Close();
  std::int64_t id() const { return id_; }
  Access access() const { return access_; }
  const std::string& path() const { return path_; }

 private:
  friend class Hive;
  std::int64_t id_ = 0;
  Access access_ = Access::Query;
  std::string path_;
};

struct Value {
  std::string name;
  std::uint32_t type = kTypeNone;
  std::vector<std::uint8_t> data;
};

Status OpenKey(Root root, std::string_view path, Access access, Key& key);
// Opens the key, creating it and every missing parent. An empty path opens the root.
Status CreateKey(Root root, std::string_view path, Key& key);
// Reads a value into `data` of `size` bytes; `size` receives the value's length. With a
// buffer too small (or null data), MoreData and the size needed. `type` may be null.
Status QueryValue(const Key& key, std::string_view name, std::uint32_t* type, void* data, std::uint32_t& size);
Status SetValue(const Key& key, std::string_view name, std::uint32_t type, const void* data, std::uint32_t size);
Status DeleteValue(const Key& key, std::string_view name);
// Deletes a key that has no subkeys, with its values.
Status DeleteKey(Root root, std::string_view path);
// Deletes a key with everything below it.
Status DeleteTree(Root root, std::string_view path);
// The names of a key's subkeys and its values, in the order they were created (the system
// registry of Windows lists them in an order of its own, subkeys by name).
Status ListSubkeys(const Key& key, std::vector<std::string>& names);
Status ListValues(const Key& key, std::vector<Value>& values);

// Convenience for the common shapes.
Status SetString(const Key& key, std::string_view name, std::string_view text);
Status SetDword(const Key& key, std::string_view name, std::uint32_t value);
// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL; a value of another type
// answers NotFound.
Status GetString(const Key& key, std::string_view name, std::string& text);

// Makes the registry calls of this thread, while it lives, one transaction: they see one state
// of the hive, and their changes reach other processes together at Commit or, when it ends
// without Commit, not at all. Other threads of the process wait for it to end. A Read
// transaction changes nothing (a change inside it fails) and needs no write access; a Change
// transaction holds the hive's write lock from its start, and a call inside it that fails
// undoes only its own change. One begun inside another joins it: its changes are undone when
// it ends without Commit and made visible only with the outer one's. On the system registry
// (Windows) each change is applied alone, as that registry's own callers have it.
class Transaction {
 public:
  enum class Kind : std::uint8_t { Read, Change };
  explicit Transaction(Kind kind);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Ok when the transaction began (Failed or Busy otherwise, with LastFailure() saying why;
  // the calls inside then go on one by one).
  Status status() const { return status_; }
  Status Commit();

 private:
  Kind kind_;
  Status status_ = Status::Ok;
  bool ended_ = false;
  bool savepoint_ = false;  // joined a Change transaction as a nested one
};

// How long a call waits for another program's change to end before it answers Busy; returns
// the previous wait. 10 s unless a test sets another.
std::uint32_t SetBusyWaitMs(std::uint32_t ms);

// Whether the key exists in the other view of the registry. A 64-bit Windows keeps class keys
// (HKEY_CLASSES_ROOT\CLSID and a few more) apart for 32-bit and 64-bit programs, while other
// keys, ProgIDs among them, are seen by both; the other view is the one of the other width.
// False where the registry has one view only (the hive, a 32-bit Windows).
bool KeyInOtherView(Root root, std::string_view path);

// The hive file in use (for messages and tests).
std::string HivePath();
// Why the hive last answered Failed, as a sentence part a user can act on ("the registry hive
// PATH cannot be written: attempt to write a readonly database"); empty when it has not
// failed since ClearLastFailure. A hive that cannot be changed still answers every lookup.
std::string LastFailure();
void ClearLastFailure();
// Closes the hive; the next call opens the file named by the environment again. For tests
// that switch FCI_REGISTRY.
void ResetHive();

}  // namespace platform::registry
