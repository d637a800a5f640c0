#include "sim/result_file.h"

namespace sim {
namespace {

void Header(std::string& text, const std::string& key, const std::string& value) {
  text += key + "\t" + value + "\r\n";
}

}  // namespace

std::string FormatResultFile(const ResultRecord& record) {
  std::string text;
  Header(text, "FILENAME", record.file_name);
  Header(text, "INSTRUMENT", record.instrument);
  Header(text, "DUT S/N", record.dut_serial);
  Header(text, "USER ID", record.user_id);
  Header(text, "DATE:", record.date);
  Header(text, "TIME:", record.time);
  Header(text, "AMBIENT TEMP", record.ambient_text);
  // The reader takes the word after '(' up to white space, so the serial is followed by a
  // space before the closing bracket.
  if (record.sensor_serial) Header(text, "PRESSURE EXT", "EXT (" + *record.sensor_serial + " )");
  Header(text, "TOLERANCE", record.tolerance_text);
  Header(text, "NO. OF POINTS", std::to_string(record.rows.size()));
  Header(text, "RECORD TYPE", std::to_string(record.record_type));
  text += record.output_heading + "\t" + record.input_heading + "\tERROR %SPAN\r\n";
  text += "--------\t--------\t--------\r\n";
  for (const ResultRow& row : record.rows)
    text += row.output_text + "\t" + row.input_text + "\t" + row.error_text + "\r\n";
  Header(text, "RESULT", record.passed ? "PASS" : "FAIL");
  return text;
}

}  // namespace sim
