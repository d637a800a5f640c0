// A quick look at what answers on a serial device, for fci doctor: the device is opened at the
// instrument's line settings and asked three fixed questions ("RE?", "RI?", "SN?") that change
// nothing in an instrument, each with a short wait. Nothing from outside ever becomes a
// command.
#pragma once

#include <optional>
#include <string>

namespace host {

struct ProbeResult {
  bool opened = false;
  std::string open_failure;          // why it did not open, for people
  bool answered = false;             // anything at all came back
  std::string first_bytes;           // the first bytes received, quoted
  std::optional<std::string> model;  // from a whole "RI=" reply
  std::optional<std::string> firmware;
  std::optional<std::string> serial;  // from a whole "SN=" reply
};

ProbeResult ProbeDevice(const std::string& path);

}  // namespace host
