/*
 * Binds the port, driver class and verbose options to fields of the caller's `options`, which must
 * outlive parsing because CLI11 writes into them then.
 */
#include "host/cli/instrument_options.h"

#include <string>

namespace host {

void AddInstrumentOptions(CLI::App& command, InstrumentOptions& options) {
  // "COM1", "com1" and "1" name the same port.
  const CLI::Validator port_name(
      [](std::string& text) {
        // "COM3" becomes "3" before the range check sees it. "Com3" keeps its prefix and is
        // refused there. The empty string returned tells CLI11 that the text was accepted.
        if (text.size() > 3 && (text.compare(0, 3, "COM") == 0 || text.compare(0, 3, "com") == 0)) text.erase(0, 3);
        return std::string();
      },
      "", "");
  command.add_option("--port", options.port, "serial port: 1 to 9 or COM1 to COM9")
      ->transform(port_name)
      ->check(CLI::Range(1, 9))
      ->capture_default_str();
  AddDriverOptions(command, options);
}

void AddDriverOptions(CLI::App& command, InstrumentOptions& options) {
  command.add_option("--class", options.class_name, "ProgID or CLSID of the driver class")->capture_default_str();
  command.add_flag("--verbose", options.verbose, "print the FCI status of every call");
}

}  // namespace host
