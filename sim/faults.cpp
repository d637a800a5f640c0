/*
 * Turns fault texts such as NAME=VALUE into the settings of a FaultPlan, and applies two kinds of
 * them. FaultPlan::Add looks the name up in the table, takes the value or the table's fallback,
 * checks it and sets the matching field; a text it refuses leaves the plan unchanged and a reason
 * in error. The faults that damage one answer are parsed into AnswerFault entries, whose Spoil
 * later edits the answer in place. Answers tells whether a command gets a reply at all.
 */
#include "sim/faults.h"

#include <charconv>

namespace sim {
namespace {

// A row with a parameter but an empty fallback must be given a value. A new row needs its own
// branch in FaultPlan::Add as well, since a name without one is parsed there as an answer fault.
constexpr FaultSpec kFaultTable[] = {
    {"silent", "", "", "answers nothing at all, as an instrument that is switched off"},
    {"no-answer", "CMD", "",
     "carries out every command that begins with CMD (RI?, SN?, MU=, KM=R ...) but sends no reply to it"},
    {"garbage", "N", "3", "puts N bytes of line noise (0x80 to 0xFE) before every reply line"},
    {"slow", "MS", "1500", "answers every command MS milliseconds later than usual"},
    {"nul-in-transfer", "", "", "sends every space of a file transfer or listing as a NUL byte"},
    {"cut-listing", "", "", "ends the ML? listing after the last file, without its empty line"},
    {"chatter", "MS", "100",
     "never falls silent after a listing or file: keeps sending one more byte every MS milliseconds"},
    {"unplug-after", "N", "", "the cable is pulled once the instrument has sent N bytes: nothing more in or out"},
    {"line-noise", "N", "", "every Nth byte the host sends reaches the instrument with its top bit flipped"},
    {"memory-full", "", "", "the memory has no room left: MS? reports 100.0 and MD= fails with 400"},
    {"error-stuck", "HEX", "1", "RE? always reports the code HEX, and reading does not clear it"},
    {"wrong-model", "TEXT", "XY100", "RI? reports the model TEXT"},
    {"old-firmware", "TEXT", "V2.02.04", "RI? reports the firmware version TEXT"},
    {"lose-byte", "CMD@AT", "",
     "the first answer to the command CMD loses its byte AT (N from its start, or TEXT+N: the Nth after the first "
     "TEXT)"},
    {"double-byte", "CMD@AT", "", "the first answer to the command CMD has its byte AT twice"},
    {"change-byte", "CMD@AT:HH", "", "the byte AT of the first answer to the command CMD arrives as the byte HH (hex)"},
    {"cut-answer", "CMD@AT", "", "the first answer to the command CMD ends before its byte AT"},
    {"other-serial", "", "",
     "the technician types another serial number than the device's (from --tags): a device mixed up", true},
};

// Accepts digits only, with no sign, space or 0x prefix, and the whole text must be used up: "12"
// passes, "12x" and "-1" fail. A number too large for 64 bits fails too.
bool ReadUnsigned(std::string_view text, int base, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "\t", "\r", "\n" and "\\" in a text given on the command line.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end stands for itself. Before any character other than t, r or n a
    // backslash is dropped and the character kept, which is how a double backslash becomes one.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

// CMD@AT or, with `with_byte`, CMD@AT:HH, where AT is N or TEXT+N.
bool ParseAnswerFault(std::string_view value, bool with_byte, AnswerFault& fault) {
  if (with_byte) {
    // The last colon counts, so CMD and TEXT may contain colons. The length of 3 is the colon and
    // exactly two hex digits, which also keeps the value within one byte: ":0D" passes, ":D" does
    // not.
    const std::size_t colon = value.rfind(':');
    std::uint64_t byte = 0;
    if (colon == std::string_view::npos || value.size() - colon != 3 ||
        !ReadUnsigned(value.substr(colon + 1), 16, byte)) {
      return false;
    }
    fault.to = static_cast<std::uint8_t>(byte);
    value = value.substr(0, colon);
  }
  // The last @ separates the command from the place, so CMD may contain one but TEXT may not. An
  // empty command is refused.
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos || at == 0) return false;
  fault.command = std::string(value.substr(0, at));
  std::string_view where = value.substr(at + 1);
  // The last plus sign counts, so TEXT may contain others. For "ML?@\r\n+2" the command is ML?,
  // after holds a carriage return and a line feed, and at is 2.
  if (const std::size_t plus = where.rfind('+'); plus != std::string_view::npos) {
    fault.after = Unescaped(where.substr(0, plus));
    if (fault.after.empty()) return false;
    where = where.substr(plus + 1);
  }
  std::uint64_t offset = 0;
  if (!ReadUnsigned(where, 10, offset)) return false;
  fault.at = static_cast<std::size_t>(offset);
  return true;
}

}  // namespace

std::span<const FaultSpec> FaultTable() { return kFaultTable; }

const FaultSpec* FindFault(std::string_view text) {
  // Without an equals sign find gives npos, and substr then takes the whole text.
  const std::string_view name = text.substr(0, text.find('='));
  for (const FaultSpec& candidate : kFaultTable) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

bool FaultPlan::Add(std::string_view text, std::string& error) {
  // The first equals sign splits the text, so a value may hold more of them: "no-answer=MU=" gives
  // the value "MU=".
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const FaultSpec* spec = FindFault(text);
  if (spec == nullptr) {
    error = "unknown fault: " + std::string(name);
    return false;
  }
  // The fallback stands in only when there is no equals sign: "garbage" means 3 bytes, while
  // "garbage=" has an empty value and is refused below.
  std::string_view value = equals == std::string_view::npos ? spec->fallback : text.substr(equals + 1);
  if (spec->parameter.empty() && equals != std::string_view::npos) {
    error = "fault " + std::string(name) + " takes no value";
    return false;
  }
  if (!spec->parameter.empty() && value.empty()) {
    error = "fault " + std::string(name) + " needs a value: " + std::string(name) + "=" + std::string(spec->parameter);
    return false;
  }
  std::uint64_t number = 0;
  const auto need_number = [&](int base) {
    // The 32-bit limit lets the branches below narrow the number without losing bits.
    if (ReadUnsigned(value, base, number) && number <= 0xFFFFFFFFu) return true;
    error = "fault " + std::string(name) + ": not a number: " + std::string(value);
    return false;
  };
  if (name == "silent") {
    silent = true;
  } else if (name == "no-answer") {
    no_answer.emplace_back(value);
  } else if (name == "garbage") {
    if (!need_number(10)) return false;
    garbage = number;
  } else if (name == "slow") {
    if (!need_number(10)) return false;
    slow_ms = static_cast<std::uint32_t>(number);
  } else if (name == "nul-in-transfer") {
    nul_in_transfer = true;
  } else if (name == "cut-listing") {
    cut_listing = true;
  } else if (name == "chatter") {
    if (!need_number(10)) return false;
    // Zero is refused because the engine adds this interval to the time of each chatter byte; with
    // none, Collect would never reach a byte that lies in the future.
    if (number == 0) {
      error = "fault chatter: MS must be at least 1";
      return false;
    }
    chatter_ms = static_cast<std::uint32_t>(number);
  } else if (name == "unplug-after") {
    if (!need_number(10)) return false;
    unplug_after = number;
  } else if (name == "line-noise") {
    if (!need_number(10)) return false;
    // Zero is refused because the engine takes a remainder by this number.
    if (number == 0) {
      error = "fault line-noise: N must be at least 1";
      return false;
    }
    line_noise = number;
  } else if (name == "memory-full") {
    memory_full = true;
  } else if (name == "error-stuck") {
    if (!need_number(16)) return false;
    error_stuck = static_cast<std::uint32_t>(number);
  } else if (name == "wrong-model") {
    wrong_model = std::string(value);
  } else if (name == "old-firmware") {
    old_firmware = std::string(value);
  } else if (name == "other-serial") {
    other_serial = true;
  } else {
    // The four answer faults end up here, the names left over from the table. Only change-byte
    // carries a byte value after a colon.
    AnswerFault fault;
    fault.edit = name == "lose-byte"     ? AnswerFault::Edit::Lose
                 : name == "double-byte" ? AnswerFault::Edit::Double
                 : name == "change-byte" ? AnswerFault::Edit::Change
                                         : AnswerFault::Edit::Cut;
    if (!ParseAnswerFault(value, fault.edit == AnswerFault::Edit::Change, fault)) {
      error = "fault " + std::string(name) + ": not of the form " + std::string(name) + "=" +
              std::string(spec->parameter) + ": " + std::string(value);
      return false;
    }
    // Each answer fault is added to the list, as is each no-answer prefix, whereas repeating one
    // of the other faults replaces its earlier value.
    spoiled_answers.push_back(std::move(fault));
  }
  return true;
}

std::optional<std::size_t> AnswerFault::Spoil(std::string& answer) const {
  std::size_t from = 0;
  if (!after.empty()) {
    from = answer.find(after);
    if (from == std::string::npos) return std::nullopt;
    from += after.size();
  }
  // For the answer "A1\rB2\r" with after "\r" and at 1, from is 3 and the position is 4, the
  // character 2; losing it leaves "A1\rB\r".
  const std::size_t position = from + at;
  if (position >= answer.size()) return std::nullopt;
  switch (edit) {
    case Edit::Lose: answer.erase(position, 1); break;
    case Edit::Double: answer.insert(position, 1, answer[position]); break;
    case Edit::Change: answer[position] = static_cast<char>(to); break;
    // The byte at the position goes too, so the returned position is then the new length of the
    // answer.
    case Edit::Cut: answer.resize(position); break;
  }
  return position;
}

bool FaultPlan::Answers(std::string_view command) const {
  for (const std::string& prefix : no_answer) {
    // A prefix match, so "MU=" silences every MU= command, whatever follows. An empty prefix would
    // silence everything, but Add lets none in.
    if (command.starts_with(prefix)) return false;
  }
  return true;
}

}  // namespace sim
