// Activation of in-process servers, as a host asks the platform for an object: a class name
// (a ProgID or a braced CLSID) is resolved through the registry under HKEY_CLASSES_ROOT
// (ProgID, CurVer, CLSID, CLSID\{...}\InprocServer32), the module is loaded once per process,
// its DllGetClassObject gives the class object and CreateInstance the object.
//
// Every failure comes with an HRESULT and a message that says what was missing:
//   REGDB_E_CLASSNOTREG  the class (or its ProgID, or its InprocServer32) is not registered
//   REGDB_E_READREGDB    the registry hive itself cannot be opened or read (the message says why)
//   CO_E_DLLNOTFOUND     the registered module file does not exist
//   CO_E_ERRORINDLL      the module cannot be loaded, or lacks an export
#pragma once

#include <string>
#include <string_view>

#include "fci/com_base.h"

namespace platform {

struct ActivationResult {
  HRESULT hr = S_OK;
  std::string message;  // empty on success
  bool ok() const { return SUCCEEDED(hr); }
};

// The class id behind a ProgID (following its CurVer) or a braced CLSID text.
ActivationResult ResolveClass(std::string_view class_name, CLSID& clsid);

// The module path registered for a class: the default value of CLSID\{...}\InprocServer32.
ActivationResult ServerPathOf(REFCLSID clsid, std::string& path);

// The class object of a registered class (CoGetClassObject).
ActivationResult GetClassObject(REFCLSID clsid, REFIID iid, void** out);

// Creates an object of a registered class and asks it for `iid` (CoCreateInstance).
ActivationResult CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out);
ActivationResult CreateInstance(std::string_view class_name, IUnknown* outer, REFIID iid, void** out);

// Loads the module at `path` (once per process) and calls its export `name`, a function
// without arguments that returns an HRESULT (DllRegisterServer, DllUnregisterServer), as a
// registration tool does. The result is the export's answer, or the loading failure.
ActivationResult CallServerExport(const std::string& path, const char* name);

// Unloads every loaded module whose DllCanUnloadNow answers S_OK (CoFreeUnusedLibraries).
// Returns how many were unloaded.
int FreeUnusedLibraries();

// Whether a module is loaded through activation right now (for tests and diagnostics).
bool IsServerLoaded(const std::string& path);

}  // namespace platform
