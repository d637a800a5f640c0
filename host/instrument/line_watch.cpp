/*
 * Keeps the first bytes an instrument sent and works out from them what it is, which files it
 * listed and why no session came about. Received fills the buffer, and the questions about
 * identity and listings split it into lines anew through ReceivedLines, so their answers cover
 * everything since the last Clear. ExplainNoSession combines these answers into advice for the
 * user, while NoSessionHeadline works from the port's failure or the driver's status alone. The
 * total count goes on past the kept bytes, which is how ListedFiles knows that something is
 * absent.
 */
#include "host/instrument/line_watch.h"

#include <algorithm>
#include <cstdio>

#include "calibrators/models.h"
#include "host/instrument/status_text.h"
#include "host/results/status_names.h"

namespace host {
namespace {

// fci reaches the driver only through its interfaces, which do not say why an instrument was
// refused, so fci tells the user from what the instrument reported, by the driver's own table
// of the models it takes and the oldest firmware it works with.
using calibrators::kMinimumFirmware;

// Enough for the opening exchange and a listing; a diagnosis needs no more.
constexpr std::size_t kKeptBytes = 16384;

// Accepts lines such as "RE=0": two capital letters, an equals sign and nothing but printable
// ASCII. A byte of 0x80 or more fails whether char is signed (it is negative) or unsigned (it is
// above 0x7E).
bool IsReplyLine(const std::string& line) {
  if (line.size() < 3 || line[2] != '=') return false;
  for (char c : line) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return line[0] >= 'A' && line[0] <= 'Z' && line[1] >= 'A' && line[1] <= 'Z';
}

}  // namespace

// Sent bytes are not kept, because the diagnosis rests on what came back.
void LineWatch::Sent(const std::uint8_t*, std::uint32_t) {}

void LineWatch::Received(const std::uint8_t* bytes, std::uint32_t count) {
  received_total_ += count;
  // With 16380 bytes kept and 10 arriving, room is 4: four are appended, the rest are dropped, and
  // the total still grows by 10. The inner min keeps the subtraction from wrapping below zero.
  const std::size_t room = kKeptBytes - std::min(kKeptBytes, received_.size());
  received_.append(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(room, count));
}

void LineWatch::Clear() {
  received_.clear();
  received_total_ = 0;
}

std::vector<std::string> LineWatch::ReceivedLines() const {
  std::vector<std::string> lines;
  std::string line;
  for (char c : received_) {
    if (c == '\n') {
      // One carriage return directly before the line feed is dropped; others stay in the line.
      // "RE=0\r\n\r\n" gives "RE=0" and an empty line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Unfinished bytes at the end become a line only when there are some, so an empty line in the
  // result was ended by a line feed. ListedFiles relies on this.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::optional<ReportedIdentity> LineWatch::Identity() const {
  std::optional<ReportedIdentity> identity;
  std::vector<std::string> lines = ReceivedLines();
  // A reply cut before its line feed (a pulled cable, a read that gave up) is not a whole
  // identity: its firmware could be a shortened one.
  if (!received_.empty() && received_.back() != '\n' && !lines.empty()) lines.pop_back();
  for (const std::string& line : lines) {
    // Searched for anywhere in the line, so stray bytes ahead of the reply do not hide it.
    const std::size_t at = line.find("RI=");
    if (at == std::string::npos) continue;
    const std::size_t comma = line.find(',', at);
    if (comma == std::string::npos) continue;
    // For "RI=HVC740,V3" this gives "HVC740" and "V3". Each further match overwrites the last, so
    // the newest reply wins.
    identity = ReportedIdentity{line.substr(at + 3, comma - at - 3), line.substr(comma + 1)};
  }
  return identity;
}

bool LineWatch::Listed(const std::string& name) const {
  if (name.empty()) return false;
  for (const std::string& line : ReceivedLines()) {
    // The TAB has to follow directly, so asking for "PUMP" does not match the entry of "PUMP.1".
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '\t') return true;
  }
  return false;
}

std::vector<std::string> LineWatch::ListedResults() const {
  std::vector<std::string> names;
  for (const std::string& line : ReceivedLines()) {
    const std::size_t tab = line.find('\t');
    // A TAB before position 3 leaves no room for a name ahead of ".1", and the check also keeps
    // tab - 2 from wrapping. In "PUMP.1" the TAB is at 6, the ending is found at 4 and "PUMP" is
    // kept.
    if (tab == std::string::npos || tab < 3 || line.compare(tab - 2, 2, ".1") != 0) continue;
    names.push_back(line.substr(0, tab - 2));
  }
  return names;
}

// An empty vector and nullopt mean different things: "ML=0" followed by an empty line is a whole
// listing of no files, while nullopt means the listing cannot be relied on to be complete.
std::optional<std::vector<std::string>> LineWatch::ListedFiles() const {
  // Bytes beyond what the watch keeps may have held more entries.
  if (received_total_ > received_.size()) return std::nullopt;
  const std::vector<std::string> lines = ReceivedLines();
  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Later headers replace earlier ones, so when the memory was listed twice only the second
    // listing is read.
    if (lines[i].rfind("ML=", 0) == 0) header = i;
  }
  if (header == lines.size()) return std::nullopt;
  // The count, up to a checksum the framing may add.
  const std::string count_text = lines[header].substr(3, lines[header].find(':') - 3);
  // Digits only, and at most six of them, so the conversion below can neither throw nor overflow.
  // "ML=12:7F" gives "12"; without a colon the rest of the line is taken.
  if (count_text.empty() || count_text.size() > 6 || count_text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const std::size_t count = std::stoul(count_text);
  std::vector<std::string> names;
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      // The empty line that ends the listing (an empty line is always one its line feed ended).
      if (names.size() != count) return std::nullopt;
      return names;
    }
    const std::size_t tab = line.find('\t');
    // An entry needs a name and at least three TABs. A single damaged line makes the whole listing
    // unusable instead of being skipped, since skipping it would hide a file.
    if (tab == 0 || tab == std::string::npos || std::count(line.begin(), line.end(), '\t') < 3) return std::nullopt;
    names.push_back(line.substr(0, tab));
  }
  // The lines ran out before the closing empty line, so the listing was cut short.
  return std::nullopt;
}

bool IsModelTaken(const std::string& model) {
  for (const calibrators::TakenModel& taken : calibrators::kTakenModels) {
    // A part of the reported name is enough: where the table has "HVC740", a reported "HVC740B" is
    // taken too.
    if (model.find(taken.model_part) != std::string::npos) return true;
  }
  return false;
}

// Strictly less, so an instrument with exactly the minimum revision is accepted.
bool IsFirmwareTooOld(const std::string& firmware) { return calibrators::ReadRevision(firmware) < kMinimumFirmware; }

std::string MinimumFirmware() {
  char text[48];
  // The second and third numbers are padded to two digits: 2, 2 and 5 print as "V2.02.05".
  std::snprintf(text, sizeof text, "V%lld.%02lld.%02lld", static_cast<long long>(kMinimumFirmware[0]),
                static_cast<long long>(kMinimumFirmware[1]), static_cast<long long>(kMinimumFirmware[2]));
  return text;
}

std::string TakenModels() {
  std::string names;
  for (const calibrators::TakenModel& taken : calibrators::kTakenModels) {
    // Models not marked as named are left out of the text, though IsModelTaken still accepts them.
    if (!taken.named) continue;
    if (!names.empty()) names += ", ";
    names += taken.model_part;
  }
  return names;
}

std::string NoSessionHeadline(int port, tagFCISTATUS status, const platform::OpenFailure& failure, bool verbose) {
  const std::string& device = failure.device_path;
  std::string what;
  switch (failure.error) {
    case platform::OpenError::None:
      // The port did open, so the driver's status is the only reason there is. In the other cases
      // the port's failure is the reason, and the status name is added only when verbose.
      return "no session on COM" + std::to_string(port) + ": " + StatusText(status, verbose);
    case platform::OpenError::NoSuchDevice: what = "the serial device " + device + " is not there"; break;
    case platform::OpenError::Busy: what = "the serial device " + device + " is held by another program"; break;
    case platform::OpenError::PermissionDenied: what = "no permission to open the serial device " + device; break;
    case platform::OpenError::NotASerialDevice: what = device + " is not a serial device"; break;
    case platform::OpenError::Other: what = "the serial device " + device + " did not open"; break;
  }
  return "no session on COM" + std::to_string(port) + ": " + what +
         (verbose ? std::string(" (") + StatusName(status) + ")" : std::string());
}

std::string Quoted(const std::string& bytes, std::size_t limit) {
  std::string text = "\"";
  // The limit counts instrument bytes, not printed characters, so 40 bytes of noise become 160
  // characters.
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Unsigned, so that 0xFF prints as \xFF and is not sign-extended to more digits.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      text += "\\r";
    } else if (b == '\n') {
      text += "\\n";
    } else if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      text += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
  }
  // The dots show that bytes were left out; they stand inside the closing quote.
  if (bytes.size() > limit) text += "...";
  return text + "\"";
}

// Goes from the plainest cause to the vaguest and returns at the first that fits: silence, a model
// not taken, old firmware, unreadable bytes, and last an answer that was readable but did not lead
// to a session.
std::vector<std::string> ExplainNoSession(const LineWatch& watch, int port, const std::string& device) {
  const std::string com = "COM" + std::to_string(port);
  // Where the system maps the port names itself (Windows), the port is its own device.
  const bool mapped_by_system = device == com;
  const std::string where = mapped_by_system ? com + " opened" : com + " leads to " + device + ", which opened";
  const std::string check_port =
      mapped_by_system ? "check in the Device Manager that " + com + " is the calibrator's port (--port 1 to 9)"
                       : "check that " + com +
                             " is the calibrator's port ('fci ports', 'fci doctor'; "
                             "map it with 'fci ports set " +
                             std::to_string(port) + " DEVICE' or FCI_" + com + ")";
  std::vector<std::string> lines;
  if (watch.received_bytes() == 0) {
    lines.push_back(where + ", but nothing at all came back from an instrument.");
    lines.push_back(
        "Check that the calibrator is switched on and its battery charged, that the cable is plugged in "
        "at both ends, and " +
        check_port + ".");
    return lines;
  }
  if (const auto identity = watch.Identity()) {
    // The model is judged before the firmware, so a firmware update is advised only for a model
    // the driver takes. An identity that passes both checks falls through to the cases below.
    if (!IsModelTaken(identity->model)) {
      lines.push_back(where + "; the instrument there reports the model \"" + identity->model +
                      "\", which this driver does not take (it takes " + TakenModels() + ").");
      lines.push_back("Connect one of those, or " + check_port + ".");
      return lines;
    }
    if (IsFirmwareTooOld(identity->firmware)) {
      lines.push_back(where + "; the " + identity->model + " there has firmware " + identity->firmware +
                      ", older than " + MinimumFirmware() + ", the oldest this driver works with.");
      lines.push_back("Have the calibrator's firmware updated.");
      return lines;
    }
  }
  const std::vector<std::string> received = watch.ReceivedLines();
  std::size_t readable = 0;
  std::string first_readable;
  for (const std::string& line : received) {
    if (!IsReplyLine(line)) continue;
    // Counts the readable lines and keeps the first one for the quotation.
    if (readable++ == 0) first_readable = line;
  }
  // One readable line is enough to rule out wrong line settings as the explanation given, even
  // when noise surrounds it.
  if (readable == 0) {
    lines.push_back(where + ", but what came back is unreadable (" + std::to_string(watch.received_bytes()) +
                    " bytes, starting " + Quoted(watch.received()) + ").");
    lines.push_back(
        "Line noise, another device on this port, or an instrument not set to 9600 baud, 8 data bits, "
        "no parity: check the cable (and any adapter) and the calibrator's serial settings, and " +
        check_port + ".");
    return lines;
  }
  lines.push_back(where + "; the instrument answered (first " + Quoted(first_readable) +
                  "), but its identity did not come back whole and in step with the questions.");
  lines.push_back(
      "An instrument that answers late, or a noisy line: try again, check the cable, and raise "
      "RetryTimeoutMs in the driver's settings if the calibrator is slow.");
  return lines;
}

}  // namespace host
