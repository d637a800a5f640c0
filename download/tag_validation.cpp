// Whether the instrument can run a tag. The checks run in a fixed order and the first failure
// is the answer; what passes fills the working values the procedure writer reads.
#include <cstring>
#include <iterator>

#include "download/tag_translator.h"
#include "calibrators/models.h"
#include "calibrators/procedure_texts.h"
#include "units/unit_tables.h"
#include "com/string_handover.h"
#include "link/cursor_wait.h"
#include "resources/string_ids.h"

namespace {

static_assert(std::size(calibrators::kCharactersNotInTags) == 21);

bool HasForbiddenCharacter(LPCWSTR text) {
  for (; *text != 0; ++text) {
    if (calibrators::IsCharacterNotInTags(*text)) return true;
  }
  return false;
}

// calibrators::BreaksProcedureText says why a quotation mark or a control character may not
// be in any text written into the procedure; only the first `written` characters are.
bool BreaksTheProcedure(LPCWSTR text) {
  if (text == nullptr) return false;
  for (; *text != 0; ++text) {
    if (calibrators::BreaksProcedureText(*text)) return true;
  }
  return false;
}

// The same for the 8-bit text as it is written, up to `written` characters of it.
bool BreaksTheProcedure(const char* text, std::size_t written) {
  for (std::size_t i = 0; i < written && text[i] != '\0'; ++i) {
    if (calibrators::BreaksProcedureText(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

bool BeyondTheCharacterSet(LPCWSTR text) {
  for (; *text != 0; ++text) {
    if (calibrators::IsBeyondCharacterSet(*text)) return true;
  }
  return false;
}

// The proportional test member's manual-entry flag.
constexpr WORD kManualEntry = 1;

constexpr WORD kMaxPressureType = 2;  // 0 differential, 1 gauge, 2 absolute

void CopyIdentityField(char (&field)[CTagTranslator::kIdentitySize], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text != nullptr) std::strncpy(field, text, sizeof field - 1);
}

}  // namespace

CTagTranslator::CTagTranslator(CInstrumentLink* link) : CResultReader(link) {}

void CTagTranslator::SetInstrumentIdentity(const char* serial, const char* manufacturer, const char* model) {
  CopyIdentityField(serial_, serial);
  CopyIdentityField(manufacturer_, manufacturer);
  CopyIdentityField(model_, model);
}

tagFCISTATUS CTagTranslator::ValidateDefinition(const tagFCICOMMDEF* pCommDef, const tagFCIDEVIN* pInputDef,
                                                const tagFCIDEVOUT* pOutputDef, const tagFCIDEVRELATION* pRelationDef,
                                                const tagFCITEST* pTestDef) {
  PulseCursor();
  if (pCommDef == nullptr || pInputDef == nullptr || pOutputDef == nullptr || pRelationDef == nullptr ||
      pTestDef == nullptr) {
    return FCI_FAILED;
  }
  working_.source_label = 0;
  working_.measure_label = 0;

  // The proportional member is read before the test type is known.
  if (pTestDef->Test.wCalSourceInput == kManualEntry) return FCI_ERR_IN_MANUAL;
  working_.manual_measure = pTestDef->Test.wCalMeasureOutput == kManualEntry;
  if (pTestDef->TestType != FCI_TYPE_PROPORTIONAL) return FCI_ERR_TESTTYPE;
  if (pRelationDef->RelType != FCI_RELTYPE_LINEAR && pRelationDef->RelType != FCI_RELTYPE_SQRT) {
    return FCI_ERR_RELATION;
  }

  PulseCursor();
  if (tagFCISTATUS status = CheckInput(*pInputDef); status != FCI_OK) return status;
  PulseCursor();
  if (tagFCISTATUS status = CheckOutput(*pOutputDef); status != FCI_OK) return status;

  // A milliampere input producing a pressure is beyond the instrument.
  if (working_.measure_channel == res::kChannelPressure && working_.source_channel == res::kChannelCurrent) {
    return FCI_NOT_SUPPORTED;
  }
  if (pTestDef->Test.wNumTestPoints > std::size(pTestDef->Test.arTestPoint)) return FCI_ERR_MAXPOINTS;
  return FCI_OK;
}

tagFCISTATUS CTagTranslator::CheckInput(const tagFCIDEVIN& input) {
  const UnitRow* row = nullptr;
  float lrv = 0.0f;
  float urv = 0.0f;
  switch (input.DevType) {
    case FCI_BLKTYPE_PRESSURE:
      if (input.PressureData.wPressureType > kMaxPressureType) return FCI_ERR_IN_TYPE;
      row = FindUnitByCode(input.PressureData.wUnits, PressureUnitTable, UnitSide::Source);
      lrv = input.PressureData.rLRV;
      urv = input.PressureData.rURV;
      break;
    case FCI_BLKTYPE_GENERIC:
      row = FindUnitByCode(input.GenericData.wUnits, ElectricalUnitTable, UnitSide::Source);
      lrv = input.GenericData.rLRV;
      urv = input.GenericData.rURV;
      break;
    default: return FCI_ERR_IN_TYPE;
  }
  if (row == nullptr) return FCI_ERR_IN_UNITS;
  working_.source_label = row->label;
  working_.source_channel = row->channel;
  working_.source_unit_number = row->unit_number;
  working_.source_upper = ToInstrumentUnit(*row, urv);
  working_.source_lower = ToInstrumentUnit(*row, lrv);
  if (!WithinSourceLimits(*row, lrv, urv)) return FCI_ERR_IN_RANGE;
  return FCI_OK;
}

tagFCISTATUS CTagTranslator::CheckOutput(const tagFCIDEVOUT& output) {
  const UnitRow* row = nullptr;
  float lrv = 0.0f;
  float urv = 0.0f;
  switch (output.DevType) {
    case FCI_BLKTYPE_PRESSURE:
      // The output's pressure type is not examined.
      row = FindUnitByCode(output.PressureData.wUnits, PressureUnitTable, UnitSide::Any);
      lrv = output.PressureData.rLRV;
      urv = output.PressureData.rURV;
      break;
    case FCI_BLKTYPE_GENERIC:
      row = FindUnitByCode(output.GenericData.wUnits, ElectricalUnitTable, UnitSide::Measure);
      lrv = output.GenericData.rLRV;
      urv = output.GenericData.rURV;
      break;
    default: return FCI_ERR_OUT_TYPE;
  }
  if (row == nullptr) return FCI_ERR_OUT_UNITS;
  working_.measure_label = row->label;
  working_.measure_channel = row->channel;
  working_.measure_unit_number = row->unit_number;
  working_.measure_upper = ToInstrumentUnit(*row, urv);
  working_.measure_lower = ToInstrumentUnit(*row, lrv);
  if (!WithinMeasureLimits(*row, lrv, urv)) return FCI_ERR_OUT_RANGE;
  return FCI_OK;
}

tagFCISTATUS CTagTranslator::ValidateForDownload(LPCWSTR szwDeviceTag, LPCWSTR szwDeviceSerialNum,
                                                 const tagFCICOMMDEF* pCommDef, const tagFCIDEVIN* pInputDef,
                                                 const tagFCIDEVOUT* pOutputDef, const tagFCIDEVRELATION* pRelationDef,
                                                 const tagFCITEST* pTestDef, LPCWSTR szwSetupInstructions,
                                                 LPCWSTR szwCleanupInstructions) {
  if (tagFCISTATUS status = ValidateDefinition(pCommDef, pInputDef, pOutputDef, pRelationDef, pTestDef);
      status != FCI_OK) {
    return status;
  }
  if (tagFCISTATUS status =
          CheckDeviceTexts(szwDeviceTag, szwDeviceSerialNum, szwSetupInstructions, szwCleanupInstructions);
      status != FCI_OK) {
    return status;
  }
  PulseCursor();
  return CheckPower(*pTestDef);
}

tagFCISTATUS CTagTranslator::CheckDeviceTexts(LPCWSTR tag, LPCWSTR serial, LPCWSTR setup, LPCWSTR cleanup) {
  std::memset(working_.device_tag, 0, sizeof working_.device_tag);
  std::memset(working_.device_serial, 0, sizeof working_.device_serial);

  // Lengths are counted in wide characters, before conversion. The tag is written whole on the
  // NM: line and judged whole.
  if (tag == nullptr || HasForbiddenCharacter(tag) || BreaksTheProcedure(tag) || BeyondTheCharacterSet(tag)) {
    return FCI_ERR_TAG;
  }
  if (WideLength(tag) > calibrators::kMaxTagLength) return FCI_ERR_TAGLENGTH;
  WideToFixed(working_.device_tag, sizeof working_.device_tag, tag);

  // The serial number is never written into the procedure (the instrument asks the technician
  // for it): only its length is refused, never its characters.
  if (serial != nullptr && WideLength(serial) > calibrators::kMaxSerialLength) return FCI_ERR_SNLENGTH;
  WideToFixed(working_.device_serial, sizeof working_.device_serial, serial);

  // Longer instructions keep their first calibrators::kKeptInstructionLength characters, of
  // which the procedure carries calibrators::kShownInstructionLength: only those are judged, as
  // they are written.
  WideToFixed(working_.setup_instructions, sizeof working_.setup_instructions, setup);
  WideToFixed(working_.cleanup_instructions, sizeof working_.cleanup_instructions, cleanup);
  if (BreaksTheProcedure(working_.setup_instructions, calibrators::kShownInstructionLength) ||
      BreaksTheProcedure(working_.cleanup_instructions, calibrators::kShownInstructionLength)) {
    return FCI_ERR_TAG;
  }
  return FCI_OK;
}

tagFCISTATUS CTagTranslator::CheckPower(const tagFCITEST& test) {
  const WORD source = test.Test.wPowerSource;
  if (!calibrators::CalibratorPowersLoop(source)) {
    working_.loop_power = res::kLoopPowerOff;
    return FCI_OK;
  }
  for (const char* unpowered : calibrators::kModelsWithoutLoopPower) {
    if (std::strstr(model_, unpowered) != nullptr) {
      working_.loop_power = res::kLoopPowerOff;
      return FCI_ERR_POWER;
    }
  }
  working_.loop_power = res::kLoopPowerOn;
  return FCI_OK;
}
