// The checks of a tag that need no instrument and that the driver makes only when it stores
// the tag (so that `fci validate` finds them before a download stores half of a file): the
// device tag and serial number against the instrument's characters and field lengths, texts
// the instrument would show cut short, and with a model named, what depends on the model.
// (Texts the procedure cannot carry at all are judged by tag_texts.h.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/tags/tag_file.h"

namespace host {

struct TagTextCheck {
  tagFCISTATUS status = FCI_OK;       // the first refusal, as the driver would give it
  std::vector<std::string> problems;  // why the tag would be refused
  std::vector<std::string> notes;     // what the instrument would show differently
};

// Why the driver refuses the tag's texts with FCI_ERR_TAG, naming the field: the device tag
// (missing, or holding a character the instrument does not take or cannot carry), or a text
// written into the procedure that would break it. Empty when fci finds no such reason.
std::string WhyTheTextsAreRefused(const TagDefinition& tag);

// `model`: the instrument model the tag is meant for (as it reports itself, e.g. "HVC740IS"),
// or empty to skip the checks that depend on it.
TagTextCheck CheckTagTexts(const TagDefinition& tag, const std::optional<std::string>& model);

}  // namespace host
