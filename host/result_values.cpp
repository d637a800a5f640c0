/*
 * Recognises the markers for values that were not given, and turns numbers and unit codes into
 * text. The functions keep no state and do not depend on each other's order.
 */
#include "host/result_values.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace host {

namespace {

struct UnitSymbol {
  std::int32_t code;
  const char* symbol;
};

// The HART engineering-unit codes a calibrator of this family reports, plus the two
// temperature units of the ambient reading.
constexpr UnitSymbol kUnitSymbols[] = {
    {1, "inH2O 20C"}, {2, "inHg"},  {3, "ftH2O 20C"}, {4, "mmH2O"},     {5, "mmHg"},       {6, "psi"},
    {7, "bar"},       {8, "mbar"},  {10, "kg/cm2"},   {11, "Pa"},       {12, "kPa"},       {13, "torr"},
    {14, "atm"},      {32, "degC"}, {33, "degF"},     {36, "mV"},       {39, "mA"},        {58, "V"},
    {145, "inH2O 60F"}, {237, "MPa"}, {238, "inH2O 4C"},
};

}  // namespace

// min() is the smallest positive normal double, about 2.2e-308, not the most negative one, so zero
// and negative readings count as values. The marker is a fixed value, not a computed one, so an
// exact comparison is right.
bool IsNoValue(double value) { return value == std::numeric_limits<double>::min(); }

// SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares the fields.
bool IsZeroDate(const SYSTEMTIME& date) {
  static constexpr SYSTEMTIME kZero{};
  return std::memcmp(&date, &kZero, sizeof date) == 0;
}

std::string FormatNumber(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc{}) return "nan";
  // to_chars writes no terminating null, so the length comes from `end`. 0.1 gives "0.1".
  return std::string(text, end);
}

// 12 gives "kPa", 99 is not in the table and gives "99", and 252 gives nothing.
std::optional<std::string> UnitName(std::int32_t code) {
  if (IsNoUnit(code)) return std::nullopt;
  for (const UnitSymbol& unit : kUnitSymbols) {
    if (unit.code == code) return unit.symbol;
  }
  return std::to_string(code);
}

}  // namespace host
