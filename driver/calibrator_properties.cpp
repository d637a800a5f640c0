// The two dialog entry points of ICalibratorInfo. Both dialogs run modally on the caller's
// thread, owned by its active window.
#include "driver/calibrator_driver.h"
#include "platform/dialogs.h"
#include "ui/calibrator_properties_dlg.h"
#include "ui/driver_properties_dlg.h"

HRESULT CCalibratorDriver::DriverProperties(tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return S_OK;
  *pStatus = FCI_OK;  // however the user leaves the dialog
  ShowDriverProperties();
  return S_OK;
}

HRESULT CCalibratorDriver::Properties(LONG lSessionId, tagFCISTATUS* pStatus) {
  if (pStatus == nullptr) return S_OK;
  if (!IsSession(lSessionId)) {
    *pStatus = FCI_WRONG_SESSION;
    return S_OK;
  }
  CCalibratorPropertiesDlg dialog(&link_);
  dialog.Run(platform::ActiveWindow());
  *pStatus = FCI_OK;  // failed queries show as "Unknown" or 0 in the dialog
  return S_OK;
}
