// Resources a module carries: its string table, its version block and binary resources
// (the registry script, the type library). A module registers its tables when it loads;
// lookups go by module handle, or by file name for the version block, as a loader reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dialog_template.h"

namespace platform {

// The base address of a loaded image (the executable or a shared module).
using ModuleHandle = const void*;

// The image that holds `address` (a function or object of that image).
ModuleHandle ModuleOf(const void* address);
// The image's full file name. Copies at most size - 1 characters and a NUL and returns the
// number copied; when the name does not fit, the text is cut, and the result is `size`.
std::uint32_t ModuleFileName(ModuleHandle module, char* buffer, std::uint32_t size);

struct StringResource {
  unsigned id;
  const char* text;
};

struct VersionString {
  const char* key;
  const char* value;
};

struct VersionBlock {
  std::uint16_t file_version[4];
  std::uint16_t product_version[4];
  const char* string_table;  // language and code page, "040904b0"
  const VersionString* strings;
  std::size_t string_count;
};

struct BinaryResource {
  const char* type;  // "REGISTRY", "TYPELIB"
  unsigned id;
  const unsigned char* data;
  std::size_t size;
};

struct ModuleResources {
  const StringResource* strings;
  std::size_t string_count;
  const VersionBlock* version;  // may be null
  const BinaryResource* binaries;
  std::size_t binary_count;
  const DialogTemplate* dialogs;  // may be null
  std::size_t dialog_count;
};

// Called by a module's static initialiser with a table that outlives the registration.
void RegisterModuleResources(ModuleHandle module, const ModuleResources* resources);
void UnregisterModuleResources(ModuleHandle module);

// The text of string `id`: copies at most size - 1 characters and a NUL, returns the number
// copied; 0 (and an empty buffer) when there is no such string.
int LoadString(ModuleHandle module, unsigned id, char* buffer, int size);

// Dialog template `id` of a module; null when it has none.
const DialogTemplate* FindDialogTemplate(ModuleHandle module, unsigned id);

// Version information of a file, as a loader reads it: the size of the block (0 when the file
// carries none), the block itself, and a value in it by path
// ("\StringFileInfo\040904b0\ProductVersion", compared without regard to case); the value is
// NUL-terminated inside the block and `length` counts its characters without the NUL.
std::uint32_t VersionInfoSize(const char* file_name);
bool GetVersionInfo(const char* file_name, std::uint32_t size, void* block);
bool QueryVersionValue(const void* block, const char* path, const char** value, std::uint32_t* length);

// A binary resource of a module, found by the module's file name.
bool FindBinaryResource(const char* file_name, const char* type, unsigned id, const unsigned char** data,
                        std::size_t* size);

}  // namespace platform
