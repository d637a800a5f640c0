// ValidateTag of ICalibratorInfo. Not built yet: it reports that it is not supported.
#include "driver/calibrator_driver.h"

HRESULT CCalibratorDriver::ValidateTag(tagFCICOMMDEF*, tagFCIDEVIN*, tagFCIDEVOUT*, tagFCIDEVRELATION*, tagFCITEST*,
                                       tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}
