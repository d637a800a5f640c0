// The result of link operations that talk to the instrument. The first values coincide with
// the FCI status codes, so session and transfer operations hand them on unchanged.
#pragma once

enum LinkResult : int {
  LinkOk = 0,
  LinkFailed = 1,         // missing argument, command too long to frame, instrument reported an error
  LinkCommError = 2,      // port not open, nothing received, instrument not accepted
  LinkRevisionError = 3,  // firmware revision too old (session opening only)
};
