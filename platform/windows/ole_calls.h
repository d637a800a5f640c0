// The system's COM and OLE automation calls, behind plain types. The platform's own headers
// declare COM types of their own (fci/com_base.h) that cannot share a translation unit with
// the system's headers, so the files that speak for the platform interfaces call these, and
// only ole_calls.cpp includes the system's headers. A GUID travels as its 16 bytes, an
// HRESULT as a 32-bit integer, an interface as an untyped pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::win {

// The registry text of a class id as the system writes it: 38 characters and a NUL into
// `text`.
std::int32_t ClsidText(const void* clsid, char16_t text[39]);

// COM on the calling thread, started once per thread for a host that activates objects.
void EnsureComStarted();
// The class id of a ProgID (the system follows CurVer).
std::int32_t ClsidOfProgId(const std::string& prog_id, void* clsid);
std::int32_t GetClassObject(const void* clsid, const void* iid, void** out);
std::int32_t CreateInstance(const void* clsid, void* outer, const void* iid, void** out);
void FreeUnusedLibraries();

// A module loaded by path (null on failure, with the system's message) and a named export.
void* LoadModule(const std::string& path, std::string& error);
void* ModuleExport(void* module, const char* name);
void UnloadModule(void* module);
bool IsModuleLoaded(const std::string& path);

// Type libraries: what registration needs from a library file, then its registration.
struct TypeLibAttributes {
  unsigned char id[16];
  std::uint16_t major;
  std::uint16_t minor;
  std::uint32_t lcid;
  std::string name;
  std::string help;
};
std::int32_t ReadTypeLib(const std::string& path, TypeLibAttributes& attributes);
std::int32_t RegisterTypeLibFile(const std::string& path, const std::string& help_dir);
std::int32_t UnregisterTypeLib(const unsigned char id[16], std::uint16_t major, std::uint16_t minor,
                               std::uint32_t lcid);

}  // namespace platform::win
