// ICalibratorDownload. Not built yet: every method reports that it is not supported.
#include "driver/calibrator_driver.h"

namespace {
HRESULT NotSupported(tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}
}  // namespace

HRESULT CCalibratorDriver::StartDownloading(LONG, LPWSTR, tagFCISTATUS* pStatus) { return NotSupported(pStatus); }

HRESULT CCalibratorDriver::DownloadTag(LONG, LPWSTR, LPWSTR, tagFCICOMMDEF*, tagFCIDEVIN*, tagFCIDEVOUT*,
                                       tagFCIDEVRELATION*, tagFCITEST*, LPWSTR, LPWSTR, LPWSTR*,
                                       tagFCISTATUS* pStatus) {
  return NotSupported(pStatus);
}

HRESULT CCalibratorDriver::FinishDownloading(LONG, tagFCISTATUS* pStatus) { return NotSupported(pStatus); }

HRESULT CCalibratorDriver::AbortDownload(LONG, tagFCISTATUS* pStatus) { return NotSupported(pStatus); }
