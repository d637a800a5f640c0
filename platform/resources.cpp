// Module resources on ELF: an image is found with dladdr, its tables are registered by the
// image itself when it loads, and the version block is served by file name as a flat block
// that QueryVersionValue walks.
#include "platform/resources.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

// One table for the whole process, from the load base of an image to the tables it registered. The
// mutex guards the map alone: the pointers are borrowed and lookups hand them out after the lock
// is released, so an image's tables must stay in place while its entry, or a result taken from it,
// is in use.
struct Registry {
  std::mutex mutex;
  std::map<ModuleHandle, const ModuleResources*> modules;
};

// Never destroyed: images unregister from their own static destructors, in any order.
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

// Uses find, not operator[], so asking about an unknown module adds no null entry to the map.
const ModuleResources* ResourcesOf(ModuleHandle module) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.modules.find(module);
  return found == registry.modules.end() ? nullptr : found->second;
}

// Resolves symbolic links and relative parts so that two spellings of one file compare equal. A
// path that cannot be resolved, such as that of a file removed since it was loaded, comes back as
// given.
std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

// The full path of an image, empty when `module` is not the base of one. The main program's
// link map has no name, so its path comes from the kernel.
std::string ImagePath(ModuleHandle module) {
  Dl_info info{};
  link_map* map = nullptr;
  // dladdr1 accepts an address anywhere inside an image, so success alone does not make `module` a
  // handle: with an image at 0x10000, 0x10040 is found too, but its dli_fbase is 0x10000 and the
  // answer is empty.
  if (module == nullptr || dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      info.dli_fbase != module)
    return {};
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
    char exe[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return {};
    return std::string(exe, static_cast<std::size_t>(length));
  }
  return RealPath(map->l_name);
}

// The registered image whose file name is `file_name` (as ModuleFileName gives it, or any
// path to the same file).
const ModuleResources* ResourcesOfFile(const char* file_name) {
  if (file_name == nullptr || file_name[0] == '\0') return nullptr;
  // The entries are copied so that the mutex is not held during the path lookups below. Those
  // enter the dynamic loader, which may hold its own lock while a loading image waits here to
  // register; holding both in opposite orders could deadlock.
  std::vector<std::pair<ModuleHandle, const ModuleResources*>> modules;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    modules.assign(registry.modules.begin(), registry.modules.end());
  }
  const std::string wanted = RealPath(file_name);
  for (const auto& [module, resources] : modules) {
    const std::string path = ImagePath(module);
    if (!path.empty() && (path == file_name || path == wanted)) return resources;
  }
  return nullptr;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly. A shorter string
// differs at its NUL ("ab" against "abc" compares NUL with 'C'), so reaching a NUL with no
// difference means both ended together.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// The flat version block: a header, then one entry per string, each the NUL-terminated path
// ("\StringFileInfo\<table>\<key>") followed by the NUL-terminated value.
constexpr char kVersionMagic[4] = {'F', 'V', 'I', 'B'};

// Moved in and out of the block with memcpy, so the block needs no alignment. Numbers are in the
// machine's own byte order.
struct VersionHeader {
  char magic[4];
  std::uint32_t size;  // of the whole block
  std::uint16_t file_version[4];
  std::uint16_t product_version[4];
  std::uint32_t count;
};

std::string StringPath(const VersionBlock& version, const VersionString& entry) {
  return std::string("\\StringFileInfo\\") + (version.string_table != nullptr ? version.string_table : "") + "\\" +
         (entry.key != nullptr ? entry.key : "");
}

// Reserves room for the header first and fills it last, when size and count are known. With table
// "T", key "K" and value "1.0", the path takes 20 bytes with its NUL and the value 4, so after the
// 28-byte header the size is 52 and the count 1.
std::vector<char> SerialiseVersion(const VersionBlock& version) {
  VersionHeader header{};
  std::memcpy(header.magic, kVersionMagic, sizeof header.magic);
  std::memcpy(header.file_version, version.file_version, sizeof header.file_version);
  std::memcpy(header.product_version, version.product_version, sizeof header.product_version);
  std::vector<char> block(sizeof header);
  for (std::size_t i = 0; version.strings != nullptr && i < version.string_count; ++i) {
    const std::string path = StringPath(version, version.strings[i]);
    const char* value = version.strings[i].value != nullptr ? version.strings[i].value : "";
    block.insert(block.end(), path.c_str(), path.c_str() + path.size() + 1);
    block.insert(block.end(), value, value + std::strlen(value) + 1);
    ++header.count;
  }
  header.size = static_cast<std::uint32_t>(block.size());
  std::memcpy(block.data(), &header, sizeof header);
  return block;
}

// Empty means no registered image has that name or it has no version block; a version without
// strings still gives a bare header, so a size of 0 is unambiguous.
std::vector<char> VersionOfFile(const char* file_name) {
  const ModuleResources* resources = ResourcesOfFile(file_name);
  if (resources == nullptr || resources->version == nullptr) return {};
  return SerialiseVersion(*resources->version);
}

}  // namespace

ModuleHandle ModuleOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// A result below `size` is the whole length, a result equal to `size` means the path was cut, and
// 0 means no path. For "/a/b.so" (7 characters), a buffer of 8 gets it all and returns 7; a buffer
// of 7 gets "/a/b.s" and also returns 7, which now equals `size`.
std::uint32_t ModuleFileName(ModuleHandle module, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  const std::string path = ImagePath(module);
  if (path.empty()) return 0;
  if (path.size() < size) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<std::uint32_t>(path.size());
  }
  // Cut to what fits, still terminated; the full count tells the caller it was cut.
  std::memcpy(buffer, path.data(), size - 1);
  buffer[size - 1] = '\0';
  return size;
}

// Keeps the pointer, not a copy; registering the same module again replaces its earlier tables.
void RegisterModuleResources(ModuleHandle module, const ModuleResources* resources) {
  if (module == nullptr || resources == nullptr) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.modules[module] = resources;
}

void UnregisterModuleResources(ModuleHandle module) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.modules.erase(module);
}

// Returns the characters copied, without the NUL; 0 stands for a missing string as well as an
// empty one. An entry with null text is passed over, so a later one with the same id can still
// answer.
int LoadString(ModuleHandle module, unsigned id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const ModuleResources* resources = ResourcesOf(module);
  if (resources == nullptr || resources->strings == nullptr) return 0;
  for (std::size_t i = 0; i < resources->string_count; ++i) {
    const StringResource& entry = resources->strings[i];
    if (entry.id != id || entry.text == nullptr) continue;
    // Leaves one byte for the NUL: "hello" into a buffer of 4 becomes "hel" and returns 3.
    const std::size_t length = strnlen(entry.text, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, entry.text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  return 0;
}

// The result points into the image's own table and is valid only as long as that table.
const DialogTemplate* FindDialogTemplate(ModuleHandle module, unsigned id) {
  const ModuleResources* resources = ResourcesOf(module);
  if (resources == nullptr || resources->dialogs == nullptr) return nullptr;
  for (std::size_t i = 0; i < resources->dialog_count; ++i)
    if (resources->dialogs[i].id == id) return &resources->dialogs[i];
  return nullptr;
}

// Gives the buffer size GetVersionInfo needs; both build the block anew from the same tables.
std::uint32_t VersionInfoSize(const char* file_name) {
  return static_cast<std::uint32_t>(VersionOfFile(file_name).size());
}

bool GetVersionInfo(const char* file_name, std::uint32_t size, void* block) {
  if (block == nullptr) return false;
  const std::vector<char> version = VersionOfFile(file_name);
  // A cut block could not be walked safely (its header announces the full size): refuse it.
  if (version.empty() || version.size() > size) return false;
  std::memcpy(block, version.data(), version.size());
  return true;
}

// Expects a block filled by GetVersionInfo, since the walk is bounded by the size in its header.
// On success `value` points into that block, so it lives no longer than the block, and `length`
// leaves out the NUL. The outputs are reset before the arguments are checked, so a failure never
// leaves an old result in them.
bool QueryVersionValue(const void* block, const char* path, const char** value, std::uint32_t* length) {
  if (value != nullptr) *value = nullptr;
  if (length != nullptr) *length = 0;
  if (block == nullptr || path == nullptr || value == nullptr || length == nullptr) return false;
  VersionHeader header;
  std::memcpy(&header, block, sizeof header);
  if (std::memcmp(header.magic, kVersionMagic, sizeof header.magic) != 0 || header.size < sizeof header) return false;
  const char* const bytes = static_cast<const char*>(block);
  const char* const end = bytes + header.size;
  const char* at = bytes + sizeof header;
  for (std::uint32_t i = 0; i < header.count; ++i) {
    const char* const key = at;
    // The search stops at the block's end. If the count promises more entries than there are
    // bytes, nothing remains to search, memchr finds no NUL and the query fails.
    const char* const key_end = static_cast<const char*>(std::memchr(key, '\0', static_cast<std::size_t>(end - key)));
    if (key_end == nullptr) return false;
    const char* const text = key_end + 1;
    const char* const text_end =
        static_cast<const char*>(std::memchr(text, '\0', static_cast<std::size_t>(end - text)));
    if (text_end == nullptr) return false;
    if (EqualIgnoringCase(key, path)) {
      *value = text;
      *length = static_cast<std::uint32_t>(text_end - text);
      return true;
    }
    at = text_end + 1;
  }
  return false;
}

// Hands out the image's own bytes without copying them. Id and type must both match, the type
// without regard to ASCII case, and an entry with null data is passed over.
bool FindBinaryResource(const char* file_name, const char* type, unsigned id, const unsigned char** data,
                        std::size_t* size) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (type == nullptr || data == nullptr || size == nullptr) return false;
  const ModuleResources* resources = ResourcesOfFile(file_name);
  if (resources == nullptr || resources->binaries == nullptr) return false;
  for (std::size_t i = 0; i < resources->binary_count; ++i) {
    const BinaryResource& entry = resources->binaries[i];
    if (entry.id == id && entry.type != nullptr && EqualIgnoringCase(entry.type, type) && entry.data != nullptr) {
      *data = entry.data;
      *size = entry.size;
      return true;
    }
  }
  return false;
}

}  // namespace platform
