/*
 * Goes through file name, resource size, resource data and string value in turn, and gives up at
 * the first step that yields nothing, which leaves the buffer as it was cleared at the start.
 */
#include "link/product_version.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr std::uint32_t kMaxPath = 260;
}  // namespace

void ReadProductVersion(platform::ModuleHandle module, const char* key, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  std::memset(buffer, 0, size);
  if (key == nullptr) return;

  char file_name[kMaxPath + 1] = {};
  if (platform::ModuleFileName(module, file_name, sizeof file_name) == 0) return;
  const std::uint32_t info_size = platform::VersionInfoSize(file_name);
  if (info_size == 0) return;
  std::vector<unsigned char> info(info_size);
  if (!platform::GetVersionInfo(file_name, info_size, info.data())) return;

  const std::string path = std::string("\\StringFileInfo\\040904b0\\") + key;
  const char* value = nullptr;
  std::uint32_t length = 0;
  if (!platform::QueryVersionValue(info.data(), path.c_str(), &value, &length) || value == nullptr) return;
  // One byte is held back, so the zeroed buffer keeps its terminator: with a size of 8, at most 7
  // characters are copied.
  const std::size_t limit = std::min<std::size_t>(length, size - 1);
  for (std::size_t i = 0; i < limit && value[i] != '\0'; ++i) buffer[i] = value[i];
}
