// A session on the instrument for the length of one subcommand: Open when it starts, Close
// when it ends, each call reported as --verbose asks.
#pragma once

#include "fci/fci.h"
#include "host/instrument_client.h"

namespace host {

class InstrumentSession {
 public:
  // Opens a session on --port through the client's driver object. A session opened with an
  // old firmware (FCI_REVISION_ERROR) is a session all the same.
  InstrumentSession(InstrumentClient& client, int port);
  ~InstrumentSession();
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;

  // False (the reason already on standard error) when no session could be opened.
  bool opened() const { return opened_; }
  LONG id() const { return id_; }

 private:
  InstrumentClient& client_;
  LONG id_ = 0;
  bool opened_ = false;
};

}  // namespace host
