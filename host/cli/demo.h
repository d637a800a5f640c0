// fci demo: the whole job on a simulated instrument, with nothing set up beforehand. A private
// working folder holds a hive of its own (the user's is never opened), the simulator's link
// and memory, and the results; the simulator runs as a child for as long as the demo does.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct DemoOptions {
  std::string keep;           // the working folder (missing or empty); a new temporary one when empty
  std::string tags_file;      // the tags to download
  std::uint64_t seed = 1;     // of the simulated technician's field run
  bool reply_driven = false;  // the exchanges paced by the replies (ReplyDriven 1), not the fixed waits
};

// Registers the module in the private hive (with ReplyDriven 1 there when `reply_driven`), starts hvcsim, maps COM1 to
// it, then Open, download, field run, upload (the results counted first, as fci upload counts them), results table and
// JSON, Close, and stops the simulator. Each step prints a line; a failure stops the simulator and says what failed.
// The exit code: 0 only when every step succeeded, and the upload read every result counted whole.
int RunDemo(const DemoOptions& options);

}  // namespace host
