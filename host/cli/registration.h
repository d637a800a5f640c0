// Registration of the driver module as a registration tool does it, shared by fci register,
// fci unregister and fci demo.
#pragma once

#include <string>

namespace host {

// Loads the module (the driver module beside fci when `module_argument` is empty) and calls its
// export `entry` (DllRegisterServer or DllUnregisterServer). Prints "`done` MODULE in HIVE"
// on success, the reason on standard error otherwise; the exit code.
int RunServerExport(const std::string& module_argument, const char* entry, const char* done);

}  // namespace host
