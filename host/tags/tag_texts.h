// The instructions of a tag as the driver writes them into the instrument's procedure: the
// setup and cleanup instructions as far as the procedure carries them (the first 20 characters
// of each, up to a character beyond U+00FF, where the driver's text stops). A quotation mark
// would end the quoted procedure early and a control character its line, so the driver refuses
// them there with FCI_ERR_TAG; ValidateTag is not handed the texts, so fci validate judges them
// here by the same rule. Nothing past the part carried is ever sent. (The device tag, written
// whole, is judged whole with its other characters by tag_checks.h; the serial number is never
// written into the procedure as it is.)
#pragma once

#include <optional>
#include <string>

#include "host/tags/tag_file.h"

namespace host {

struct TextRefusal {
  const char* field;    // the tags-file key: "setup" or "cleanup"
  std::string problem;  // what it holds, for a sentence after the field's name
};

// The first instruction that holds a quotation mark or a control character where the procedure
// carries it, or empty when none does.
std::optional<TextRefusal> TextTheProcedureCannotCarry(const TagDefinition& tag);

}  // namespace host
