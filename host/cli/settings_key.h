// Where the driver keeps its settings in the hive: "CLSID\{...}\Data" of the Varek740 class
// under HKEY_CLASSES_ROOT, which all four classes share.
#pragma once

#include <string>

namespace host {

std::string DriverSettingsKeyPath();

}  // namespace host
