// The texts of a tag that the driver writes into the instrument's procedure (or checks with
// it). The driver refuses a download with FCI_ERR_TAG when any of them holds a quotation mark
// or a control character; ValidateTag is not handed the texts, so fci validate judges them
// here by the same rule.
#pragma once

#include "host/tags/tag_file.h"

namespace host {

// The tags-file field ("tag", "serial", "setup" or "cleanup") of the first text that holds a
// quotation mark or a control character, or null when none does.
const char* FieldTheProcedureCannotCarry(const TagDefinition& tag);

}  // namespace host
