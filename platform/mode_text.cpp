// The mode-text parser. Two forms are read, as a port's configuration tool writes them:
//   positional  "9600,N,8,1" with an optional fifth field "x" (XON/XOFF) or "p" (hardware
//               handshake), trailing fields may be left off;
//   keyed       "baud=9600 parity=N data=8 stop=1 to=on xon=off odsr=off octs=off dtr=on
//               rts=hs idsr=off", any subset, in any order.
// Either form may start with a "COMn:" prefix. Parsing works on a copy, so a text that is
// refused anywhere leaves the caller's settings as they were. Numbers are read by hand:
// no locale is involved.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_device.h"

namespace platform {
namespace {

// Folds A to Z only; other bytes, including those above 127, pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Decimal digits only, no sign, no overflow past 32 bits.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range check
  // can wait until the end. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Baud rates, with the two-digit abbreviations the positional form has always allowed
// ("96" for 9600). Rates beyond what any serial line runs are refused.
std::optional<std::uint32_t> ParseBaud(std::string_view text) {
  const std::optional<std::uint32_t> value = ParseUnsigned(text);
  if (!value || *value == 0) return std::nullopt;
  // Matched before the range check: 60 and 96 would otherwise pass as literal rates, and the other
  // short forms would be refused as below 50. The keyed form comes through here too, so "baud=96"
  // also gives 9600.
  switch (*value) {
    case 11: return 110;
    case 15: return 150;
    case 30: return 300;
    case 60: return 600;
    case 12: return 1200;
    case 24: return 2400;
    case 48: return 4800;
    case 96: return 9600;
    case 19: return 19200;
    default: break;
  }
  if (*value < 50 || *value > 4'000'000) return std::nullopt;
  return value;
}

std::optional<Parity> ParseParity(std::string_view text) {
  // The size test comes first so that text[0] exists. An empty field, as in "9600,,8", is
  // therefore refused, not skipped.
  if (text.size() != 1) return std::nullopt;
  switch (Lower(text[0])) {
    case 'n': return Parity::None;
    case 'o': return Parity::Odd;
    case 'e': return Parity::Even;
    case 'm': return Parity::Mark;
    case 's': return Parity::Space;
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> ParseDataBits(std::string_view text) {
  if (text.size() != 1 || text[0] < '5' || text[0] > '8') return std::nullopt;
  return static_cast<std::uint8_t>(text[0] - '0');
}

// Compared as text, not as a number: "1.50" and "2.0" are refused.
std::optional<StopBits> ParseStopBits(std::string_view text) {
  if (text == "1") return StopBits::One;
  if (text == "1.5") return StopBits::OnePointFive;
  if (text == "2") return StopBits::Two;
  return std::nullopt;
}

std::optional<bool> ParseOnOff(std::string_view text) {
  if (EqualsNoCase(text, "on")) return true;
  if (EqualsNoCase(text, "off")) return false;
  return std::nullopt;
}

std::optional<DtrControl> ParseDtr(std::string_view text) {
  if (EqualsNoCase(text, "on")) return DtrControl::Enable;
  if (EqualsNoCase(text, "off")) return DtrControl::Disable;
  if (EqualsNoCase(text, "hs")) return DtrControl::Handshake;
  return std::nullopt;
}

std::optional<RtsControl> ParseRts(std::string_view text) {
  if (EqualsNoCase(text, "on")) return RtsControl::Enable;
  if (EqualsNoCase(text, "off")) return RtsControl::Disable;
  if (EqualsNoCase(text, "hs")) return RtsControl::Handshake;
  if (EqualsNoCase(text, "tg")) return RtsControl::Toggle;
  return std::nullopt;
}

// Drops a leading "COMn:" (any number of digits, as the device names allow).
std::string_view DropPortPrefix(std::string_view text) {
  if (text.size() < 4 || !EqualsNoCase(text.substr(0, 3), "com")) return text;
  std::size_t i = 3;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // At least one digit and then a colon are needed. "COM:9600" comes back whole and is later
  // refused as a baud rate.
  if (i == 3 || i >= text.size() || text[i] != ':') return text;
  // Trimmed again, so blanks after the colon are allowed, as in "COM1: 9600,N".
  return Trim(text.substr(i + 1));
}

// Returns at least one part, and keeps empty ones: "9600," gives "9600" and "". The parts are
// views into the caller's characters and must not outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Writes each field into `s` as it is read, so a refusal at a later field leaves the earlier ones
// changed; the caller must pass a copy. A field can be left off only together with all that follow
// it, and those settings keep the values `s` came in with.
bool ParsePositional(std::string_view text, LineSettings& s) {
  const std::vector<std::string_view> fields = Split(text, ',');
  // This limit also means that the default case below sees index 4 alone.
  if (fields.size() > 5) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = Trim(fields[i]);
    switch (i) {
      case 0: {
        const auto baud = ParseBaud(field);
        if (!baud) return false;
        s.baud_rate = *baud;
        break;
      }
      case 1: {
        const auto parity = ParseParity(field);
        if (!parity) return false;
        s.parity = *parity;
        break;
      }
      case 2: {
        const auto data = ParseDataBits(field);
        if (!data) return false;
        s.data_bits = *data;
        break;
      }
      case 3: {
        const auto stop = ParseStopBits(field);
        if (!stop) return false;
        s.stop_bits = *stop;
        break;
      }
      default: {
        // Both choices set the same six flow-control fields, so picking one clears what the other
        // would have left on: "x" after hardware handshake turns the CTS and DSR flow off again.
        // Without a fifth field all six stay as they were.
        if (EqualsNoCase(field, "x")) {
          s.outx = s.inx = true;
          s.outx_cts_flow = s.outx_dsr_flow = false;
          s.dtr_control = DtrControl::Enable;
          s.rts_control = RtsControl::Enable;
        } else if (EqualsNoCase(field, "p")) {
          s.outx = s.inx = false;
          s.outx_cts_flow = s.outx_dsr_flow = true;
          s.dtr_control = DtrControl::Handshake;
          s.rts_control = RtsControl::Handshake;
        } else {
          return false;
        }
        break;
      }
    }
  }
  return true;
}

// Cuts one blank-separated pair off the front of `text` per round and applies it to `s` at once,
// so here too a refusal can leave `s` partly changed. A repeated key is applied again and the last
// one wins: "baud=9600 baud=1200" ends at 1200.
bool ParseKeyed(std::string_view text, LineSettings& s) {
  bool any = false;
  while (!(text = Trim(text)).empty()) {
    std::size_t end = 0;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    // Never empty, because Trim left a non-blank character in front; each round therefore shortens
    // the text and the loop ends.
    const std::string_view pair = text.substr(0, end);
    text.remove_prefix(end);

    // Blanks around the sign are not allowed: "baud = 9600" yields the pair "baud", which has no
    // sign and is refused. A second sign stays in the value, where the value parsers refuse it.
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value = pair.substr(eq + 1);

    if (EqualsNoCase(key, "baud")) {
      const auto baud = ParseBaud(value);
      if (!baud) return false;
      s.baud_rate = *baud;
    } else if (EqualsNoCase(key, "parity")) {
      const auto parity = ParseParity(value);
      if (!parity) return false;
      s.parity = *parity;
    } else if (EqualsNoCase(key, "data")) {
      const auto data = ParseDataBits(value);
      if (!data) return false;
      s.data_bits = *data;
    } else if (EqualsNoCase(key, "stop")) {
      const auto stop = ParseStopBits(value);
      if (!stop) return false;
      s.stop_bits = *stop;
    } else if (EqualsNoCase(key, "to")) {
      // Infinite time-out on or off: time-outs are set separately, so it is only checked.
      if (!ParseOnOff(value)) return false;
    } else if (EqualsNoCase(key, "xon")) {
      const auto on = ParseOnOff(value);
      if (!on) return false;
      // One key drives both directions, sending and receiving; they cannot be set apart in this
      // form.
      s.outx = s.inx = *on;
    } else if (EqualsNoCase(key, "odsr")) {
      const auto on = ParseOnOff(value);
      if (!on) return false;
      s.outx_dsr_flow = *on;
    } else if (EqualsNoCase(key, "octs")) {
      const auto on = ParseOnOff(value);
      if (!on) return false;
      s.outx_cts_flow = *on;
    } else if (EqualsNoCase(key, "idsr")) {
      const auto on = ParseOnOff(value);
      if (!on) return false;
      s.dsr_sensitivity = *on;
    } else if (EqualsNoCase(key, "dtr")) {
      const auto dtr = ParseDtr(value);
      if (!dtr) return false;
      s.dtr_control = *dtr;
    } else if (EqualsNoCase(key, "rts")) {
      const auto rts = ParseRts(value);
      if (!rts) return false;
      s.rts_control = *rts;
    } else {
      return false;
    }
    any = true;
  }
  return any;
}

}  // namespace

// Settles on one form for the whole text and stores the result only when all of it was accepted.
bool ParseModeText(const char* text, LineSettings& settings) {
  // Must come before the text is turned into a string_view, which would measure its length through
  // the null pointer.
  if (text == nullptr) return false;
  std::string_view body = DropPortPrefix(Trim(text));
  if (body.empty()) return false;

  // Starting from the caller's settings, not from defaults, is what lets a short text such as
  // "9600" change the baud rate alone.
  LineSettings parsed = settings;
  // A single '=' anywhere selects the keyed form, so the two cannot be mixed: "9600,N,data=8" is
  // read as one pair with the unknown key "9600,N,data" and refused.
  const bool ok = body.find('=') != std::string_view::npos ? ParseKeyed(body, parsed) : ParsePositional(body, parsed);
  if (!ok) return false;
  settings = parsed;
  return true;
}

}  // namespace platform
