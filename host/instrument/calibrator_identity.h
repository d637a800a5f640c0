// The identity of the calibrator a session is open on, as the results record it.
#pragma once

#include <optional>
#include <string>

#include "fci/fci.h"
#include "host/results/checked_tag.h"
#include "host/instrument/instrument_client.h"

namespace host {

// GetId: manufacturer, model and serial number, each empty when the driver gave none. The
// interface hands no firmware version to a host; it is taken from the instrument's own
// identity reply seen on the line while the session opened, and stays empty without one.
// `status` is GetId's.
CalibratorIdentity ReadCalibratorIdentity(InstrumentClient& client, LONG session, tagFCISTATUS& status);

// The version of the driver module registered for the client's class, from the module file's
// version block ("ProductVersion"); empty when the class or the file cannot say.
std::optional<std::string> DriverVersion(const InstrumentClient& client);

// "manufacturer model, serial number S" for a line of output.
std::string IdentityLine(const CalibratorIdentity& identity);

}  // namespace host
