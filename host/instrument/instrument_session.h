// A session on the instrument for the length of one subcommand: Open when it starts, Close
// when it ends (also after Ctrl-C or SIGTERM, which end the command's loop between calls),
// each call reported as --verbose asks.
#pragma once

#include "fci/fci.h"
#include "host/instrument/instrument_client.h"

namespace host {

class InstrumentSession {
 public:
  // Opens a session on --port through the client's driver object. A session opened with an
  // old firmware (FCI_REVISION_ERROR) is a session all the same, to be closed, but not one
  // to work in.
  InstrumentSession(InstrumentClient& client, int port);
  ~InstrumentSession();
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;

  bool opened() const { return opened_; }
  tagFCISTATUS open_status() const { return open_status_; }
  LONG id() const { return id_; }
  // True when the session is open on an instrument fit for work; otherwise says why on
  // standard error (which device, what came back, what to check) and the caller stops.
  bool ReadyForWork();

 private:
  InstrumentClient& client_;
  LONG id_ = 0;
  tagFCISTATUS open_status_ = FCI_FAILED;
  bool opened_ = false;
};

// Says, for an instrument whose firmware is too old, which firmware it has and the oldest the
// driver works with.
void ExplainOldFirmware(InstrumentClient& client);

}  // namespace host
