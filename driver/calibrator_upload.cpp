// ICalibratorUpload. Not built yet: every method reports that it is not supported.
#include "driver/calibrator_driver.h"

namespace {
HRESULT NotSupported(tagFCISTATUS* pStatus) {
  if (pStatus != nullptr) *pStatus = FCI_NOT_SUPPORTED;
  return S_OK;
}
}  // namespace

HRESULT CCalibratorDriver::StartUploading(LONG, tagFCISTATUS* pStatus) { return NotSupported(pStatus); }

HRESULT CCalibratorDriver::UploadNextTag(LONG, LPWSTR*, LPWSTR*, LPWSTR*, LPWSTR*, LPWSTR*, std::int32_t*,
                                         tagFCICOMMDEF*, tagFCIRESULT*, tagFCIRESULT*, tagFCISTATUS* pStatus) {
  return NotSupported(pStatus);
}

HRESULT CCalibratorDriver::FinishUploading(LONG, tagFCISTATUS* pStatus) { return NotSupported(pStatus); }

HRESULT CCalibratorDriver::AbortUpload(LONG, tagFCISTATUS* pStatus) { return NotSupported(pStatus); }
