// What one UploadNextTag call handed out, as the host keeps it once the driver's strings are
// released: plain values, texts as UTF-8, absent strings as empty optionals. The status,
// codes and date are the interface's, as a results file names them.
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

}  // namespace host
