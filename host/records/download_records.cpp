/*
 * Turns one tag of a tags file into the procedure to be recorded: device fields and definition are
 * copied across, and the limits are looked up.
 */
#include "host/records/download_records.h"

#include "host/tags/tag_file_limits.h"

namespace host {

ProcedureToRecord ProcedureToRecordOf(const TagDefinition& tag, const std::string& location) {
  ProcedureToRecord procedure;
  procedure.device.tag = tag.display_name;
  procedure.device.serial = tag.serial_text;
  procedure.device.location = tag.location;
  procedure.device.make = tag.make;
  procedure.device.model = tag.model;
  procedure.device.interval_days = tag.interval_days;
  procedure.definition = tag.source;
  // The book is built from this tag alone, so no other tag of the file can supply its limits.
  const LimitsLookup limits = LimitBookOf({tag}, "the tags file").Find(tag.display_name);
  procedure.limits = limits.limits;
  procedure.limits_reason = limits.reason;
  // An empty location leaves procedure.location as it was constructed.
  if (!location.empty()) procedure.location = location;
  return procedure;
}

}  // namespace host
