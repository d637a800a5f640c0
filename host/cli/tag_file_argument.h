// The FILE argument of fci validate and fci download: a tags file, read whole before the
// instrument is touched.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "host/tags/tag_file.h"

namespace host {

// Adds the required FILE argument to `command`.
void AddTagFileArgument(CLI::App& command, std::string& path);

// Reads every tag of the file at `path`; false, with the reason on standard error, when the
// file is refused.
bool ReadTagFileArgument(const std::string& path, std::vector<TagDefinition>& tags);

// True, with which tags and why on standard error (ending in `outcome`), when two tags of the
// file would name one instrument file.
bool RefuseTagsNamingOneFile(const std::string& path, const std::vector<TagDefinition>& tags,
                             const std::string& outcome);

}  // namespace host
