// Shows on an interactive terminal that the instrument is being talked to: while the driver
// shows its wait cursor, a spinner turns on standard error, one step per cursor change (the
// driver pulses the cursor at every wait). Nothing at all when standard error is not a
// terminal.
#pragma once

#include "platform/cursor.h"

namespace host {

class BusyIndicator final : public platform::CursorListener {
 public:
  BusyIndicator();
  ~BusyIndicator();
  BusyIndicator(const BusyIndicator&) = delete;
  BusyIndicator& operator=(const BusyIndicator&) = delete;

  void CursorChanged(platform::CursorHandle cursor) override;
  // Erases the spinner's line, so that output starts on a clean line; the next wait shows it
  // again.
  void Clear();

 private:

  bool active_ = false;
  bool shown_ = false;
  unsigned step_ = 0;
};

}  // namespace host
