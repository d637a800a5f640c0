// Module resources from the image's own resource section, as the system's loader maps it:
// strings with LoadStringA, the version block with the version library, binary resources
// with FindResourceA. Nothing needs registering: RegisterModuleResources is for images that
// have no resource section, and here every image has one.
#include "platform/resources.h"

#include <windows.h>
// The system names its string lookup LoadStringA; ours keeps its own name.
#undef LoadString

#include <cstring>

namespace platform {

ModuleHandle ModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return nullptr;
  return module;
}

std::uint32_t ModuleFileName(ModuleHandle module, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(const_cast<void*>(module)), buffer, size);
  if (length == 0) {
    buffer[0] = '\0';
    return 0;
  }
  // A name that did not fit: cut, terminated, and reported as filling the buffer.
  if (length >= size) {
    buffer[size - 1] = '\0';
    return size;
  }
  return length;
}

void RegisterModuleResources(ModuleHandle, const ModuleResources*) {}
void UnregisterModuleResources(ModuleHandle) {}

int LoadString(ModuleHandle module, unsigned id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const int copied = LoadStringA(static_cast<HINSTANCE>(const_cast<void*>(module)), id, buffer, size);
  if (copied <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  return copied;
}

std::uint32_t VersionInfoSize(const char* file_name) {
  if (file_name == nullptr) return 0;
  DWORD ignored = 0;
  return GetFileVersionInfoSizeA(file_name, &ignored);
}

bool GetVersionInfo(const char* file_name, std::uint32_t size, void* block) {
  if (file_name == nullptr || block == nullptr || size == 0) return false;
  return GetFileVersionInfoA(file_name, 0, size, block) != FALSE;
}

bool QueryVersionValue(const void* block, const char* path, const char** value, std::uint32_t* length) {
  if (block == nullptr || path == nullptr || value == nullptr || length == nullptr) return false;
  void* found = nullptr;
  UINT found_length = 0;
  if (!VerQueryValueA(block, path, &found, &found_length) || found == nullptr) return false;
  *value = static_cast<const char*>(found);
  // The system counts the NUL of a string value; ours does not.
  *length = static_cast<std::uint32_t>(strnlen(*value, found_length));
  return true;
}

bool FindBinaryResource(const char* file_name, const char* type, unsigned id, const unsigned char** data,
                        std::size_t* size) {
  if (file_name == nullptr || type == nullptr || data == nullptr || size == nullptr) return false;
  HMODULE module = GetModuleHandleA(file_name);
  // A file that is not loaded is mapped as data and stays mapped, so the bytes stay valid.
  if (module == nullptr) module = LoadLibraryExA(file_name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  *data = static_cast<const unsigned char*>(bytes);
  *size = SizeofResource(module, found);
  return true;
}

}  // namespace platform
