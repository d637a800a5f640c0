// What one UploadNextTag call handed out, as the host keeps it once the driver's strings are
// released: plain values, texts as UTF-8, absent strings as empty optionals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"

namespace host {

struct UploadedPoint {
  double input = 0.0;
  double output = 0.0;
};

// A proportional result record. Values and codes are kept exactly as the driver wrote them,
// markers for what was not read included; the writers decide how to show them.
struct UploadedResult {
  double input_lrv = 0.0;
  double input_urv = 0.0;
  std::int32_t input_units = 0;
  double output_lrv = 0.0;
  double output_urv = 0.0;
  std::int32_t output_units = 0;
  std::int32_t relationship = 0;
  std::int32_t num_points = 0;        // as the record says, even beyond the array
  std::vector<UploadedPoint> points;  // the points the record actually holds
  std::optional<std::string> aux_manufacturer;
  std::optional<std::string> aux_model;
  std::optional<std::string> aux_serial;
  double ambient_temperature = 0.0;
  std::int32_t ambient_units = 0;
  SYSTEMTIME test_date{};
};

struct UploadedTag {
  tagFCISTATUS status = FCI_OK;
  std::optional<std::string> location;
  std::optional<std::string> tag;
  std::optional<std::string> serial;
  std::optional<std::string> technician;
  std::optional<std::string> service_note;
  std::int32_t temperature_std = 0;
  std::int32_t comm_type = 0;
  std::optional<UploadedResult> as_found;  // empty unless the record is proportional
  std::optional<UploadedResult> as_left;
};

// For a tag the driver gave with a failure status, drops the records that were never received.
// The driver hands on a tag only once its as-found file was read whole, except for FCI_FAILED,
// which may also end the as-found file; every other failure is the as-left file's.
void DropUnreceived(UploadedTag& tag);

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

// A wide string of the interface as UTF-8; null gives an empty optional. Unpaired surrogates
// become U+FFFD, so the text is always valid UTF-8.
std::optional<std::string> WideToUtf8(LPCWSTR text);

}  // namespace host
