// The devices due, for fci due and fci download --due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records/records_types.h"

namespace host {

// The devices due on `today` (2026-12-22) or within `within` days of it, from the records;
// none when there are no records yet. False, with the reason on standard error, when they
// cannot be read.
bool ReadDueDevices(const std::string& today, std::int64_t within, std::vector<DueDevice>& due);

}  // namespace host
