// Activation when the registry is a private hive (FCI_REGISTRY, registry.cpp): the system's
// COM runtime does not look there, so the class is resolved in the hive and its module loaded
// here, once per process, and unloaded by FreeUnusedLibraries when its DllCanUnloadNow allows,
// with the same outcomes and messages as on every backend.
#pragma once

#include <string>
#include <string_view>

#include "platform/activation.h"

namespace platform::win::hive {

// Whether activation goes this way: a private hive is in use.
bool InUse();

ActivationResult ResolveProgId(const std::string& prog_id, CLSID& clsid);
ActivationResult GetClassObject(REFCLSID clsid, const std::string& server, REFIID iid, void** out);
ActivationResult CallServerExport(const std::string& path, const char* name);
int FreeUnusedLibraries();
bool IsServerLoaded(const std::string& path);

}  // namespace platform::win::hive
