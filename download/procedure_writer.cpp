// The instrument's procedure text for one tag: a quoted block of CR-ended lines. The IL:,
// IH:, OL: and OH: lines speak of the device under test; IC=, OC=, IU= and OU= speak of the
// instrument, whose input channel reads the DUT output and whose output channel drives the
// DUT input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "download/procedure_line.h"
#include "download/tag_translator.h"
#include "com/string_handover.h"
#include "link/cursor_wait.h"
#include "link/text_scan.h"
#include "resources/module_resources.h"
#include "resources/string_ids.h"
#include "upload/procedure_ranges.h"

namespace {

// A string resource as text; empty when the module has no such string.
class ResourceText {
 public:
  explicit ResourceText(unsigned id) { res::LoadModuleString(id, text_, sizeof text_); }
  const char* c_str() const { return text_; }
  bool operator==(const char* other) const { return std::strcmp(text_, other) == 0; }

 private:
  char text_[64] = {};
};

const char* PressureTypeLetter(WORD type) {
  switch (type) {
    case 0: return "D";  // differential
    case 1: return "G";  // gauge
    case 2: return "A";  // absolute
    default: return nullptr;
  }
}

// The instruction field of a TM= line: the characters the calibrator shows of the instruction,
// the rest of the kept length blanks (PadField), and the zero.
constexpr int kInstructionWidth = static_cast<int>(calibrators::kKeptInstructionLength) + 1;

// Writes lines into the procedure buffer. A line that does not fit its line area refuses the
// whole procedure with the status given for it, and so does a line that does not fit the
// buffer: a procedure with lines left out must never go to the instrument as if it were whole.
class ProcedureWriter {
 public:
  ProcedureWriter(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

  // `fits` is false for a line that fits its line area but not what is to read it back.
  void Write(const ProcedureLine& line, tagFCISTATUS if_too_long, bool fits = true) {
    if (status_ != FCI_OK) return;
    if (line.overflowed() || !fits) {
      status_ = if_too_long;
      return;
    }
    if (!CTagTranslator::AppendLine(buffer_, size_, line.c_str())) status_ = if_too_long;
  }

  tagFCISTATUS status() const { return status_; }

 private:
  char* buffer_;
  std::size_t size_;
  tagFCISTATUS status_ = FCI_OK;
};

// Range values are written with the usual decimals of their line, or with as many more as it
// takes for the text to read back as the value the host gave: one or two fixed decimals
// would turn 0 to 0.04 MPa, or 0 to 25 mV written in volts, into a zero span. A range must
// reach the instrument, and come back with the results, as the host gave it.
ProcedureLine RangeLine(float output_lower, float output_upper, float input_lower, float input_upper, bool square_root,
                        float max_error) {
  ProcedureLine line;
  line.Text("TA=")
      .ExactFixed(output_lower, 2)
      .Text(",")
      .ExactFixed(output_upper, 2)
      .Text(",")
      .ExactFixed(input_lower, 2)
      .Text(",")
      .ExactFixed(input_upper, 2)
      .Text(",")
      .Integer(0)
      .Text(",")
      .Integer(square_root ? 1 : 0)
      .Text(",")
      .Fixed(max_error, 2)
      .EndLine();
  return line;
}

// Whether the values of a TA= line stay within what the upload reads back of it.
bool RangeLineReadsBack(const ProcedureLine& line) {
  if (line.overflowed()) return false;
  const std::size_t values = line.size() - (sizeof "TA=" - 1) - (sizeof "\r" - 1);
  return values < kRangeTextSize;
}

// How close a test point's text comes to the point: a thousandth of a percent of the span,
// and never closer than a few units in the last place of the range's ends, which is all the
// single-precision arithmetic of the point holds (a span of 0 has no other measure).
double PointResolution(float lower, float upper) {
  const float end = std::max(std::fabs(lower), std::fabs(upper));
  const double last_place = static_cast<double>(std::nextafter(end, INFINITY) - end);
  const double span = std::fabs(static_cast<double>(upper) - static_cast<double>(lower));
  return std::max(span * 1e-5, 4 * last_place);
}

ProcedureLine RangeLimitLine(const char* key, float value, const char* label) {
  return ProcedureLine().Text(key).ExactFixed(value, 1).Text(" ").Text(label).EndLine();
}

}  // namespace

bool CTagTranslator::AppendLine(char* buffer, std::size_t size, const char* line) {
  if (buffer == nullptr || line == nullptr) return false;
  const void* end = std::memchr(buffer, '\0', size);
  if (end == nullptr) return false;
  const std::size_t text_length = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
  const std::size_t line_length = std::strlen(line);
  if (line_length >= size - text_length) return false;
  std::memcpy(buffer + text_length, line, line_length + 1);
  return true;
}

tagFCISTATUS CTagTranslator::BuildProcedureText(char* buffer, int size, LPCWSTR szwDeviceTag,
                                                LPCWSTR szwDeviceSerialNum, const tagFCICOMMDEF* pCommDef,
                                                const tagFCIDEVIN* pInputDef, const tagFCIDEVOUT* pOutputDef,
                                                const tagFCIDEVRELATION* pRelationDef, const tagFCITEST* pTestDef,
                                                LPCWSTR szwSetupInstructions, LPCWSTR szwCleanupInstructions,
                                                LPWSTR* pszwLocationInCalibrator) {
  if (buffer == nullptr || size <= 0 || pCommDef == nullptr || pInputDef == nullptr || pOutputDef == nullptr ||
      pRelationDef == nullptr || pTestDef == nullptr) {
    return FCI_FAILED;
  }
  const std::size_t buffer_size = static_cast<std::size_t>(size);
  std::memset(buffer, 0, buffer_size);

  if (tagFCISTATUS status = ValidateForDownload(szwDeviceTag, szwDeviceSerialNum, pCommDef, pInputDef, pOutputDef,
                                                pRelationDef, pTestDef, szwSetupInstructions, szwCleanupInstructions);
      status != FCI_OK) {
    return status;
  }

  const tagFCIDEVIN& input = *pInputDef;
  const tagFCIDEVOUT& output = *pOutputDef;
  const auto& test = pTestDef->Test;
  const bool input_is_pressure = input.DevType == FCI_BLKTYPE_PRESSURE;
  const bool output_is_pressure = output.DevType == FCI_BLKTYPE_PRESSURE;
  const float input_lower = input_is_pressure ? input.PressureData.rLRV : input.GenericData.rLRV;
  const float input_upper = input_is_pressure ? input.PressureData.rURV : input.GenericData.rURV;
  // The DUT output in the instrument's unit: a millivolt output is read, labelled and stored
  // in volts, so its range is written in volts too. For every other unit the scale is 1.
  const float output_lower = working_.measure_lower;
  const float output_upper = working_.measure_upper;

  const ResourceText source_label(working_.source_label);
  const ResourceText measure_label(working_.measure_label);
  const ResourceText source_channel(working_.source_channel);
  const ResourceText measure_channel(working_.measure_channel);
  const bool both_pressure =
      working_.source_channel == res::kChannelPressure && working_.measure_channel == res::kChannelPressure;

  ProcedureWriter writer(buffer, buffer_size);

  // Header.
  PulseCursor();
  writer.Write(ProcedureLine().Text("\"NM:").Text(working_.device_tag).EndLine(), FCI_ERR_TAG);
  const char* pressure_type = input_is_pressure    ? PressureTypeLetter(input.PressureData.wPressureType)
                              : output_is_pressure ? PressureTypeLetter(output.PressureData.wPressureType)
                                                   : nullptr;
  if (pressure_type != nullptr) writer.Write(ProcedureLine().Text("T:").Text(pressure_type).EndLine(), FCI_ERR_IN_TYPE);
  writer.Write(RangeLimitLine("IL:", input_lower, source_label.c_str()), FCI_ERR_IN_RANGE);
  writer.Write(RangeLimitLine("IH:", input_upper, source_label.c_str()), FCI_ERR_IN_RANGE);
  writer.Write(RangeLimitLine("OL:", output_lower, measure_label.c_str()), FCI_ERR_OUT_RANGE);
  writer.Write(RangeLimitLine("OH:", output_upper, measure_label.c_str()), FCI_ERR_OUT_RANGE);
  writer.Write(ProcedureLine().Text("NP:").Integer(test.wNumTestPoints).EndLine(), FCI_ERR_MAXPOINTS);
  writer.Write(ProcedureLine().Text("MP:").EndLine(), FCI_FAILED);
  // The instrument wants the percent sign doubled.
  writer.Write(ProcedureLine()
                   .Text("TO:")
                   .Fixed(test.rMaxErrorLimit, 2)
                   .Text("%% ")
                   .Text(ResourceText(res::kSpan).c_str())
                   .EndLine(),
               FCI_ERR_TESTPOINT);

  // Configuration.
  PulseCursor();
  const char* input_channel = working_.manual_measure ? "D" : both_pressure ? "P2" : measure_channel.c_str();
  const char* output_channel = both_pressure && !working_.manual_measure ? "P1" : source_channel.c_str();
  writer.Write(ProcedureLine().Text("IC=").Text(input_channel).EndLine(), FCI_FAILED);
  writer.Write(ProcedureLine().Text("OC=").Text(output_channel).EndLine(), FCI_FAILED);
  writer.Write(ProcedureLine().Text("OU=").Integer(working_.source_unit_number).EndLine(), FCI_FAILED);
  writer.Write(ProcedureLine().Text("IU=").Integer(working_.measure_unit_number).EndLine(), FCI_FAILED);
  writer.Write(ProcedureLine().Text("UV=").Text(ResourceText(working_.loop_power).c_str()).EndLine(), FCI_FAILED);
  const bool square_root = pRelationDef->RelType == FCI_RELTYPE_SQRT;
  // Only range values of absurd magnitude or smallness make this line longer than the upload
  // reads back; such a tag is refused rather than losing its results.
  // The input range is blamed when it alone is too long, as validation examines the input
  // first.
  const ProcedureLine range_line =
      RangeLine(output_lower, output_upper, input_lower, input_upper, square_root, test.rMaxErrorLimit);
  const bool input_too_long =
      !RangeLineReadsBack(RangeLine(0.0f, 0.0f, input_lower, input_upper, square_root, test.rMaxErrorLimit));
  writer.Write(range_line, input_too_long ? FCI_ERR_IN_RANGE : FCI_ERR_OUT_RANGE, RangeLineReadsBack(range_line));
  writer.Write(ProcedureLine().Text("TF").EndLine(), FCI_FAILED);
  // The instrument asks the technician for these two before the test.
  const ResourceText enter(res::kEnter);
  for (unsigned prompt : {res::kUserId, res::kDutSerial}) {
    writer.Write(ProcedureLine()
                     .Text("TN=")
                     .Text(enter.c_str())
                     .Text(", ")
                     .Text(ResourceText(prompt).c_str())
                     .Text(";")
                     .EndLine(),
                 FCI_FAILED);
  }
  if (working_.setup_instructions[0] != '\0') {
    PadField(working_.setup_instructions, kInstructionWidth);
    writer.Write(ProcedureLine().Text("TM=").Text(working_.setup_instructions).Text(";").EndLine(), FCI_FAILED);
  }

  // Test points, as percentages of the input span in the instrument's unit, in single
  // precision throughout. Each point and the tolerance keep the resolution their input range
  // is written with (each decimal the IL: and IH: values needed beyond the usual one is theirs
  // too) and take as many more decimals as it takes to come within a thousandth of a percent
  // of the span: the 10 % point of 0 to 0.04 MPa is 0.004, not 0.00.
  PulseCursor();
  const int range_decimals =
      std::max(ProcedureLine::ReadBackDecimals(input_lower, 1), ProcedureLine::ReadBackDecimals(input_upper, 1));
  const int extra_decimals = std::max(range_decimals - 1, 0);
  const float lower = working_.source_lower;
  const float span = working_.source_upper - lower;
  const double resolution = PointResolution(lower, working_.source_upper);
  const float percent = 0.01f;
  const float tolerance_of_span = span * test.rTestPointTolerance;
  const float tolerance = tolerance_of_span * percent;
  for (WORD i = 0; i < test.wNumTestPoints; ++i) {
    const float fraction = test.arTestPoint[i] * percent;
    const float offset = fraction * span;
    const float value = lower + offset;
    writer.Write(ProcedureLine()
                     .Text("TP=")
                     .FixedWithin(value, 1 + extra_decimals, resolution)
                     .Text(",")
                     .FixedWithin(tolerance, 4 + extra_decimals, resolution)
                     .Text(",")
                     .Integer(1)
                     .EndLine(),
                 FCI_ERR_TESTPOINT);
  }

  // Closing.
  PulseCursor();
  if (working_.cleanup_instructions[0] != '\0') {
    PadField(working_.cleanup_instructions, kInstructionWidth);
    writer.Write(ProcedureLine().Text("TM=").Text(working_.cleanup_instructions).EndLine(), FCI_FAILED);
  }
  writer.Write(ProcedureLine().Text("\""), FCI_FAILED);

  if (writer.status() != FCI_OK) {
    std::memset(buffer, 0, buffer_size);
    return writer.status();
  }
  if (pszwLocationInCalibrator != nullptr) CopyTaskMemWide(pszwLocationInCalibrator, szwDeviceTag);
  return FCI_OK;
}
