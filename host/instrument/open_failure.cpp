#include "host/instrument/open_failure.h"

#include "host/instrument/status_text.h"
#include "platform/serial_device.h"

namespace host {

std::vector<std::string> ExplainOpenFailure(tagFCISTATUS status, int port, const LineWatch& watch,
                                            const std::optional<platform::OpenFailure>& failure, bool verbose) {
  const std::string com = "COM" + std::to_string(port);
  // What happened first: the port that did not open, before any answer could come.
  std::vector<std::string> lines = {
      NoSessionHeadline(port, status, failure.value_or(platform::OpenFailure{}), verbose)};
  if (port < 1 || port > 9) {
    lines.push_back("the ports are COM1 to COM9 (--port 1 to 9)");
    return lines;
  }
  if (!failure) {
    // A driver that does not tell why its port failed to open, nor what came back: this
    // program must not guess between the two.
    if (status != FCI_COMM_ERROR) return lines;
    lines.push_back(com + ": the driver does not tell fci what happened on its port, so fci cannot " +
                    "tell whether the port did not open or no instrument answered.");
    lines.push_back("check that " + com + " exists and no other program holds it, that the " +
                    "calibrator is switched on with its battery charged and the cable plugged in at both ends, and " +
                    "that the calibrator's port is " + com + " (--port 1 to 9).");
    return lines;
  }
  if (failure->error != platform::OpenError::None) {
    lines.push_back(com + ": " + platform::DescribeOpenFailure(*failure));
    return lines;
  }
  if (status != FCI_COMM_ERROR && status != FCI_REVISION_ERROR) return lines;
  for (std::string& line : ExplainNoSession(watch, port, platform::DevicePathForPort(com))) {
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string OldFirmwareSentence(const LineWatch& watch) {
  const auto identity = watch.Identity();
  const std::string firmware = identity ? identity->firmware : "an unknown version";
  return "the instrument's firmware " + firmware + " is older than " + MinimumFirmware() +
         ", the oldest this driver works with; have the calibrator's firmware updated";
}

}  // namespace host
