// The options of every fci subcommand that talks to an instrument or the driver.
#pragma once

#include <CLI/CLI.hpp>

#include "host/instrument/instrument_client.h"

namespace host {

// --port (N or COMN), --class and --verbose.
void AddInstrumentOptions(CLI::App& command, InstrumentOptions& options);
// --class and --verbose alone, for a subcommand that opens no session.
void AddDriverOptions(CLI::App& command, InstrumentOptions& options);

}  // namespace host
