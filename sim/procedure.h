// What the instrument reads from a stored procedure: the text the host sends with MD=, a
// quoted block of CR-ended lines, each a key with ':' or '=' and its values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct TestPoint {
  double value = 0;      // applied input, in the unit of the IL:/IH: lines
  double tolerance = 0;  // same unit
};

struct Procedure {
  std::string name;                      // NM:
  char pressure_type = 0;                // T: 'D', 'G' or 'A'; 0 without a T: line
  double input_low = 0, input_high = 0;  // IL:, IH:
  std::string input_label;
  double output_low = 0, output_high = 0;  // OL:, OH:
  std::string output_label;
  std::vector<TestPoint> points;  // TP=, in order; as many as NP: announces
  // TA=: output low, output high, input low, input high, spare, relation, error limit.
  std::array<double, 7> ta{};
  bool square_root = false;  // TA= relation 1
};

enum class ProcedureFault {
  None,
  NotAProcedure,  // not quoted, unknown or malformed line, a required line missing
  BadName,        // NM: names no file a result could be stored for
};

struct ParsedProcedure {
  std::optional<Procedure> procedure;
  ProcedureFault fault = ProcedureFault::None;
  std::string reason;  // for people: what was wrong
};

ParsedProcedure ParseProcedure(std::string_view text);

// A procedure name leaves room for the ".1" and ".2" of its result files within the 20
// characters of a result file's FILENAME, and holds no '.' of its own.
bool IsProcedureName(std::string_view name);

// Reads a whole text as a decimal number ("-4.5", "20"); nothing else around it.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace sim
