/*
 * Reads the due devices from the records store, opened for this one call.
 */
#include "host/cli/due_devices.h"

#include <iostream>

#include "host/cli/records_access.h"

namespace host {

bool ReadDueDevices(const std::string& today, std::int64_t within, std::vector<DueDevice>& due) {
  due.clear();
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  // No records yet counts as success with an empty list.
  if (store == nullptr) return missing;
  if (store->Due(today, within, due)) return true;
  std::cerr << "fci: " << store->error() << "\n";
  return false;
}

}  // namespace host
