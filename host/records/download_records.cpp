#include "host/records/download_records.h"

#include "host/calibration/tag_limits.h"
#include "host/results/uploaded_tag.h"

namespace host {

ProcedureToRecord ProcedureToRecordOf(const TagDefinition& tag, const std::string& location) {
  ProcedureToRecord procedure;
  procedure.device.tag = tag.display_name;
  if (tag.serial) procedure.device.serial = WideToUtf8(tag.serial->c_str());
  procedure.device.location = tag.location;
  procedure.device.make = tag.make;
  procedure.device.model = tag.model;
  procedure.device.interval_days = tag.interval_days;
  procedure.definition = tag.source;
  const LimitsLookup limits = TagLimitBook({tag}, "the tags file").Find(tag.display_name);
  procedure.limits = limits.limits;
  procedure.limits_reason = limits.reason;
  if (!location.empty()) procedure.location = location;
  return procedure;
}

}  // namespace host
