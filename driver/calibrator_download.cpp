// ICalibratorDownload: procedures into the instrument's memory. A download keeps no state of
// its own between calls; each method stands alone, tied to the others by the session id.
#include <charconv>
#include <cstring>

#include "driver/calibrator_driver.h"
#include "settings/driver_settings.h"
#include "link/cursor_wait.h"
#include "link/port_lock.h"

namespace {

// The instrument's "MS=" value as a decimal percentage; text that does not read as a number
// counts as 0.
double PercentUsed(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;
  double value = 0.0;
  const char* end = text + std::strlen(text);
  if (std::from_chars(text, end, value).ec != std::errc()) return 0.0;
  return value;
}

}  // namespace

HRESULT CCalibratorDriver::StartDownloading(LONG lSessionId, LPWSTR, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  PulseCursor();
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return S_OK;
  }
  char used[64] = {};
  if (!link_.QueryMemoryUsed(used, sizeof used)) {
    *pStatus = FCI_COMM_ERROR;
    return S_OK;
  }
  // Advice only: nothing stops a following DownloadTag.
  *pStatus = PercentUsed(used) > 0.0 ? FCI_MEM_HAS_DATA : FCI_OK;
  return S_OK;
}

HRESULT CCalibratorDriver::DownloadTag(LONG lSessionId, LPWSTR szwDeviceTag, LPWSTR szwDeviceSerialNum,
                                       tagFCICOMMDEF* pCommDef, tagFCIDEVIN* pInputDef, tagFCIDEVOUT* pOutputDef,
                                       tagFCIDEVRELATION* pRelationDef, tagFCITEST* pTestDef,
                                       LPWSTR szwSetupInstructions, LPWSTR szwCleanupInstructions,
                                       LPWSTR* pszwLocationInCalibrator, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  PulseCursor();
  const tagFCISTATUS status = [&]() -> tagFCISTATUS {
    // The texts may be absent: validation judges them.
    if (pCommDef == nullptr || pInputDef == nullptr || pOutputDef == nullptr || pRelationDef == nullptr ||
        pTestDef == nullptr || pszwLocationInCalibrator == nullptr) {
      return FCI_FAILED;
    }
    *pszwLocationInCalibrator = nullptr;
    if (!IsSession(lSessionId)) return FCI_WRONG_SESSION;
    // The memory is asked first, so a full memory or a dead link refuses the tag before the
    // definition is examined.
    char used[64] = {};
    if (!link_.QueryMemoryUsed(used, sizeof used)) return FCI_COMM_ERROR;
    std::uint32_t usable = 0;
    {
      PortExchange exchange;  // another object's Open may be loading the settings
      usable = TheDriverSettings().PctMemUsable;
    }
    if (PercentUsed(used) > static_cast<double>(usable)) return FCI_MEM_FULL;
    if (procedure_buffer_ == nullptr || translator_ == nullptr) return FCI_FAILED;
    const tagFCISTATUS built =
        translator_->BuildProcedureText(procedure_buffer_.get(), static_cast<int>(kProcedureBufferSize), szwDeviceTag,
                                        szwDeviceSerialNum, pCommDef, pInputDef, pOutputDef, pRelationDef, pTestDef,
                                        szwSetupInstructions, szwCleanupInstructions, pszwLocationInCalibrator);
    if (built != FCI_OK) return built;
    // A failed transfer leaves the location handed out along with the failure.
    return link_.SendProcedure(procedure_buffer_.get());
  }();
  // Whatever the outcome, no procedure text outlives the call.
  if (procedure_buffer_ != nullptr) std::memset(procedure_buffer_.get(), 0, kProcedureBufferSize);
  *pStatus = status;
  return S_OK;
}

HRESULT CCalibratorDriver::FinishDownloading(LONG lSessionId, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  PulseCursor();
  *pStatus = IsSession(lSessionId) ? FCI_OK : FCI_WRONG_SESSION;
  return S_OK;
}

HRESULT CCalibratorDriver::AbortDownload(LONG lSessionId, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return S_OK;
  }
  // The download is over whether or not the instrument confirms the erase.
  static_cast<void>(link_.EraseMemory());
  *pStatus = FCI_OK;
  return S_OK;
}
