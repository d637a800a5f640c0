// ICalibratorUpload: the host collects what the technician recorded in the field, one tag per
// UploadNextTag. The walk itself (which file comes next, what is skipped, which memory goes
// back) is the tag translator's; these methods check their arguments and the session.
#include "driver/calibrator_driver.h"
#include "link/cursor_wait.h"

HRESULT CCalibratorDriver::StartUploading(LONG lSessionId, tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return S_OK;
  WaitCursor cursor;
  *pStatus = FCI_OK;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
  } else if (CTagTranslator* translator = Translator(); translator == nullptr) {
    *pStatus = FCI_FAILED;
  } else {
    *pStatus = translator->BeginUpload();
  }
  return S_OK;
}

HRESULT CCalibratorDriver::UploadNextTag(LONG lSessionId, LPWSTR* pszwLocationInCalibrator, LPWSTR* pszwDeviceTag,
                                         LPWSTR* pszwDeviceSerialNum, LPWSTR* pszwTechnician, LPWSTR* pszwServiceNote,
                                         std::int32_t* pnTemperatureStd, tagFCICOMMDEF* pCommDef,
                                         tagFCIRESULT* pAsFound, tagFCIRESULT* pAsLeft, tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return S_OK;
  WaitCursor cursor;
  if (pszwLocationInCalibrator == nullptr || pszwDeviceTag == nullptr || pszwDeviceSerialNum == nullptr ||
      pszwTechnician == nullptr || pszwServiceNote == nullptr || pnTemperatureStd == nullptr || pCommDef == nullptr ||
      pAsFound == nullptr || pAsLeft == nullptr) {
    *pStatus = FCI_FAILED;
    return S_OK;
  }
  // Whatever happens next, the host finds no string of an earlier call in its pointers.
  *pszwLocationInCalibrator = nullptr;
  *pszwDeviceTag = nullptr;
  *pszwDeviceSerialNum = nullptr;
  *pszwTechnician = nullptr;
  *pszwServiceNote = nullptr;
  pCommDef->CommType = FCI_COMMTYPE_NONE;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
  } else if (CTagTranslator* translator = Translator(); translator == nullptr) {
    *pStatus = FCI_FAILED;
  } else {
    *pStatus = translator->UploadNext(pszwLocationInCalibrator, pszwDeviceTag, pszwDeviceSerialNum, pszwTechnician,
                                      pnTemperatureStd, pCommDef, pAsFound, pAsLeft);
  }
  return S_OK;
}

// Ending an upload changes nothing: the taken flags stay until the next directory read, and
// nothing is erased from the instrument.
HRESULT CCalibratorDriver::FinishUploading(LONG lSessionId, tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return S_OK;
  WaitCursor cursor;
  *pStatus = IsSession(lSessionId) ? FCI_OK : FCI_WRONG_SESSION;
  return S_OK;
}

HRESULT CCalibratorDriver::AbortUpload(LONG lSessionId, tagFCISTATUS* pStatus) {
  return FinishUploading(lSessionId, pStatus);
}
