// Which instruments a session accepts (calibrators::kTakenModels), and whether a firmware is
// older than the oldest it works with (calibrators::kMinimumFirmware).
#pragma once

#include "calibrators/models.h"

struct CalibratorIdentity;

using Revision = calibrators::Revision;

[[nodiscard]] bool IsAcceptedModel(const CalibratorIdentity& identity);

// The firmware version text as calibrators::ReadRevision reads it; 0.0.0 for null.
Revision ReadRevision(const char* version);

[[nodiscard]] bool IsBelowMinimumRevision(const char* version);
