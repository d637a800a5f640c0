// From a download to the records: the procedure a tag of a tags file becomes, with its device.
#pragma once

#include <string>

#include "host/records/records_types.h"
#include "host/tags/tag_file.h"

namespace host {

// The tag as the instrument took it under `location`: the device (tag, serial number,
// location, make, model, interval), the definition as the tags file gave it and its limits.
ProcedureToRecord ProcedureToRecordOf(const TagDefinition& tag, const std::string& location);

}  // namespace host
