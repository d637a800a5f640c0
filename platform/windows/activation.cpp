// Activation through the system's COM runtime: CLSIDFromProgID, CoGetClassObject and
// CoCreateInstance, with COM started on the calling thread when it is not yet; or, with a
// private hive in use, from that hive by the module loader of hive_activation.cpp. The
// messages name what is missing, as on every backend.
#include "platform/activation.h"

#include <filesystem>

#include "platform/clsid_text.h"
#include "platform/registry.h"
#include "platform/task_memory.h"
#include "platform/windows/hive_activation.h"
#include "platform/windows/ole_calls.h"

namespace platform {
namespace {

namespace reg = registry;

ActivationResult Fail(HRESULT hr, std::string message) { return ActivationResult{hr, std::move(message)}; }

std::string GuidText(REFCLSID clsid) { return internal::ClsidString(clsid); }

// Says why the system refused an activation, with the registration it looked at.
ActivationResult Explain(HRESULT hr, REFCLSID clsid) {
  const std::string id = GuidText(clsid);
  // An unregistered class has no server to look up, so it is answered before the registry is read.
  if (hr == REGDB_E_CLASSNOTREG) return Fail(hr, "the class " + id + " is not registered");
  std::string server;
  // Fills server as well as telling whether there is one; the messages below depend on this
  // lookup.
  const bool registered = SUCCEEDED(ServerPathOf(clsid, server).hr);
  if (hr == CO_E_DLLNOTFOUND || (registered && !std::filesystem::exists(server)))
    return Fail(CO_E_DLLNOTFOUND, "the module " + server + " of class " + id + " does not exist");
  if (hr == CO_E_ERRORINDLL) return Fail(hr, "the module " + server + " of class " + id + " cannot be loaded");
  return Fail(hr, "the class " + id + " cannot be activated" + (registered ? " from " + server : std::string()));
}

}  // namespace

ActivationResult ResolveClass(std::string_view class_name, CLSID& clsid) {
  const std::string name(class_name);
  // A leading brace decides that the name is a class id. Malformed text is then an error and is
  // not tried as a ProgID.
  if (!name.empty() && name.front() == '{') {
    if (!CLSIDFromText(name.c_str(), clsid)) return Fail(REGDB_E_CLASSNOTREG, "\"" + name + "\" is not a class id");
    return {};
  }
  // The private hive must be asked before the system, whose COM lookup would not go through the
  // hive loader.
  if (win::hive::InUse()) return win::hive::ResolveProgId(name, clsid);
  win::EnsureComStarted();
  const HRESULT hr = win::ClsidOfProgId(name, &clsid);
  // The system's own code is replaced, so callers see REGDB_E_CLASSNOTREG for whatever made the
  // lookup fail.
  if (FAILED(hr)) return Fail(REGDB_E_CLASSNOTREG, "the class \"" + name + "\" is not registered");
  return {};
}

// Reads the default value of the class's InprocServer32 key. A missing key, an unreadable value
// and an empty path all give the same failure, so success means the path is not empty.
ActivationResult ServerPathOf(REFCLSID clsid, std::string& path) {
  path.clear();
  reg::Key key;
  const std::string id = GuidText(clsid);
  if (reg::OpenKey(reg::Root::ClassesRoot, "CLSID\\" + id + "\\InprocServer32", reg::Access::Query, key) !=
          reg::Status::Ok ||
      reg::GetString(key, "", path) != reg::Status::Ok || path.empty())
    return Fail(REGDB_E_CLASSNOTREG, "the class " + id + " has no InprocServer32");
  return {};
}

ActivationResult GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return Fail(E_POINTER, "no place for the class object");
  *out = nullptr;
  if (win::hive::InUse()) {
    std::string server;
    const ActivationResult found = ServerPathOf(clsid, server);
    // When the hive names no server, the result of ServerPathOf is passed on as it is, message
    // included.
    return found.ok() ? win::hive::GetClassObject(clsid, server, iid, out) : found;
  }
  win::EnsureComStarted();
  const HRESULT hr = win::GetClassObject(&clsid, &iid, out);
  return FAILED(hr) ? Explain(hr, clsid) : ActivationResult{};
}

// Both branches clear the output before anything else can fail. With a hive in use, the object is
// made through the class factory that GetClassObject returns; otherwise the system does the whole
// activation and Explain words a failure.
ActivationResult CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return Fail(E_POINTER, "no place for the object");
  *out = nullptr;
  if (win::hive::InUse()) {
    void* factory = nullptr;
    ActivationResult result = GetClassObject(clsid, IID_IClassFactory, &factory);
    if (!result.ok()) return result;
    const HRESULT hr = static_cast<IClassFactory*>(factory)->CreateInstance(outer, iid, out);
    // Released before the result is examined, so the factory reference is given back on failure as
    // well as on success.
    static_cast<IClassFactory*>(factory)->Release();
    if (FAILED(hr)) return Fail(hr, "the class " + GuidText(clsid) + " could not create an object");
    return {};
  }
  win::EnsureComStarted();
  const HRESULT hr = win::CreateInstance(&clsid, outer, &iid, out);
  return FAILED(hr) ? Explain(hr, clsid) : ActivationResult{};
}

// Runs an export that takes no arguments, such as DllRegisterServer. A missing file, a failed load
// and a missing export are checked in that order so that each gets its own message.
ActivationResult CallServerExport(const std::string& path, const char* name) {
  if (win::hive::InUse()) return win::hive::CallServerExport(path, name);
  // With an error code passed, exists reports a path it cannot examine as absent instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return Fail(CO_E_DLLNOTFOUND, "the module " + path + " does not exist");
  std::string reason;
  void* module = win::LoadModule(path, reason);
  if (module == nullptr) return Fail(CO_E_ERRORINDLL, "the module " + path + " cannot be loaded: " + reason);
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(win::ModuleExport(module, name));
  if (entry == nullptr) return Fail(CO_E_ERRORINDLL, "the module " + path + " has no export " + name);
  // A registration tool runs the entry with COM started, as the module's type library
  // registration needs.
  win::EnsureComStarted();
  const HRESULT hr = entry();
  if (FAILED(hr)) return Fail(hr, std::string(name) + " of " + path + " failed");
  // Passes the entry's own code on, so a success other than S_OK, such as S_FALSE, reaches the
  // caller.
  return ActivationResult{hr, {}};
}

int FreeUnusedLibraries() {
  if (win::hive::InUse()) return win::hive::FreeUnusedLibraries();
  // The system unloads what it can and does not say how many.
  win::FreeUnusedLibraries();
  // Zero here means the count is unknown, not that nothing was unloaded.
  return 0;
}

bool IsServerLoaded(const std::string& path) {
  // Asks the same loader that activation uses in the current mode, since the hive has one of its
  // own.
  return win::hive::InUse() ? win::hive::IsServerLoaded(path) : win::IsModuleLoaded(path);
}

}  // namespace platform
