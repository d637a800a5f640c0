#include "host/cli/tag_file_argument.h"

#include <iostream>

namespace host {

void AddTagFileArgument(CLI::App& command, std::string& path) {
  command.add_option("FILE", path, "tags file (JSON)")->required();
}

bool ReadTagFileArgument(const std::string& path, std::vector<TagDefinition>& tags) {
  std::string error;
  if (ReadTagFile(path, tags, error)) return true;
  std::cerr << "fci: " << error << "\n";
  return false;
}

}  // namespace host
