// The instrument stores a procedure under the name on its NM: line, which the driver writes
// from the device tag: each character as its byte, at most 20, stopping before a character
// beyond U+00FF (one the instrument's character set cannot carry, which the driver now refuses).
// Two tags of one tags file that give the same name would be one procedure in the instrument:
// the second stored would replace the first, and their results could not be told apart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/tags/tag_file.h"

namespace host {

// The file name the driver gives the procedure of `tag`, as UTF-8 for messages.
std::string InstrumentFileName(const std::u16string& tag);

struct FileClash {
  std::string file;               // the instrument file they would share
  std::vector<std::size_t> tags;  // indexes of the tags in the file, in order
  std::string sentence;           // for people: which tags, and why that is refused
};

// Every set of tags that would name one instrument file, in the order of their first tag.
// Tags without a tag text take no part.
std::vector<FileClash> TagsNamingOneFile(const std::vector<TagDefinition>& tags);

}  // namespace host
