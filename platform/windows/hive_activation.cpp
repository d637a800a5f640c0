/*
 * Finds a class in the registry hive and gets its class object straight from its module, without
 * the system's COM runtime. A ProgID is first resolved to a class id; the caller then passes that
 * id with the server's path, and the module is loaded or found in a table of loaded ones. That
 * table, keyed by normalized path, is the shared state, and one lock guards it during lookups,
 * calls into exports and unloading. Failures come back as an HRESULT with a message for the user.
 */
#include "platform/windows/hive_activation.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/clsid_text.h"
#include "platform/registry.h"
#include "platform/task_memory.h"
#include "platform/windows/ole_calls.h"

namespace platform::win::hive {
namespace {

namespace reg = registry;

// A ProgID's CurVer may name another ProgID; a chain longer than this is a loop.
constexpr int kMaxCurVerHops = 4;

// The two function pointers point into the module and die with its handle, so a copy filled by
// Load may be used only while the table's lock is held. Either may be null when the module lacks
// the export.
struct Module {
  void* handle = nullptr;
  DllGetClassObjectFn get_class_object = nullptr;
  DllCanUnloadNowFn can_unload_now = nullptr;
};

// Held from finding a module until its export has answered, so that FreeUnusedLibraries never
// unloads a module under a call into it (re-entrant: an export may itself activate).
struct Modules {
  std::recursive_mutex mutex;
  std::map<std::string, Module> loaded;  // by full path, folded to lower case as the system compares
};

Modules& TheModules() {
  static auto* modules = new Modules;  // outlives static destructors that may still release objects
  return *modules;
}

// Gives one key to different spellings of a path: C:/App/sub/../X.DLL becomes c:\app\x.dll. The
// work is on the text alone, so the file need not exist, and only the letters A to Z are folded. A
// relative path depends on the current directory.
std::string PathKey(const std::string& path) {
  std::error_code error;
  std::string key = std::filesystem::absolute(path, error).lexically_normal().string();
  if (error) key = path;
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

ActivationResult Fail(HRESULT hr, std::string message) { return ActivationResult{hr, std::move(message)}; }

// False covers a key that cannot be opened as well as one without the value; the callers treat
// both as not registered.
bool ReadDefault(const std::string& path, std::string& text) {
  reg::Key key;
  return reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) == reg::Status::Ok &&
         reg::GetString(key, "", text) == reg::Status::Ok;
}

// Loads the module or finds it loaded; the caller holds the table's lock.
ActivationResult Load(const std::string& path, Module& module) {
  Modules& modules = TheModules();
  const std::string key = PathKey(path);
  // A module already in the table is not loaded again, so each entry holds one load, which
  // FreeUnusedLibraries balances with one unload.
  if (const auto found = modules.loaded.find(key); found != modules.loaded.end()) {
    module = found->second;
    return {};
  }
  std::error_code error;
  // Checked first so that a missing file is reported differently from a file the system refuses to
  // load.
  if (!std::filesystem::exists(path, error)) return Fail(CO_E_DLLNOTFOUND, "the module " + path + " does not exist");
  std::string reason;
  void* handle = LoadModule(path, reason);
  if (handle == nullptr) return Fail(CO_E_ERRORINDLL, "the module " + path + " cannot be loaded: " + reason);
  module.handle = handle;
  // A missing export does not fail the load: GetClassObject reports it when needed, and
  // CallServerExport can still use such a module.
  module.get_class_object = reinterpret_cast<DllGetClassObjectFn>(ModuleExport(handle, "DllGetClassObject"));
  module.can_unload_now = reinterpret_cast<DllCanUnloadNowFn>(ModuleExport(handle, "DllCanUnloadNow"));
  modules.loaded.emplace(key, module);
  return {};
}

}  // namespace

bool InUse() {
  const char* hive = std::getenv("FCI_REGISTRY");
  // An empty variable counts as unset.
  return hive != nullptr && hive[0] != '\0';
}

ActivationResult ResolveProgId(const std::string& prog_id, CLSID& clsid) {
  // A backslash would make the name a path into some other key; the same test is applied to each
  // CurVer value.
  if (prog_id.empty() || prog_id.find('\\') != std::string::npos)
    return Fail(REGDB_E_CLASSNOTREG, "\"" + prog_id + "\" is not a ProgID");
  std::string current = prog_id;
  // Each hop replaces the name with the one in its CurVer, such as App.Doc to App.Doc.2. Running
  // out of hops is no error: the name reached by then is looked up.
  for (int hop = 0; hop < kMaxCurVerHops; ++hop) {
    std::string next;
    if (!ReadDefault(current + "\\CurVer", next) || next.empty() || next.find('\\') != std::string::npos) break;
    current = next;
  }
  std::string text;
  // If the name that CurVer led to has no class id, the one registered under the original name is
  // used.
  if (!ReadDefault(current + "\\CLSID", text) && !ReadDefault(prog_id + "\\CLSID", text))
    return Fail(REGDB_E_CLASSNOTREG,
                "the class " + prog_id + " is not registered (no HKEY_CLASSES_ROOT\\" + prog_id + "\\CLSID)");
  if (!CLSIDFromText(text.c_str(), clsid))
    return Fail(REGDB_E_CLASSNOTREG, "the class " + prog_id + " is registered with a malformed CLSID \"" + text + "\"");
  return {};
}

ActivationResult GetClassObject(REFCLSID clsid, const std::string& server, REFIID iid, void** out) {
  Module module;
  // Held through the call into the module, not just the lookup, so that another thread cannot
  // unload it meanwhile.
  std::lock_guard lock(TheModules().mutex);
  ActivationResult result = Load(server, module);
  if (!result.ok()) return result;
  if (module.get_class_object == nullptr)
    return Fail(CO_E_ERRORINDLL, "the module " + server + " has no export DllGetClassObject");
  const HRESULT hr = module.get_class_object(clsid, iid, out);
  if (FAILED(hr)) return Fail(hr, "the module " + server + " gave no class object for " + internal::ClsidString(clsid));
  return {};
}

ActivationResult CallServerExport(const std::string& path, const char* name) {
  Module module;
  std::lock_guard lock(TheModules().mutex);
  ActivationResult result = Load(path, module);
  if (!result.ok()) return result;
  // The export is called with no arguments and must return an HRESULT, as DllRegisterServer does;
  // no other kind may be named here.
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(ModuleExport(module.handle, name));
  if (entry == nullptr) return Fail(CO_E_ERRORINDLL, "the module " + path + " has no export " + name);
  // Cleared so that the reason added below comes from this call and not from an earlier registry
  // failure.
  reg::ClearLastFailure();
  const HRESULT hr = entry();
  if (FAILED(hr)) {
    const std::string why = reg::LastFailure();
    return Fail(hr, std::string(name) + " of " + path + " failed" + (why.empty() ? std::string() : ": " + why));
  }
  // The export's own success code is passed on, so S_FALSE stays distinct from S_OK.
  return ActivationResult{hr, {}};
}

int FreeUnusedLibraries() {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  int unloaded = 0;
  for (auto it = modules.loaded.begin(); it != modules.loaded.end();) {
    // Only S_OK allows unloading. A module without the export cannot be asked and stays loaded.
    if (it->second.can_unload_now != nullptr && it->second.can_unload_now() == S_OK) {
      UnloadModule(it->second.handle);
      it = modules.loaded.erase(it);
      ++unloaded;
    } else {
      ++it;
    }
  }
  return unloaded;
}

bool IsServerLoaded(const std::string& path) {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  // Knows only the modules loaded through Load, not those the process loaded in another way.
  return modules.loaded.count(PathKey(path)) != 0;
}

}  // namespace platform::win::hive
