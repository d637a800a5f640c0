// The system's COM and OLE automation calls for the platform's Windows backend (see
// ole_calls.h for why they live apart).
#include "platform/windows/ole_calls.h"
#include "platform/windows/system_message.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::win {
namespace {

// Ids cross this interface as 16 raw bytes and are copied with memcpy, so a GUID must be exactly
// that size.
static_assert(sizeof(GUID) == 16);

std::wstring Wide(const std::string& text) {
  // The conversion call treats a length of zero as an error, so empty text is answered before it.
  if (text.empty()) return {};
  // The first call only measures and the second converts. The length is given explicitly, so no
  // NUL is counted; the wstring adds its own.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return {};
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // With -1 as the input length the count includes the NUL: "abc" gives 4 and is cut to 3 below. A
  // count of 1 is an empty text and 0 a failure; both give an empty string.
  if (length <= 1) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length - 1));
  return narrow;
}

GUID ToGuid(const void* bytes) {
  GUID guid;
  // Copied byte by byte because the caller's pointer may be a plain byte array without a GUID's
  // alignment.
  std::memcpy(&guid, bytes, sizeof guid);
  return guid;
}

// The system kind of this build's records.
constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

}  // namespace

std::int32_t ClsidText(const void* clsid, char16_t text[39]) {
  static_assert(sizeof(OLECHAR) == sizeof(char16_t));
  const int written = StringFromGUID2(ToGuid(clsid), reinterpret_cast<LPOLESTR>(text), 39);
  // The count includes the NUL, so a complete text is 39: 38 characters and the terminator.
  return written == 39 ? S_OK : E_FAIL;
}

std::int32_t ClsidOfProgId(const std::string& prog_id, void* clsid) {
  GUID guid{};
  const HRESULT hr = CLSIDFromProgID(Wide(prog_id).c_str(), &guid);
  // The caller's bytes are left untouched when the ProgID is not found.
  if (SUCCEEDED(hr)) std::memcpy(clsid, &guid, sizeof guid);
  return hr;
}

std::int32_t GetClassObject(const void* clsid, const void* iid, void** out) {
  // Only servers that load into this process are accepted. COM must already be started on the
  // calling thread, and the caller releases the object it receives.
  return CoGetClassObject(ToGuid(clsid), CLSCTX_INPROC_SERVER, nullptr, ToGuid(iid), out);
}

std::int32_t CreateInstance(const void* clsid, void* outer, const void* iid, void** out) {
  // A non-null outer asks for aggregation, and COM then requires iid to be that of IUnknown.
  return CoCreateInstance(ToGuid(clsid), static_cast<IUnknown*>(outer), CLSCTX_INPROC_SERVER, ToGuid(iid), out);
}

// Concerns the modules COM loaded itself; one loaded through LoadModule stays until UnloadModule.
void FreeUnusedLibraries() { CoFreeUnusedLibraries(); }

void* LoadModule(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    // Read at once, since a later system call may overwrite the code. The message is written only
    // on failure.
    error = SystemMessage(GetLastError());
  }
  return reinterpret_cast<void*>(module);
}

void* ModuleExport(void* module, const char* name) {
  // Null when the module has no such export. The caller must cast the result to the export's true
  // signature before calling it.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

// Takes no reference, so the answer does not keep the module loaded.
bool IsModuleLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

std::int32_t ReadTypeLib(const std::string& path, TypeLibAttributes& attributes) {
  ITypeLib* library = nullptr;
  // REGKIND_NONE only reads the file; the default kind could register the library as a side
  // effect.
  HRESULT hr = LoadTypeLibEx(Wide(path).c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = library->GetLibAttr(&attr);
  if (SUCCEEDED(hr)) {
    std::memcpy(attributes.id, &attr->guid, sizeof attributes.id);
    attributes.major = attr->wMajorVerNum;
    attributes.minor = attr->wMinorVerNum;
    attributes.lcid = attr->lcid;
    // The attribute block belongs to the library and must go back to it before the library is
    // released.
    library->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // The index -1 means the library itself and not one of its types. Name and help text are
    // optional: if this call fails, both fields stay as they were and the result is still success.
    if (SUCCEEDED(library->GetDocumentation(-1, &name, &help, nullptr, nullptr))) {
      attributes.name = Narrow(name);
      attributes.help = Narrow(help);
      SysFreeString(name);
      SysFreeString(help);
    }
  }
  library->Release();
  return hr;
}

std::int32_t RegisterTypeLibFile(const std::string& path, const std::string& help_dir) {
  ITypeLib* library = nullptr;
  const std::wstring wide_path = Wide(path);
  HRESULT hr = LoadTypeLibEx(wide_path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  std::wstring wide_help = Wide(help_dir);
  // RegisterTypeLib takes pointers to non-const text, so it gets writable copies, each with its
  // own NUL.
  std::vector<wchar_t> path_buffer(wide_path.begin(), wide_path.end());
  path_buffer.push_back(L'\0');
  std::vector<wchar_t> help_buffer(wide_help.begin(), wide_help.end());
  help_buffer.push_back(L'\0');
  // An empty help folder is passed as null, meaning none is given.
  hr = RegisterTypeLib(library, path_buffer.data(), help_dir.empty() ? nullptr : help_buffer.data());
  library->Release();
  return hr;
}

std::int32_t UnregisterTypeLib(const unsigned char id[16], std::uint16_t major, std::uint16_t minor,
                               std::uint32_t lcid) {
  // A library that is not registered for this system kind leaves nothing to remove. (The
  // system's answer to that differs: Windows says TYPE_E_REGISTRYACCESS, Wine E_INVALIDARG,
  // which also stands for arguments it refuses.)
  wchar_t guid[39] = {};
  char narrow[39] = {};
  if (StringFromGUID2(ToGuid(id), guid, 39) != 39 ||
      WideCharToMultiByte(CP_ACP, 0, guid, -1, narrow, sizeof narrow, nullptr, nullptr) == 0)
    return E_FAIL;
  char key[128];
  // Version and language are written in hexadecimal, as the registry keeps them: version 10.0 with
  // language 0x409 on 64 bits ends in \a.0\409\win64. The longest key has 71 characters and fits
  // the buffer.
  std::snprintf(key, sizeof key, "TypeLib\\%s\\%x.%x\\%lx\\%s", narrow, major, minor, static_cast<unsigned long>(lcid),
                kSysKind == SYS_WIN64 ? "win64" : "win32");
  HKEY registered = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &registered) != ERROR_SUCCESS) return S_OK;
  RegCloseKey(registered);
  // The system kind is the one the key above was built from, so the entry that was found is the
  // one removed.
  return UnRegisterTypeLib(ToGuid(id), major, minor, lcid, kSysKind);
}

}  // namespace platform::win
