// Shows on an interactive terminal that the instrument is being talked to: while the driver
// shows its wait cursor, a line on standard error turns a spinner and names the step (for
// example "uploading result 2 of 5") with the time the command has taken so far, one update
// per cursor change (the driver pulses the cursor at every wait). Nothing at all when standard
// error is not a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cursor.h"

namespace host {

class BusyIndicator final : public platform::CursorListener {
 public:
  BusyIndicator();
  ~BusyIndicator();
  BusyIndicator(const BusyIndicator&) = delete;
  BusyIndicator& operator=(const BusyIndicator&) = delete;

  void CursorChanged(platform::CursorHandle cursor) override;
  // Erases the progress line, so that output starts on a clean line; the next wait shows it
  // again.
  void Clear();
  // The step the next waits belong to; empty: "talking to the instrument".
  void SetStep(std::string step) { step_ = std::move(step); }

 private:
  bool active_ = false;
  bool shown_ = false;
  unsigned frame_ = 0;
  std::uint64_t started_ms_ = 0;
  std::string step_;
};

}  // namespace host
