// Type libraries: reading one and registering it as the platform's type library
// registration does.
//
// A type library here is the IDL text of the library (the module carries it as its TYPELIB
// resource 1, or a file holds it). Reading it takes what registration needs: the library's
// name, id, version, locale and help string, and the interfaces and classes it describes.
//
// Registration writes, under HKEY_CLASSES_ROOT:
//   TypeLib\{libid}\M.m                    = help string
//   TypeLib\{libid}\M.m\<lcid hex>\<syskind> = path of the library
//   TypeLib\{libid}\M.m\FLAGS              = "0"
//   TypeLib\{libid}\M.m\HELPDIR            = help directory
//   Interface\{iid}                        = interface name, for every interface, with the
//       subkeys ProxyStubClsid, ProxyStubClsid32 (the universal marshaler) and TypeLib
//       (= {libid}, value "Version" = "M.m")
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fci/com_base.h"

namespace platform {

struct TypeLibEntry {
  std::string name;
  GUID id{};
  std::string help;
};

struct TypeLibrary {
  std::string name;
  GUID id{};
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint32_t lcid = 0;
  std::string help;
  std::vector<TypeLibEntry> interfaces;  // those with an id, in the order given
  std::vector<TypeLibEntry> classes;
};

// The system kind under which libraries of this build register: "win32" or "win64" by the
// width of a pointer, as the library's records are laid out.
const char* TypeLibSystemKind();

// Reads the library from IDL text. False when the text holds no library with an id and a
// version, or cannot be read.
bool ParseTypeLibrary(std::string_view text, TypeLibrary& library);

// Loads a library from a file: the file's TYPELIB resource 1 when it is a loaded module that
// carries one, else the file itself as library text. TYPE_E_CANTLOADLIBRARY when neither.
HRESULT LoadTypeLib(const char* path, TypeLibrary& library);

// Writes the library's keys (above). TYPE_E_REGISTRYACCESS when the hive refuses a change.
HRESULT RegisterTypeLib(const TypeLibrary& library, std::string_view path, std::string_view help_dir);

// Removes what RegisterTypeLib wrote for the library's id, version, locale and system kind:
// the interface keys that name this library, the locale key, and the version and library
// keys when nothing else is left under them. A library that is not registered is no error.
HRESULT UnRegisterTypeLib(const TypeLibrary& library);

}  // namespace platform
