// ValidateTag of ICalibratorInfo: asks the translator whether the instrument could run a test
// definition. It needs no session and sends nothing.
#include "driver/calibrator_driver.h"
#include "link/cursor_wait.h"

HRESULT CCalibratorDriver::ValidateTag(tagFCICOMMDEF* pCommDef, tagFCIDEVIN* pInputDef, tagFCIDEVOUT* pOutputDef,
                                       tagFCIDEVRELATION* pRelationDef, tagFCITEST* pTestDef, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  PulseCursor();
  *pStatus = translator_ != nullptr
                 ? translator_->ValidateDefinition(pCommDef, pInputDef, pOutputDef, pRelationDef, pTestDef)
                 : FCI_FAILED;
  return S_OK;
}
