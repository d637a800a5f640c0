// A result file as the instrument writes it after a field test: header lines of key, TAB,
// value; the result table introduced by RECORD TYPE, its heading line, a rule line, and one
// row per test point (output reading, TAB, applied input, TAB, error in % of span).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ResultRow {
  std::string output_text, input_text, error_text;  // as written
  double output = 0, input = 0;                     // what those texts read as
};

struct ResultRecord {
  std::string file_name;   // NAME.1 or NAME.2
  std::string instrument;  // model and serial number of the instrument that ran the test
  std::string dut_serial;
  std::string user_id;
  std::string date, time;    // dd/mm/yyyy, hh:mm
  std::string ambient_text;  // "23.5 C"
  double ambient = 0;        // degrees, of ambient_unit
  char ambient_unit = 'C';
  std::optional<std::string> sensor_serial;  // external pressure sensor, for pressure tests
  std::string tolerance_text;                // tolerance of the test points, with the input unit
  int record_type = 0;                       // 0: own units per column; 1: both sides in the input's unit
  std::string output_heading;                // "DUT mA"
  std::string input_heading;                 // "STD psi(G)"
  std::string output_label, input_label;     // the unit labels in those headings
  std::vector<ResultRow> rows;
  bool passed = true;
};

std::string FormatResultFile(const ResultRecord& record);

}  // namespace sim
