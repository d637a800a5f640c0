// What DllRegisterServer and DllUnregisterServer do for a module at a given path: the
// registry script applied once per class, then the type library registered or removed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fci/com_base.h"
#include "platform/resources.h"
#include "platform/typelib.h"

namespace com {

// The size of the buffer the module's file name is read into. A name that fills it is
// refused with HRESULT_INSUFFICIENT_BUFFER rather than registered cut.
inline constexpr std::uint32_t kModulePathBuffer = 260;

// The module's full file name into `path`.
HRESULT ModulePath(platform::ModuleHandle module, std::string& path);

// The type library of the module: its TYPELIB resource, else the file beside it with the
// extension ".tlb". `loaded_from` receives the file it came from.
HRESULT LoadServerTypeLib(const std::string& module_path, platform::TypeLibrary& library, std::string& loaded_from);

// Applies `script` for registration `class_count` times with %MODULE% standing for
// `module_path`; when that fails part-way, the script is applied for unregistration to undo
// what was written and the failure returned. Then registers the type library, with the
// directory of the file it was loaded from as its help directory; a failure there leaves
// the class keys in place.
HRESULT RegisterServer(std::string_view script, const std::string& module_path, std::size_t class_count);

// Applies `script` for unregistration `class_count` times, then removes the type library by
// its identity.
HRESULT UnregisterServer(std::string_view script, const std::string& module_path, std::size_t class_count);

}  // namespace com
