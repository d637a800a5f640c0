// Where the driver keeps its settings in the hive: "CLSID\{...}\Data" of the Varek740 class
// under HKEY_CLASSES_ROOT, which all four classes share; and storing one of them.
#pragma once

#include <string>

namespace host {

std::string DriverSettingsKeyPath();

// Stores the driver setting `name` (Retries, RetryTimeoutMs, PctMemUsable, ReplyDriven) as
// `value`, a whole number within its range, in the hive, and prints what it stored: the exit
// code of fci settings set (0 stored; 1 refused or not written, with the reason on standard
// error).
int SetSetting(const std::string& name, const std::string& value);

}  // namespace host
