// What went over the serial line while a session was opened, kept so that fci can tell a user
// what came back from an instrument the driver did not accept: nothing at all, something
// unreadable, a model the driver does not take, or a firmware older than it works with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "platform/serial_device.h"

namespace host {

// The identity an instrument gave in its "RI=" reply.
struct ReportedIdentity {
  std::string model;
  std::string firmware;
};

class LineWatch final : public platform::SerialObserver {
 public:
  void Sent(const std::uint8_t* bytes, std::uint32_t count) override;
  void Received(const std::uint8_t* bytes, std::uint32_t count) override;

  void Clear();
  std::size_t received_bytes() const { return received_total_; }
  // The bytes received, as far as they were kept.
  const std::string& received() const { return received_; }
  // The reply lines received (line ends removed), in order; the bytes after the last line
  // feed count as a line too.
  std::vector<std::string> ReceivedLines() const;
  // The last "RI=" reply, when one came whole.
  std::optional<ReportedIdentity> Identity() const;
  // Whether a memory listing received names the file `name` (an entry line starts with the
  // name and a TAB).
  bool Listed(const std::string& name) const;
  // The names of the procedures whose as-found result ("NAME.1") a memory listing received
  // shows, in the listing's order.
  std::vector<std::string> ListedResults() const;
  // Every file name of the last memory listing received, in its order, when that listing came
  // whole: its "ML=" count of entries, that many well-formed entry lines, and the empty line
  // that ends it, all kept. Empty otherwise.
  std::optional<std::vector<std::string>> ListedFiles() const;

 private:
  std::string received_;  // the first bytes received, up to a bound
  std::size_t received_total_ = 0;
};

// Whether the driver takes `model`, and whether `firmware` is at least the oldest it works
// with, by the same tables the driver uses.
bool IsModelTaken(const std::string& model);
bool IsFirmwareTooOld(const std::string& firmware);
// "V2.2.5": the oldest firmware the driver works with.
std::string MinimumFirmware();
// "HVC740, HVC410, HVC430, Q520".
std::string TakenModels();

// Why a session on COM<port> (which leads to `device`) could not be opened although the port
// itself opened, from what came back, and what to check: lines for standard error.
std::vector<std::string> ExplainNoSession(const LineWatch& watch, int port, const std::string& device);

// The first line fci prints when no session opened on COM<port>: what happened first, the port
// that did not open (`failure`, the serial layer's last reason) or else the driver's `status`.
std::string NoSessionHeadline(int port, tagFCISTATUS status, const platform::OpenFailure& failure, bool verbose);

// A short, printable quotation of instrument bytes: "RE=0\r\n" stays readable, others as \xNN.
std::string Quoted(const std::string& bytes, std::size_t limit = 40);

}  // namespace host
