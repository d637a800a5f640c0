// The information methods of ICalibratorInfo: identity, result count, erasing the memory, and
// the three operations the instrument does not support.
#include <climits>
#include <cstring>

#include "driver/calibrator_driver.h"
#include "com/string_handover.h"
#include "link/calibrator_identity.h"
#include "link/cursor_wait.h"

HRESULT CCalibratorDriver::GetId(LONG lSessionId, LPWSTR* pszwCalManufacturer, LPWSTR* pszwCalModel,
                                 LPWSTR* pszwCalSerialNum, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  HRESULT result = S_OK;
  CalibratorIdentity identity;
  std::memset(&identity, 0, sizeof identity);
  if (pStatus == nullptr) return result;
  if (pszwCalManufacturer == nullptr || pszwCalModel == nullptr || pszwCalSerialNum == nullptr) {
    *pStatus = FCI_FAILED;
    return result;
  }
  *pszwCalManufacturer = nullptr;
  *pszwCalModel = nullptr;
  *pszwCalSerialNum = nullptr;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return result;
  }
  // Asked afresh; whatever the instrument fails to say stays "Unknown" or empty.
  static_cast<void>(link_.Identify(&identity));
  const std::pair<LPWSTR*, const char*> texts[] = {
      {pszwCalManufacturer, identity.manufacturer},
      {pszwCalModel, identity.model},
      {pszwCalSerialNum, identity.serial_number},
  };
  for (const auto& [out, text] : texts) {
    // The last conversion made decides the method's own result.
    if (text[0] != '\0') result = ToTaskMemWide(out, text);
  }
  *pStatus = FCI_OK;
  return result;
}

HRESULT CCalibratorDriver::GetCalDates(LONG, SYSTEMTIME*, SYSTEMTIME*, tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}

HRESULT CCalibratorDriver::SetDateAndTime(LONG lSessionId, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  *pStatus = IsSession(lSessionId) ? FCI_NOT_SUPPORTED : FCI_WRONG_SESSION;
  return S_OK;
}

HRESULT CCalibratorDriver::SetTempStandard(LONG lSessionId, std::int32_t, tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return E_FAIL;
  *pStatus = IsSession(lSessionId) ? FCI_NOT_SUPPORTED : FCI_WRONG_SESSION;
  return S_OK;
}

HRESULT CCalibratorDriver::GetTestResultsCount(LONG lSessionId, std::int32_t* pnCount, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  *pStatus = FCI_FAILED;
  if (pnCount == nullptr) return S_OK;
  *pnCount = INT_MAX;  // the count of every call that does not succeed
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return S_OK;
  }
  // A fresh directory read, which also clears the taken flags of an earlier upload.
  if (!link_.ReadDirectory()) return S_OK;
  *pnCount = link_.CountResults();
  *pStatus = FCI_OK;
  return S_OK;
}

HRESULT CCalibratorDriver::ClearMemory(LONG lSessionId, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return E_FAIL;
  *pStatus = FCI_FAILED;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return S_OK;
  }
  // The directory list is left as it is; the next read brings it up to date.
  if (link_.EraseMemory()) *pStatus = FCI_OK;
  return S_OK;
}
