/*
 * Builds the key path from the class id's text, which is plain ASCII and so can be narrowed
 * character by character.
 */
#include "host/cli/settings_key.h"

#include "fci/fci.h"
#include "platform/task_memory.h"

namespace host {

std::string DriverSettingsKeyPath() {
  LPOLESTR wide = nullptr;
  std::string text;
  if (SUCCEEDED(StringFromCLSID(CLSID_Varek740, &wide)) && wide != nullptr) {
    for (std::size_t i = 0; wide[i] != 0; ++i) text += static_cast<char>(wide[i]);
  }
  CoTaskMemFree(wide);
  return "CLSID\\" + text + "\\Data";
}

}  // namespace host
