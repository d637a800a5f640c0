// The two dialog entry points of ICalibratorInfo. The dialogs are not built yet: both report
// that they are not supported, Properties only once its session check has passed.
#include "driver/calibrator_driver.h"

HRESULT CCalibratorDriver::DriverProperties(tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}

HRESULT CCalibratorDriver::Properties(LONG lSessionId, tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return S_OK;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return S_OK;
  }
  *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}
