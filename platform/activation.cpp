#include "platform/activation.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/clsid_text.h"
#include "platform/registry.h"
#include "platform/task_memory.h"

namespace platform {
namespace {

namespace reg = registry;

// A ProgID's CurVer may name another ProgID; a chain longer than this is a loop.
constexpr int kMaxCurVerHops = 4;

struct LoadedModule {
  void* handle = nullptr;
  DllGetClassObjectFn get_class_object = nullptr;
  DllCanUnloadNowFn can_unload_now = nullptr;
};

// The lock is held from finding a module until its export has answered: a class object that
// DllGetClassObject hands out locks the module before FreeUnusedLibraries may ask whether it
// can go, so a module is never unloaded under a call into it. (Re-entrant, so an export that
// itself asks for activation does not deadlock.)
struct ModuleTable {
  std::recursive_mutex mutex;
  std::map<std::string, LoadedModule> modules;  // by canonical path
};

ModuleTable& TheModules() {
  static auto* table = new ModuleTable;  // outlives static destructors that may still release objects
  return *table;
}

std::string CanonicalPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

std::string GuidText(REFCLSID clsid) { return internal::ClsidString(clsid); }

// The default value of a key under HKEY_CLASSES_ROOT: Ok, NotFound, or Failed or Busy when
// the hive itself could not be read.
reg::Status ReadDefault(const std::string& path, std::string& text) {
  reg::Key key;
  reg::Status status = reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key);
  if (status == reg::Status::Ok) status = reg::GetString(key, "", text);
  return status == reg::Status::Ok || reg::HiveFailed(status) ? status : reg::Status::NotFound;
}

ActivationResult Fail(HRESULT hr, std::string message) { return ActivationResult{hr, std::move(message)}; }

// A lookup that failed because of the hive, not because the class is missing.
ActivationResult HiveUnreadable(const std::string& what) {
  return Fail(REGDB_E_READREGDB, what + " cannot be looked up: " + reg::LastFailure());
}

// Loads the module or finds it loaded; `module` is a copy of the table's entry. The caller
// holds the table's lock until it has finished calling into the module.
ActivationResult LoadModule(const std::string& path, LoadedModule& module) {
  const std::string canonical = CanonicalPath(path);
  ModuleTable& table = TheModules();
  if (const auto found = table.modules.find(canonical); found != table.modules.end()) {
    module = found->second;
    return {};
  }
  std::error_code error;
  if (!std::filesystem::exists(canonical, error)) {
    return Fail(CO_E_DLLNOTFOUND, "the module " + path + " does not exist");
  }
  void* handle = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return Fail(CO_E_ERRORINDLL,
                "the module " + path + " cannot be loaded: " + (reason != nullptr ? reason : "unknown error"));
  }
  LoadedModule loaded;
  loaded.handle = handle;
  loaded.get_class_object = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  loaded.can_unload_now = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  table.modules.emplace(canonical, loaded);
  module = loaded;
  return {};
}

}  // namespace

ActivationResult ResolveClass(std::string_view class_name, CLSID& clsid) {
  const std::string name(class_name);
  if (!name.empty() && name.front() == '{') {
    if (CLSIDFromText(name.c_str(), clsid)) return {};
    return Fail(REGDB_E_CLASSNOTREG, "\"" + name + "\" is not a class id");
  }
  if (name.empty() || name.find('\\') != std::string::npos) {
    return Fail(REGDB_E_CLASSNOTREG, "\"" + name + "\" is not a ProgID");
  }
  std::string prog_id = name;
  std::string text;
  for (int hop = 0; hop < kMaxCurVerHops; ++hop) {
    std::string current;
    const reg::Status status = ReadDefault(prog_id + "\\CurVer", current);
    if (reg::HiveFailed(status)) return HiveUnreadable("the class " + name);
    if (status != reg::Status::Ok || current.empty() || current.find('\\') != std::string::npos) break;
    prog_id = current;
  }
  reg::Status found = ReadDefault(prog_id + "\\CLSID", text);
  if (found == reg::Status::NotFound) found = ReadDefault(name + "\\CLSID", text);
  if (reg::HiveFailed(found)) return HiveUnreadable("the class " + name);
  if (found != reg::Status::Ok) {
    return Fail(REGDB_E_CLASSNOTREG,
                "the class " + name + " is not registered (no HKEY_CLASSES_ROOT\\" + name + "\\CLSID)");
  }
  if (!CLSIDFromText(text.c_str(), clsid)) {
    return Fail(REGDB_E_CLASSNOTREG, "the class " + name + " is registered with a malformed CLSID \"" + text + "\"");
  }
  return {};
}

ActivationResult ServerPathOf(REFCLSID clsid, std::string& path) {
  const std::string key = "CLSID\\" + GuidText(clsid) + "\\InprocServer32";
  const reg::Status status = ReadDefault(key, path);
  if (reg::HiveFailed(status)) return HiveUnreadable("the in-process server of " + GuidText(clsid));
  if (status != reg::Status::Ok || path.empty()) {
    return Fail(REGDB_E_CLASSNOTREG,
                "the class " + GuidText(clsid) + " has no in-process server (no HKEY_CLASSES_ROOT\\" + key + ")");
  }
  return {};
}

ActivationResult GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return Fail(E_POINTER, "no place for the class object");
  *out = nullptr;
  std::string path;
  ActivationResult result = ServerPathOf(clsid, path);
  if (!result.ok()) return result;
  LoadedModule module;
  std::lock_guard lock(TheModules().mutex);
  result = LoadModule(path, module);
  if (!result.ok()) return result;
  if (module.get_class_object == nullptr) {
    return Fail(CO_E_ERRORINDLL, "the module " + path + " has no export DllGetClassObject");
  }
  const HRESULT hr = module.get_class_object(clsid, iid, out);
  if (FAILED(hr)) return Fail(hr, "the module " + path + " gave no class object for " + GuidText(clsid));
  return {};
}

ActivationResult CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return Fail(E_POINTER, "no place for the object");
  *out = nullptr;
  void* factory_pointer = nullptr;
  ActivationResult result = GetClassObject(clsid, IID_IClassFactory, &factory_pointer);
  if (!result.ok()) return result;
  auto* factory = static_cast<IClassFactory*>(factory_pointer);
  const HRESULT hr = factory->CreateInstance(outer, iid, out);
  factory->Release();
  if (FAILED(hr)) return Fail(hr, "the class " + GuidText(clsid) + " could not create an object");
  return {};
}

ActivationResult CallServerExport(const std::string& path, const char* name) {
  LoadedModule module;
  std::lock_guard lock(TheModules().mutex);
  ActivationResult result = LoadModule(path, module);
  if (!result.ok()) return result;
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module.handle, name));
  if (entry == nullptr) return Fail(CO_E_ERRORINDLL, "the module " + path + " has no export " + name);
  reg::ClearLastFailure();
  const HRESULT hr = entry();
  if (FAILED(hr)) {
    // Registration writes the hive: when that is what failed, say why.
    const std::string hive = reg::LastFailure();
    return Fail(hr, std::string(name) + " of " + path + " failed" + (hive.empty() ? std::string() : ": " + hive));
  }
  return ActivationResult{hr, {}};
}

int FreeUnusedLibraries() {
  ModuleTable& table = TheModules();
  std::lock_guard lock(table.mutex);
  int unloaded = 0;
  for (auto it = table.modules.begin(); it != table.modules.end();) {
    const LoadedModule& module = it->second;
    if (module.can_unload_now != nullptr && module.can_unload_now() == S_OK) {
      dlclose(module.handle);
      it = table.modules.erase(it);
      ++unloaded;
    } else {
      ++it;
    }
  }
  return unloaded;
}

bool IsServerLoaded(const std::string& path) {
  ModuleTable& table = TheModules();
  std::lock_guard lock(table.mutex);
  return table.modules.count(CanonicalPath(path)) != 0;
}

}  // namespace platform
