// The two dialog entry points of ICalibratorInfo. Not built yet: they report that they are
// not supported.
#include "driver/calibrator_driver.h"

HRESULT CCalibratorDriver::DriverProperties(tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}

HRESULT CCalibratorDriver::Properties(LONG, tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}
