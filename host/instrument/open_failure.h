// Why no session opened, for a person: what failed (the port, or what came back from the
// instrument) and what to check. fci prints these lines on standard error; the client library
// keeps them as the message of the failed call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/instrument/line_watch.h"
#include "platform/serial_device.h"

namespace host {

// After an Open on COM<port> that gave `status`, with what `watch` saw on the driver's line
// while it ran and why the driver's port did not open (`failure`; nullopt where the driver does
// not say, and then the watch saw nothing either). The first line says that no session opened
// and why; `verbose` adds the status name.
std::vector<std::string> ExplainOpenFailure(tagFCISTATUS status, int port, const LineWatch& watch,
                                            const std::optional<platform::OpenFailure>& failure, bool verbose);

// For an instrument whose firmware is too old: which firmware it has and the oldest the
// driver works with.
std::string OldFirmwareSentence(const LineWatch& watch);

}  // namespace host
