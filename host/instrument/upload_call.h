// The out-parameters of an UploadNextTag call and what the host keeps of them: the driver's
// task-allocated strings become UTF-8 and are released with the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fci/fci.h"
#include "host/results/uploaded_tag.h"

namespace host {

// The out-parameters of one UploadNextTag call. Starts with null strings and zeroed records;
// whatever the driver hands out through them is released when the object goes.
class UploadCallOut {
 public:
  UploadCallOut();
  UploadCallOut(const UploadCallOut&) = delete;
  UploadCallOut& operator=(const UploadCallOut&) = delete;
  ~UploadCallOut();

  // A copy of what the call gave, with its status.
  UploadedTag Take(tagFCISTATUS status) const;

  LPWSTR location = nullptr;
  LPWSTR device_tag = nullptr;
  LPWSTR device_serial = nullptr;
  LPWSTR technician = nullptr;
  LPWSTR service_note = nullptr;
  std::int32_t temperature_std = 0;
  tagFCICOMMDEF comm_def;
  tagFCIRESULT as_found;
  tagFCIRESULT as_left;
};

// For a tag the driver gave with a failure status, drops the records that were never received.
// The driver hands on a tag only once its as-found file was read whole, except for FCI_FAILED,
// which may also end the as-found file; every other failure is the as-left file's.
void DropUnreceived(UploadedTag& tag);

// A wide string of the interface as UTF-8; null gives an empty optional. Unpaired surrogates
// become U+FFFD, so the text is always valid UTF-8.
std::optional<std::string> WideToUtf8(LPCWSTR text);

}  // namespace host
