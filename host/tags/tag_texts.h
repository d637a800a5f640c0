// The texts of a tag that the driver writes into the instrument's procedure: the device tag,
// whole, and the setup and cleanup instructions as far as the procedure carries them (the first
// 20 characters of each, up to a character beyond U+00FF, where the driver's text stops). A
// quotation mark would end the quoted procedure early and a control character its line, so the
// driver refuses them there with FCI_ERR_TAG; ValidateTag is not handed the texts, so fci
// validate judges them here by the same rule. The serial number is not among them: the driver
// never writes it into the procedure as it is, and nothing past the part carried is ever sent.
#pragma once

#include <optional>
#include <string>

#include "host/tags/tag_file.h"

namespace host {

struct TextRefusal {
  const char* field;    // the tags-file key: "tag", "setup" or "cleanup"
  std::string problem;  // what it holds, for a sentence after the field's name
};

// The first text written into the procedure that holds a quotation mark or a control
// character, or empty when none does.
std::optional<TextRefusal> TextTheProcedureCannotCarry(const TagDefinition& tag);

}  // namespace host
