// The records as documents for other programs and for people: a calibration as JSON (with or
// without its points), every point of calibrations as CSV, a device and a device due.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/records/records_types.h"

namespace host {

nlohmann::ordered_json LimitsJson(const std::optional<CalibrationLimits>& limits);
nlohmann::ordered_json DeviceJson(const DeviceRecord& device);
nlohmann::ordered_json DueJson(const DueDevice& device);

// Tag, serial numbers, technician, the upload and calibrator, the verdict with its limits and
// where they came from (and a tags file's that differed), the certificate, and both records
// with their worst errors; with `points` every point too.
nlohmann::ordered_json CalibrationJson(const StoredCalibration& stored, bool points);

// Header line, then one line per point of every record: tag, serial as recorded by the
// instrument, the device's recorded serial when it differs, technician, test time, record,
// point index from 0, input, expected, measured, error in % of span, within, the maximum error
// limit and where it came from, the calibration's verdict, calibrator serial, upload time.
// Lines end in CR LF.
std::string CalibrationsCsv(const std::vector<StoredCalibration>& calibrations);

// "+0.123 %" for a person (a thousandth of a percent of span), "-" for none.
std::string PercentForPeople(const std::optional<double>& value);

}  // namespace host
