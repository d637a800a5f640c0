/*
 * Locates files next to the module that contains this function, whatever the working directory is.
 */
#include "host/cli/program_files.h"

#include <filesystem>

#include "platform/resources.h"

namespace host {

std::string BesideThisProgram(const std::string& name) {
  char path[4096];
  const std::uint32_t length = platform::ModuleFileName(
      platform::ModuleOf(reinterpret_cast<const void*>(&BesideThisProgram)), path, sizeof path);
  // A length that fills the buffer is treated as a cut-off path.
  if (length == 0 || length >= sizeof path) return name;
  return (std::filesystem::path(path).parent_path() / name).string();
}

}  // namespace host
