// Reading the hive back in the registration tests, and the module's own registry script and
// type library text.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// Every key below HKEY_CLASSES_ROOT with its values (names, types and bytes), one line each,
// depth first in the order of creation.
inline std::string DumpInOrder(const std::string& path = "") {
  reg::Key key;
  if (reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) != reg::Status::Ok) return {};
  std::string text;
  std::vector<reg::Value> values;
  reg::ListValues(key, values);
  for (const reg::Value& value : values) {
    text += path + " [" + value.name + "] " + std::to_string(value.type) + " " +
            std::string(value.data.begin(), value.data.end()) + "\n";
  }
  std::vector<std::string> names;
  reg::ListSubkeys(key, names);
  for (const std::string& name : names) {
    const std::string child = path.empty() ? name : path + "\\" + name;
    text += child + "\n" + DumpInOrder(child);
  }
  return text;
}

// The same lines sorted: the whole state that registration leaves, whatever order it wrote in.
inline std::string Dump() {
  std::vector<std::string> lines;
  std::string all = DumpInOrder();
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\n', start);
    lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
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
