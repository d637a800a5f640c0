// The registry interface over the system's registry (advapi32). A Key holds its root and
// path, not a system handle: every operation opens the key, acts and closes it again, so a
// Key needs no closing, and a key deleted while a Key names it answers NotFound, as on every
// backend.
//
// With FCI_REGISTRY set (as the tests set it, to a file name of their own), the three roots
// are keys of a private hive instead, HKEY_CURRENT_USER\Software\FCI\Hives\<its text, with
// slashes for backslashes>\{HKCR,HKLM,HKCU}, so that nothing written reaches the system's own
// keys. The system's COM runtime does not look there: activation reads such a hive itself
// (activation.cpp).
#include "platform/registry.h"

#include <windows.h>

#include "platform/windows/system_message.h"

#include <cstdio>
#include <cstdlib>

#include <mutex>
#include <string>

namespace platform::registry {

// Fills a Key (a friend of Key; the POSIX backend has its own).
class Hive {
 public:
  static void Fill(Key& key, Root root, Access access, std::string_view path) {
    key.id_ = static_cast<std::int64_t>(root);
    key.access_ = access;
    key.path_ = std::string(path);
  }
};

namespace {

constexpr const char* kPrivateHives = "Software\\FCI\\Hives\\";

const char* PrivateHiveName() {
  const char* name = std::getenv("FCI_REGISTRY");
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

// The roots of the private hive in use, opened once per hive name.
struct PrivateRoots {
  std::mutex mutex;
  std::string name;
  HKEY keys[3] = {};

  void Close() {
    for (HKEY& key : keys) {
      if (key != nullptr) RegCloseKey(key);
      key = nullptr;
    }
  }
};

PrivateRoots& ThePrivateRoots() {
  static auto* roots = new PrivateRoots;  // outlives static destructors that may still write
  return *roots;
}

std::string PrivateHiveKey(const std::string& name) {
  std::string text = name;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  // A key name holds at most 255 characters; the end of a file name tells hives apart.
  if (text.size() > 200) text.erase(0, text.size() - 200);
  return kPrivateHives + text;
}

// The system key a root stands for: a predefined key, or a key of the private hive (null
// when that cannot be made).
HKEY RootKey(Root root) {
  int index = 0;
  HKEY system = nullptr;
  switch (root) {
    case Root::ClassesRoot: system = HKEY_CLASSES_ROOT, index = 0; break;
    case Root::LocalMachine: system = HKEY_LOCAL_MACHINE, index = 1; break;
    case Root::CurrentUser: system = HKEY_CURRENT_USER, index = 2; break;
  }
  const char* name = PrivateHiveName();
  if (system == nullptr || name == nullptr) return system;
  PrivateRoots& roots = ThePrivateRoots();
  std::lock_guard lock(roots.mutex);
  if (roots.name != name) {
    roots.Close();
    roots.name = name;
  }
  HKEY& key = roots.keys[index];
  if (key == nullptr) {
    static constexpr const char* kRootNames[] = {"HKCR", "HKLM", "HKCU"};
    const std::string path = PrivateHiveKey(name) + "\\" + kRootNames[index];
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      key = nullptr;
  }
  return key;
}

// The same paths the POSIX hive accepts: backslash-separated, no empty component; empty
// only where the root itself is meant.
bool ValidPath(std::string_view path, bool allow_empty) {
  if (path.empty()) return allow_empty;
  if (path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string_view::npos;
}

struct FailureRecord {
  std::mutex mutex;
  std::string text;
};

FailureRecord& Failures() {
  static FailureRecord record;
  return record;
}

// A root that is none of the three is a bad name; one of the private hive that cannot be made
// is a registry that cannot be written.
Status MissingRoot(Root root) {
  if (root != Root::ClassesRoot && root != Root::LocalMachine && root != Root::CurrentUser) return Status::BadName;
  FailureRecord& record = Failures();
  std::lock_guard lock(record.mutex);
  record.text = "the private hive " + std::string(PrivateHiveName() != nullptr ? PrivateHiveName() : "") +
                " cannot be made under HKEY_CURRENT_USER";
  return Status::Failed;
}

// Keeps the system's words for an error that is not one of the named outcomes.
void NoteFailure(LONG error) {
  const std::string message = win::SystemMessage(static_cast<unsigned long>(error));
  FailureRecord& record = Failures();
  std::lock_guard lock(record.mutex);
  record.text = "the system registry cannot be read or written: " + message;
}

Status FromError(LONG error) {
  switch (error) {
    case ERROR_SUCCESS: return Status::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_KEY_DELETED: return Status::NotFound;
    case ERROR_MORE_DATA: return Status::MoreData;
    case ERROR_ACCESS_DENIED: return Status::AccessDenied;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Status::BadName;
    default: NoteFailure(error); return Status::Failed;
  }
}

// An open system key, closed when the scope ends.
class SystemKey {
 public:
  SystemKey() = default;
  ~SystemKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  SystemKey(const SystemKey&) = delete;
  SystemKey& operator=(const SystemKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Status OpenSystemKey(const Key& key, REGSAM access, SystemKey& open) {
  if (!key.IsOpen()) return Status::NotFound;
  const HKEY root = RootKey(static_cast<Root>(key.id()));
  return FromError(RegOpenKeyExA(root, key.path().c_str(), 0, access, open.out()));
}

std::string ValueName(std::string_view name) { return std::string(name); }

}  // namespace

Status OpenKey(Root root, std::string_view path, Access access, Key& key) {
  key.Close();
  const HKEY root_key = RootKey(root);
  if (!ValidPath(path, true)) return Status::BadName;
  if (root_key == nullptr) return MissingRoot(root);
  SystemKey open;
  const std::string text(path);
  const Status status = FromError(
      RegOpenKeyExA(root_key, text.c_str(), 0, access == Access::Full ? KEY_ALL_ACCESS : KEY_QUERY_VALUE, open.out()));
  if (status == Status::Ok) Hive::Fill(key, root, access, path);
  return status;
}

Status CreateKey(Root root, std::string_view path, Key& key) {
  key.Close();
  const HKEY root_key = RootKey(root);
  if (!ValidPath(path, true)) return Status::BadName;
  if (root_key == nullptr) return MissingRoot(root);
  SystemKey open;
  const std::string text(path);
  const Status status = FromError(RegCreateKeyExA(root_key, text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                  KEY_ALL_ACCESS, nullptr, open.out(), nullptr));
  if (status == Status::Ok) Hive::Fill(key, root, Access::Full, path);
  return status;
}

Status QueryValue(const Key& key, std::string_view name, std::uint32_t* type, void* data, std::uint32_t& size) {
  SystemKey open;
  if (const Status status = OpenSystemKey(key, KEY_QUERY_VALUE, open); status != Status::Ok) return status;
  DWORD found_type = REG_NONE;
  DWORD length = data == nullptr ? 0 : size;
  const LONG error =
      RegQueryValueExA(open.get(), ValueName(name).c_str(), nullptr, &found_type, static_cast<BYTE*>(data), &length);
  if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return FromError(error);
  if (type != nullptr) *type = found_type;
  const std::uint32_t room = size;
  size = length;
  if (error == ERROR_MORE_DATA || (data == nullptr && length > 0) || length > room) return Status::MoreData;
  return Status::Ok;
}

Status SetValue(const Key& key, std::string_view name, std::uint32_t type, const void* data, std::uint32_t size) {
  if (!key.IsOpen()) return Status::NotFound;
  if (key.access() != Access::Full) return Status::AccessDenied;
  if (data == nullptr && size > 0) return Status::Failed;
  SystemKey open;
  if (const Status status = OpenSystemKey(key, KEY_SET_VALUE, open); status != Status::Ok) return status;
  return FromError(RegSetValueExA(open.get(), ValueName(name).c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

Status DeleteValue(const Key& key, std::string_view name) {
  if (!key.IsOpen()) return Status::NotFound;
  if (key.access() != Access::Full) return Status::AccessDenied;
  SystemKey open;
  if (const Status status = OpenSystemKey(key, KEY_SET_VALUE, open); status != Status::Ok) return status;
  return FromError(RegDeleteValueA(open.get(), ValueName(name).c_str()));
}

Status DeleteKey(Root root, std::string_view path) {
  const HKEY root_key = RootKey(root);
  if (!ValidPath(path, false)) return Status::BadName;
  if (root_key == nullptr) return MissingRoot(root);
  const std::string text(path);
  {
    SystemKey open;
    if (const Status status = FromError(RegOpenKeyExA(root_key, text.c_str(), 0, KEY_READ, open.out()));
        status != Status::Ok)
      return status;
    DWORD subkeys = 0;
    if (RegQueryInfoKeyA(open.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
      return Status::Failed;
    if (subkeys > 0) return Status::HasSubkeys;
  }
  return FromError(RegDeleteKeyA(root_key, text.c_str()));
}

Status DeleteTree(Root root, std::string_view path) {
  const HKEY root_key = RootKey(root);
  if (!ValidPath(path, false)) return Status::BadName;
  if (root_key == nullptr) return MissingRoot(root);
  const std::string text(path);
  // Named by a subkey, RegDeleteTree takes the key itself with everything below it.
  return FromError(RegDeleteTreeA(root_key, text.c_str()));
}

Status ListSubkeys(const Key& key, std::vector<std::string>& names) {
  names.clear();
  SystemKey open;
  if (const Status status = OpenSystemKey(key, KEY_READ, open); status != Status::Ok) return status;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    const LONG error = RegEnumKeyExA(open.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) return Status::Ok;
    if (error != ERROR_SUCCESS) return FromError(error);
    names.emplace_back(name, length);
  }
}

Status ListValues(const Key& key, std::vector<Value>& values) {
  values.clear();
  SystemKey open;
  if (const Status status = OpenSystemKey(key, KEY_READ, open); status != Status::Ok) return status;
  DWORD longest_name = 0;
  DWORD longest_data = 0;
  if (RegQueryInfoKeyA(open.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest_name,
                       &longest_data, nullptr, nullptr) != ERROR_SUCCESS)
    return Status::Failed;
  for (DWORD index = 0;; ++index) {
    std::string name(longest_name + 1, '\0');
    std::vector<std::uint8_t> data(longest_data);
    DWORD name_length = longest_name + 1;
    DWORD data_length = longest_data;
    DWORD type = REG_NONE;
    const LONG error = RegEnumValueA(open.get(), index, name.data(), &name_length, nullptr, &type,
                                     data.empty() ? nullptr : data.data(), &data_length);
    if (error == ERROR_NO_MORE_ITEMS) return Status::Ok;
    // A value that grew while we listed: the listing is not to be trusted.
    if (error != ERROR_SUCCESS) return error == ERROR_MORE_DATA ? Status::Failed : FromError(error);
    name.resize(name_length);
    data.resize(data_length);
    values.push_back(Value{std::move(name), type, std::move(data)});
  }
}

// The system registry applies each change alone and waits for no lock of ours: a
// Transaction begins, commits and undoes nothing.
Transaction::Transaction(Kind kind) : kind_(kind) {}
Transaction::~Transaction() = default;
Status Transaction::Commit() {
  ended_ = true;
  return Status::Ok;
}

std::uint32_t SetBusyWaitMs(std::uint32_t ms) { return ms; }

bool KeyInOtherView(Root root, std::string_view path) {
  const HKEY root_key = RootKey(root);
  if (root_key == nullptr || !ValidPath(path, false) || PrivateHiveName() != nullptr) return false;
  REGSAM other_view = KEY_WOW64_32KEY;
  if constexpr (sizeof(void*) == 4) {
    // A 32-bit program sees a second view only on a 64-bit system.
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    other_view = KEY_WOW64_64KEY;
  }
  SystemKey open;
  const std::string text(path);
  return RegOpenKeyExA(root_key, text.c_str(), 0, KEY_QUERY_VALUE | other_view, open.out()) == ERROR_SUCCESS;
}

std::string HivePath() {
  const char* name = PrivateHiveName();
  return name == nullptr ? "the system registry" : "HKEY_CURRENT_USER\\" + PrivateHiveKey(name);
}

std::string LastFailure() {
  FailureRecord& record = Failures();
  std::lock_guard lock(record.mutex);
  return record.text;
}

void ClearLastFailure() {
  FailureRecord& record = Failures();
  std::lock_guard lock(record.mutex);
  record.text.clear();
}

void ResetHive() {
  PrivateRoots& roots = ThePrivateRoots();
  std::lock_guard lock(roots.mutex);
  roots.Close();
  roots.name.clear();
}

}  // namespace platform::registry
