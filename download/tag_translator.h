// The tag translator: decides whether the instrument can run an FCI test definition ("tag")
// and writes it as the instrument's procedure text. The upload half (CResultReader) shares
// the object and its link to the instrument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calibrators/procedure_texts.h"
#include "fci/fci.h"
#include "upload/result_reader.h"

class CInstrumentLink;

// What validation learns about a tag and the procedure writer reads. Rewritten by every
// validation; a failed one leaves it partly rewritten.
struct TagWorkingValues {
  // DUT input: the instrument's output channel drives it.
  std::uint16_t source_label = 0;    // string id
  std::uint16_t source_channel = 0;  // string id
  std::int32_t source_unit_number = 0;
  float source_upper = 0.0f;  // instrument unit
  float source_lower = 0.0f;
  // DUT output: the instrument's input channel reads it.
  std::uint16_t measure_label = 0;
  std::uint16_t measure_channel = 0;
  std::int32_t measure_unit_number = 0;
  float measure_upper = 0.0f;  // instrument unit
  float measure_lower = 0.0f;
  bool manual_measure = false;
  std::uint16_t loop_power = 0;  // string id of "1" or "0"
  char device_tag[calibrators::kMaxTagLength + 1] = {};
  char device_serial[calibrators::kMaxSerialLength + 1] = {};  // only its length matters
  char setup_instructions[calibrators::kKeptInstructionLength + 1] = {};
  char cleanup_instructions[calibrators::kKeptInstructionLength + 1] = {};
};

class CTagTranslator : public CResultReader {
 public:
  // A procedure text line: 127 characters and a zero.
  static constexpr std::size_t kLineSize = 128;
  // Identity fields: at most 19 characters and a zero.
  static constexpr std::size_t kIdentitySize = 20;

  explicit CTagTranslator(CInstrumentLink* link);

  // The identity of the instrument as read at Open; texts longer than 19 characters are cut,
  // a null text is taken as empty. The power check reads the model.
  void SetInstrumentIdentity(const char* serial, const char* manufacturer, const char* model);
  const char* InstrumentModel() const { return model_; }

  // Checks the five records and fills the working values. The first failing check is the
  // answer.
  [[nodiscard]] tagFCISTATUS ValidateDefinition(const tagFCICOMMDEF* pCommDef, const tagFCIDEVIN* pInputDef,
                                                const tagFCIDEVOUT* pOutputDef, const tagFCIDEVRELATION* pRelationDef,
                                                const tagFCITEST* pTestDef);

  // ValidateDefinition, then the device tag, the serial number, the instructions and the
  // power source against the connected instrument.
  [[nodiscard]] tagFCISTATUS ValidateForDownload(LPCWSTR szwDeviceTag, LPCWSTR szwDeviceSerialNum,
                                                 const tagFCICOMMDEF* pCommDef, const tagFCIDEVIN* pInputDef,
                                                 const tagFCIDEVOUT* pOutputDef, const tagFCIDEVRELATION* pRelationDef,
                                                 const tagFCITEST* pTestDef, LPCWSTR szwSetupInstructions,
                                                 LPCWSTR szwCleanupInstructions);

  // Validates the tag and writes its procedure text into `buffer` (zero-filled first). On
  // FCI_OK the location receives a task-allocated copy of the device tag; on a refusal the
  // buffer is left empty and the location untouched.
  [[nodiscard]] tagFCISTATUS BuildProcedureText(char* buffer, int size, LPCWSTR szwDeviceTag,
                                                LPCWSTR szwDeviceSerialNum, const tagFCICOMMDEF* pCommDef,
                                                const tagFCIDEVIN* pInputDef, const tagFCIDEVOUT* pOutputDef,
                                                const tagFCIDEVRELATION* pRelationDef, const tagFCITEST* pTestDef,
                                                LPCWSTR szwSetupInstructions, LPCWSTR szwCleanupInstructions,
                                                LPWSTR* pszwLocationInCalibrator);

  // Appends `line` to the zero-ended text in `buffer` when both together stay below `size`
  // characters; otherwise leaves the buffer as it is and returns false.
  [[nodiscard]] static bool AppendLine(char* buffer, std::size_t size, const char* line);

  const TagWorkingValues& WorkingValues() const { return working_; }

 private:
  [[nodiscard]] tagFCISTATUS CheckInput(const tagFCIDEVIN& input);
  [[nodiscard]] tagFCISTATUS CheckOutput(const tagFCIDEVOUT& output);
  [[nodiscard]] tagFCISTATUS CheckDeviceTexts(LPCWSTR tag, LPCWSTR serial, LPCWSTR setup, LPCWSTR cleanup);
  [[nodiscard]] tagFCISTATUS CheckPower(const tagFCITEST& test);

  TagWorkingValues working_;
  char serial_[kIdentitySize] = {};
  char manufacturer_[kIdentitySize] = {};
  char model_[kIdentitySize] = {};
};
