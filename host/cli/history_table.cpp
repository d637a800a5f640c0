/*
 * Lays out stored calibrations as plain text for the terminal. HistoryTable makes one pass over
 * the history and fills two strings, the rows and the notes, and joins them at the end so that the
 * notes follow the whole table. Absent values become a dash, which keeps the columns in place.
 */
#include "host/cli/history_table.h"

#include "host/records/records_json.h"
#include "host/records/records_store.h"
#include "host/results/result_values.h"

namespace host {
namespace {

// Pads but never cuts: "PASS" at width 8 gets four spaces and then the two that part the columns,
// while a longer text pushes the rest of its row to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

// 2026-12-22T07:50 as 2026-12-22 07:50.
std::string TimeForPeople(std::string time) {
  // The length check comes first, so a date without a time is returned as it is.
  if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
  return time;
}

std::string LimitForPeople(const RecordedCalibration& c) {
  return c.limits ? FormatNumber(c.limits->max_error) + " %" : "-";
}

std::string SourceForPeople(const StoredCalibration& stored) {
  const RecordedCalibration& c = stored.calibration;
  switch (c.limits_source) {
    case LimitsSource::kDownload: return "download " + stored.procedure_downloaded_at.value_or("");
    case LimitsSource::kTagsFile: return "tags file " + c.tags_file.value_or("");
    case LimitsSource::kNone: break;
  }
  return "none";
}

}  // namespace

std::string DeviceLine(const DeviceRecord& device) {
  std::string line = "serial " + device.serial.value_or("-");
  if (device.location) line += ", " + *device.location;
  // The space goes in only when both make and model are known.
  if (device.make || device.model)
    line += ", " + device.make.value_or("") + (device.make && device.model ? " " : "") + device.model.value_or("");
  line += ", interval " + (device.interval_days ? std::to_string(*device.interval_days) + " days"
                                                : std::to_string(kDefaultIntervalDays) + " days (default)");
  return line;
}

std::string HistoryTable(const std::vector<StoredCalibration>& history) {
  std::string table = Padded("tested", 16) + Padded("as found", 10) + Padded("as left", 10) + Padded("verdict", 8) +
                      Padded("limit", 7) + Padded("limits from", 34) + "certificate\n";
  std::string notes;
  for (const StoredCalibration& stored : history) {
    const RecordedCalibration& c = stored.calibration;
    // These widths must match the heading's above; 16 is the length of "2026-12-22 07:50".
    table += Padded(TimeForPeople(c.as_found.test_time), 16) + Padded(PercentForPeople(c.as_found.worst_error), 10) +
             Padded(c.as_left ? PercentForPeople(c.as_left->worst_error) : "-", 10) +
             Padded(c.verdict.empty() ? "-" : c.verdict, 8) + Padded(LimitForPeople(c), 7) +
             Padded(SourceForPeople(stored), 34) +
             (stored.certificate_number ? "No. " + *stored.certificate_number + " " : std::string()) +
             stored.certificate.value_or("-") + "\n";
    const std::string when = TimeForPeople(c.as_found.test_time);
    // The note is written whenever device_serial is set; the two numbers are not compared here.
    if (c.device_serial) {
      notes += when + ": the instrument recorded serial number " + c.serial.value_or("-") + ", the device's is " +
               *c.device_serial + "\n";
    }
    if (c.tags_file_limits) {
      notes += when + ": the tags file " + c.tags_file.value_or("") + " gave other limits (maximum error " +
               FormatNumber(c.tags_file_limits->max_error) + " %)\n";
    }
    // Explains the dash in the verdict column.
    if (c.verdict.empty()) notes += when + ": no verdict: " + c.verdict_reason + "\n";
  }
  return table + notes;
}

}  // namespace host
