// Open and Close: bringing the instrument into a session and out of it again.
#include <cstring>

#include "driver/calibrator_driver.h"
#include "settings/driver_settings.h"
#include "driver/session_id.h"
#include "link/calibrator_identity.h"
#include "link/cursor_wait.h"
#include "link/port_lock.h"
#include "link/serial_port.h"
#include "platform/clock.h"

HRESULT CCalibratorDriver::Open(std::int32_t nPortNumber, LONG* plSessionId, LONG* plCapabilities,
                                tagFCISTATUS* pStatus) {
  WaitCursor wait;
  CalibratorIdentity identity;
  std::memset(&identity, 0, sizeof identity);
  if (pStatus == nullptr) return S_OK;
  if (plSessionId == nullptr || plCapabilities == nullptr) {
    *pStatus = FCI_FAILED;
    return S_OK;
  }
  *plCapabilities = 0;
  *plSessionId = 0;
  *pStatus = FCI_FAILED;
  if (session_id_ != 0) {
    *pStatus = FCI_ALREADY_OPEN;
    return S_OK;
  }
  if (!translator_) return S_OK;
  *plCapabilities = CapabilitiesValue;
  // The settings record is the module's, shared by every driver object: it is loaded under
  // the port's lock, as the session's own load and every exchange reads it, so two objects
  // opening sessions on different threads never write it under each other.
  PortExchange exchange;
  LoadDriverSettings();
  if (nPortNumber <= 0) {
    *pStatus = FCI_COMM_ERROR;
    return S_OK;
  }

  const LinkResult result = link_.OpenSession(nPortNumber, &identity);
  *pStatus = static_cast<tagFCISTATUS>(result);
  if (result == LinkOk || result == LinkRevisionError) {
    // Too old a firmware still opens the session: the host decides whether to go on.
    session_id_ = NextSessionId(platform::now_ms() / 1000);
    *plSessionId = session_id_;
    translator_->SetInstrumentIdentity(identity.serial_number, identity.manufacturer, identity.model);
  }
  return S_OK;
}

HRESULT CCalibratorDriver::Close(LONG lSessionId, tagFCISTATUS* pStatus) {
  WaitCursor wait;
  if (pStatus == nullptr) return S_OK;
  if (session_id_ == 0) {
    *pStatus = FCI_OK;
  } else if (lSessionId != session_id_) {
    *pStatus = FCI_WRONG_SESSION;
  } else {
    link_.CloseSession();
    session_id_ = 0;
    *pStatus = FCI_OK;
  }
  if (*pStatus == FCI_OK) {
    // The port is shared: closing it here closes it for every driver object in the process.
    PortExchange exchange;
    TheSerialPort().ClosePort();
  }
  return S_OK;
}
