#include "ui/help_file.h"

#include <string>

#include "resources/module_resources.h"

const char* HelpFilePath() {
  static const std::string path = [] {
    char name[4096];
    const std::uint32_t length = platform::ModuleFileName(res::ThisModule(), name, sizeof name);
    // A name cut short has no trustworthy directory: the help file is then looked for as is.
    std::string module = length > 0 && length < sizeof name ? std::string(name, length) : std::string();
    // The directory ends at the last separator; a Windows path separates with a backslash.
    const std::size_t cut = module.find_last_of("/\\");
    return (cut == std::string::npos ? std::string() : module.substr(0, cut + 1)) + HelpFileName;
  }();
  return path.c_str();
}
