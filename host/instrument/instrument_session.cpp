#include "host/instrument/instrument_session.h"

#include <iostream>

#include "host/instrument/open_failure.h"
#include "platform/stop_signal.h"

namespace host {

InstrumentSession::InstrumentSession(InstrumentClient& client, int port) : client_(client) {
  LONG capabilities = 0;
  client_.ClearWatch();  // what comes back from now on belongs to this opening
  client_.info()->Open(port, &id_, &capabilities, &open_status_);
  client_.Report("Open", open_status_);
  opened_ = open_status_ == FCI_OK || open_status_ == FCI_REVISION_ERROR;
}

InstrumentSession::~InstrumentSession() {
  if (!opened_) return;
  tagFCISTATUS status = FCI_FAILED;
  client_.info()->Close(id_, &status);
  client_.Report("Close", status);
}

bool InstrumentSession::ReadyForWork() {
  // A stop signal while the session was opening: no work starts, an open session is closed,
  // and an opening the stop cut short is no failure to explain.
  if (platform::StopRequested()) return false;
  if (open_status_ == FCI_OK) return true;
  if (open_status_ == FCI_REVISION_ERROR) {
    ExplainOldFirmware(client_);
    std::cerr << "fci: nothing was done; the session was closed\n";
    return false;
  }
  client_.ExplainOpenFailure(open_status_);
  return false;
}

void ExplainOldFirmware(InstrumentClient& client) {
  client.ClearProgress();
  std::cerr << "fci: " << OldFirmwareSentence(client.watch()) << "\n";
}

}  // namespace host
