/*
 * Adds and reads the tags file argument of a command, and reports on standard error why a file is
 * refused. The readers return opposite senses: ReadTagFileArgument is true on success,
 * RefuseTagsNamingOneFile is true on a clash.
 */
#include "host/cli/tag_file_argument.h"

#include <iostream>

#include "host/tags/procedure_names.h"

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

bool RefuseTagsNamingOneFile(const std::string& path, const std::vector<TagDefinition>& tags,
                             const std::string& outcome) {
  const std::vector<FileClash> clashes = TagsNamingOneFile(tags);
  // All clashes are printed before the closing line, so one run shows everything to correct.
  for (const FileClash& clash : clashes) std::cerr << "fci: " << path << ": " << clash.sentence << "\n";
  if (clashes.empty()) return false;
  std::cerr << "fci: " << path << ": every tag must name a procedure of its own; " << outcome << "\n";
  return true;
}

}  // namespace host
