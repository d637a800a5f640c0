// Reading the hive back in the registration tests, and the module's own registry script and
// type library text.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "resources/module_resources.h"

namespace hive {

namespace reg = platform::registry;

inline bool Exists(std::string_view path) {
  reg::Key key;
  return reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) == reg::Status::Ok;
}

// The string value `name` of the key, or "<none>" when key or value is missing.
inline std::string Text(std::string_view path, std::string_view name = "") {
  reg::Key key;
  std::string text;
  if (reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) != reg::Status::Ok ||
      reg::GetString(key, name, text) != reg::Status::Ok)
    return "<none>";
  return text;
}

inline void Write(std::string_view path, std::string_view name, std::string_view text) {
  reg::Key key;
  reg::CreateKey(reg::Root::ClassesRoot, path, key);
  reg::SetString(key, name, text);
}

inline std::string_view Resource(const char* type, unsigned id) {
  for (std::size_t i = 0; i < res::kBinaryResourceCount; ++i) {
    const platform::BinaryResource& entry = res::kBinaryResources[i];
    if (entry.id == id && std::strcmp(entry.type, type) == 0)
      return {reinterpret_cast<const char*>(entry.data), entry.size};
  }
  return {};
}

inline std::string_view ModuleScript() { return Resource("REGISTRY", 101); }
inline std::string_view TypeLibraryText() { return Resource("TYPELIB", 1); }

}  // namespace hive
