// The history of one device for a person, as fci history and fci demo show it.
#pragma once

#include <string>
#include <vector>

#include "host/records/records_types.h"

namespace host {

// "serial TX1, unit 3, Rosemount 3051, interval 180 days".
std::string DeviceLine(const DeviceRecord& device);

// A heading line, then a line per calibration as given (newest first): tested, worst error as
// found and as left, verdict, limit, where the limits came from, certificate; then a line for
// each that has something to add (another serial number, a tags file's other limits, no
// verdict).
std::string HistoryTable(const std::vector<StoredCalibration>& history);

}  // namespace host
