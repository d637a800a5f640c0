// Type libraries through the system's OLE automation: a library is loaded from a module's
// TYPELIB resource or a .tlb file, registered with RegisterTypeLib and removed with
// UnRegisterTypeLib by its identity.
#include "platform/typelib.h"

#include <cstring>

#include "platform/windows/ole_calls.h"

namespace platform {

const char* TypeLibSystemKind() { return sizeof(void*) == 8 ? "win64" : "win32"; }

HRESULT LoadTypeLib(const char* path, TypeLibrary& library) {
  if (path == nullptr) return TYPE_E_CANTLOADLIBRARY;
  win::TypeLibAttributes attributes{};
  const HRESULT hr = win::ReadTypeLib(path, attributes);
  if (FAILED(hr)) return hr;
  library = TypeLibrary{};
  library.name = attributes.name;
  std::memcpy(&library.id, attributes.id, sizeof library.id);
  library.major = attributes.major;
  library.minor = attributes.minor;
  library.lcid = attributes.lcid;
  library.help = attributes.help;
  // The interfaces and classes stay unread: the system takes them from the file itself when
  // it registers the library.
  return S_OK;
}

HRESULT RegisterTypeLib(const TypeLibrary&, std::string_view path, std::string_view help_dir) {
  return win::RegisterTypeLibFile(std::string(path), std::string(help_dir));
}

HRESULT UnRegisterTypeLib(const TypeLibrary& library) {
  unsigned char id[16];
  std::memcpy(id, &library.id, sizeof id);
  const HRESULT hr = win::UnregisterTypeLib(id, library.major, library.minor, library.lcid);
  // A library that is not registered is no error, as on every backend.
  return hr == TYPE_E_REGISTRYACCESS ? S_OK : hr;
}

}  // namespace platform
