/*
 * Keeps a session open for as long as the object lives: the constructor notes in opened_ whether
 * Open gave one, and the destructor calls Close only then. The client must outlive the session and
 * hold a driver object already, since both calls go through client_.info().
 */
#include "host/instrument_session.h"

#include <iostream>

#include "host/status_names.h"

namespace host {

InstrumentSession::InstrumentSession(InstrumentClient& client, int port) : client_(client) {
  LONG capabilities = 0;
  tagFCISTATUS status = FCI_FAILED;
  client_.info()->Open(port, &id_, &capabilities, &status);
  client_.Report("Open", status);
  opened_ = status == FCI_OK || status == FCI_REVISION_ERROR;
  if (!opened_) {
    std::cerr << "fci: no session: " << StatusName(status) << "\n";
    client_.ExplainOpenFailure();
  }
}

InstrumentSession::~InstrumentSession() {
  if (!opened_) return;
  tagFCISTATUS status = FCI_FAILED;
  client_.info()->Close(id_, &status);
  client_.Report("Close", status);
}

}  // namespace host
