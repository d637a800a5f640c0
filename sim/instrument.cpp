/*
 * Takes one complete command line at a time and turns it into a timed reply or into silence.
 * Handle checks the address and the checksum, Dispatch finds the command in a table and calls the
 * method for it, and the reply then passes through the configured faults on its way out. Error
 * register, remote mode and checksum mode persist between commands, so what a line gets back
 * depends on the lines before it. Files live in a MemoryStore, which may be shared with the
 * caller.
 */
#include "sim/instrument.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "sim/checksum.h"
#include "sim/procedure.h"

namespace sim {
namespace {

constexpr std::string_view kOwnAddress = "01";        // of the addressed form "*AAPP"
constexpr std::string_view kBroadcastAddress = "99";  // every instrument on the line

enum class Op {
  ReadRegister,
  Identity,
  Serial,
  MemoryUsed,
  Battery,
  Listing,
  Upload,
  Store,
  Erase,
  Mode,
  Framing,
  AutoSend
};

// The command set. A key ending in '=' takes a value; one ending in '?' stands alone.
// The delay is how long the instrument takes before its reply begins.
struct CommandSpec {
  std::string_view key;
  bool needs_remote;  // memory commands are refused while the keypad has the instrument
  std::uint32_t delay_ms;
  Op op;
};
// Dispatch keeps the last key that matches. The keys are distinct and equally long, so at most one
// can match and the order is free; a longer key that begins with an existing one would make it
// matter.
constexpr CommandSpec kCommands[] = {
    {"RE?", false, 10, Op::ReadRegister}, {"RI?", false, 10, Op::Identity}, {"SN?", false, 10, Op::Serial},
    {"MS?", false, 30, Op::MemoryUsed},   {"RB?", false, 10, Op::Battery},  {"ML?", true, 50, Op::Listing},
    {"MU=", true, 50, Op::Upload},        {"MD=", true, 400, Op::Store},    {"MW=", true, 800, Op::Erase},
    {"KM=", false, 10, Op::Mode},         {"FC=", false, 10, Op::Framing},  {"FA=", false, 10, Op::AutoSend},
};

// Upper case without leading zeros: 0x0400 gives "400" and 0 gives "0".
std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(code));
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The checksum field as "%02d" writes it: "07", "40", "-5", "-45".
bool LooksLikeChecksum(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  // Tests the shape only, and a little loosely: "5" passes too, but must then equal the text from
  // Checksum in Handle.
  if (text.empty() || text.size() > 2) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

std::string_view KindColumn(std::string_view name) {
  if (name.find('.') == std::string_view::npos) return "PROC";
  if (name.ends_with(".1")) return "ASFOUND";
  if (name.ends_with(".2")) return "ASLEFT";
  return "DATA";
}

}  // namespace

// Members are initialized in the order the class declares them, so config_ must stay ahead of
// remote_ and answer_spoiled_. Both read config_ because the parameter has been moved from by
// then.
Instrument::Instrument(InstrumentConfig config, std::shared_ptr<MemoryStore> store)
    : config_(std::move(config)),
      store_(store ? std::move(store) : std::make_shared<InMemoryStore>()),
      start_ms_(platform::now_ms()),
      remote_(config_.remote),
      answer_spoiled_(config_.faults.spoiled_answers.size(), false) {}

// The configured power-on time plus the milliseconds since construction: a minute after the start,
// the clock stands 60000 ms past clock_unix_ms.
Stamp Instrument::Now() const {
  const auto elapsed = static_cast<std::int64_t>(platform::now_ms() - start_ms_);
  return StampFromUnixMs(config_.clock_unix_ms + elapsed);
}

std::string Instrument::Frame(std::string_view text) const {
  std::string line(text);
  if (checksum_mode_) {
    // The colon is appended first because the checksum covers it: "RE=0" is summed as "RE=0:".
    // Handle checks incoming lines by the same rule.
    line += ':';
    line += Checksum(line);
  }
  line += "\r\n";
  return line;
}

// The reply names this command's code alone, while the register gathers codes until RE? clears it.
// With 0x0001 already set, kBadArgument answers "RE=2" and a following RE? answers "RE=3".
Reply Instrument::Ack(std::uint32_t code, std::uint32_t delay_ms) {
  register_ |= code;
  return Reply{delay_ms, Frame("RE=" + Hex(code)), {}};
}

std::optional<Reply> Instrument::Handle(std::string_view line, bool overrun) {
  constexpr std::uint32_t kQuick = 10;
  // A cut line is refused before it is parsed, so a truncated procedure cannot be stored.
  if (overrun) return Ack(errors::kOverrun, kQuick);
  std::size_t prefix = 0;
  if (line.starts_with('#')) {
    prefix = 1;
  } else if (line.starts_with('*')) {
    // Addressed form: '*', the unit address, the sub-address 00, then a command.
    if (line.size() < 5 || !IsDigit(line[1]) || !IsDigit(line[2]) || !IsDigit(line[3]) || !IsDigit(line[4])) {
      return Ack(errors::kBadArgument, kQuick);
    }
    const std::string_view address = line.substr(1, 2);
    // This precedes the sub-address check, so a line for another unit leaves our register
    // untouched even when the rest of it is malformed.
    if (address != kOwnAddress && address != kBroadcastAddress) return std::nullopt;  // not for us
    if (line.substr(3, 2) != "00") return Ack(errors::kBadArgument, kQuick);
    prefix = 5;
  } else {
    return Ack(errors::kBadArgument, kQuick);
  }
  std::string_view body = line.substr(prefix);

  // In checksum mode every command carries ":NN". FC= is taken in either framing, so that
  // a host can switch while its own framing already differs from ours.
  const bool switching = body.starts_with("FC=");
  if (checksum_mode_ || switching) {
    // The last colon is the one that counts, so colons inside a procedure's text are not taken for
    // the checksum separator.
    const std::size_t colon = body.rfind(':');
    const bool framed = colon != std::string_view::npos && LooksLikeChecksum(body.substr(colon + 1));
    if (framed) {
      // The sum runs from the very first character, prefix included, through the colon: for
      // "#RE?:NN" it covers the five characters "#RE?:".
      if (Checksum(line.substr(0, prefix + colon + 1)) != body.substr(colon + 1)) {
        return Ack(errors::kChecksum, kQuick);
      }
      body = body.substr(0, colon);
    } else if (!switching) {
      return Ack(errors::kChecksum, kQuick);
    }
  }

  // The command is carried out before the faults decide on silence, so an unanswered store or
  // erase has still changed the memory.
  std::optional<Reply> reply = Dispatch(body);
  if (!config_.faults.Answers(body)) return std::nullopt;
  if (reply) {
    reply->delay_ms += config_.faults.slow_ms;
    SpoilOnTheWay(body, *reply);
  }
  return reply;
}

void Instrument::SpoilOnTheWay(std::string_view command, Reply& reply) {
  const std::vector<AnswerFault>& faults = config_.faults.spoiled_answers;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    // Faults are matched against the whole command without prefix and checksum. Several faults for
    // one command all act on the same reply, each on what the one before left.
    if (answer_spoiled_[i] || faults[i].command != command) continue;
    answer_spoiled_[i] = true;
    // The answer as it goes out: its line and what follows it, spoiled as one.
    std::string answer = reply.line + reply.transfer;
    const std::size_t before = answer.size();
    const std::optional<std::size_t> position = faults[i].Spoil(answer);
    if (!position) continue;
    // Finds where the line now ends in the spoiled answer. For a 6-byte line, a cut to 4 bytes
    // leaves a line of 4 and no transfer; one byte lost inside the line gives 6 + 5 - 6 = 5. A
    // change beyond the line leaves its length alone.
    std::size_t line = reply.line.size();
    if (faults[i].edit == AnswerFault::Edit::Cut) {
      line = std::min(line, answer.size());
    } else if (*position < line) {
      line = line + answer.size() - before;  // one byte fewer or more, inside the line
    }
    reply.line = answer.substr(0, line);
    reply.transfer = answer.substr(line);
  }
}

// Refusals for an unknown command or a bad argument return at once with their own delay of 10 ms.
// Replies that reach the end get the table's delay added, which is why the methods below return 0.
std::optional<Reply> Instrument::Dispatch(std::string_view body) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& candidate : kCommands) {
    if (body.starts_with(candidate.key)) spec = &candidate;
  }
  if (spec == nullptr) return Ack(errors::kUnknownCommand, 10);
  const std::string_view argument = body.substr(spec->key.size());
  const bool takes_argument = spec->key.back() == '=';
  if (!takes_argument && !argument.empty()) return Ack(errors::kBadArgument, 10);
  if (spec->needs_remote && !remote_) {
    // An upload has no reply line, so its refusal takes the place of the file's bytes: it starts
    // with '!' and carries no checksum in either mode.
    if (spec->op == Op::Upload) {
      register_ |= errors::kLocalMode;
      return Reply{spec->delay_ms, {}, "!RE=" + Hex(errors::kLocalMode) + "\r\n"};
    }
    return Ack(errors::kLocalMode, spec->delay_ms);
  }

  Reply reply;
  switch (spec->op) {
    case Op::ReadRegister: reply = ErrorRegister(); break;
    case Op::Identity: reply = Identity(); break;
    case Op::Serial: reply.line = Frame("SN=" + config_.serial); break;
    case Op::MemoryUsed: reply = MemoryUsed(); break;
    case Op::Battery: reply.line = Frame("RB=" + config_.battery); break;
    case Op::Listing: reply = Listing(); break;
    case Op::Upload: reply = Upload(argument); break;
    case Op::Store: reply = Store(argument); break;
    case Op::Erase:
      if (argument != "A") return Ack(errors::kBadArgument, 10);
      reply = Erase();
      break;
    case Op::Mode:
      if (argument != "L" && argument != "R") return Ack(errors::kBadArgument, 10);
      remote_ = argument == "R";
      reply = Ack(0, 0);
      break;
    case Op::Framing:
      if (argument != "0" && argument != "1") return Ack(errors::kBadArgument, 10);
      checksum_mode_ = argument == "1";  // the acknowledgement is framed in the new mode
      reply = Ack(0, 0);
      break;
    case Op::AutoSend:
      if (argument != "0" && argument != "1") return Ack(errors::kBadArgument, 10);
      auto_send_ = argument == "1";
      reply = Ack(0, 0);
      break;
  }
  reply.delay_ms += spec->delay_ms;
  return reply;
}

Reply Instrument::ErrorRegister() {
  // The stuck code hides the real register, which is neither reported nor cleared.
  if (config_.faults.error_stuck) return Reply{0, Frame("RE=" + Hex(*config_.faults.error_stuck)), {}};
  const std::uint32_t code = register_;
  register_ = 0;
  return Reply{0, Frame("RE=" + Hex(code)), {}};
}

Reply Instrument::Identity() {
  const std::string& model = config_.faults.wrong_model ? *config_.faults.wrong_model : config_.model;
  const std::string& firmware = config_.faults.old_firmware ? *config_.faults.old_firmware : config_.firmware;
  return Reply{0, Frame("RI=" + model + "," + firmware), {}};
}

Reply Instrument::MemoryUsed() {
  std::size_t used = 0;
  for (const FileEntry& entry : store_->List()) used += entry.size;
  // Tenths of a percent, rounded up, so a memory that holds anything never reads 0.0.
  std::size_t tenths = 1000;
  if (!config_.faults.memory_full && config_.capacity > 0) {
    // Adding capacity - 1 makes the integer division round up: 1 byte of 131072 gives 132071 /
    // 131072 = 1, shown as "0.1", while an empty store gives "0.0". A capacity of zero skips this
    // and reads "100.0".
    tenths = (used * 1000 + config_.capacity - 1) / config_.capacity;
    if (tenths > 1000) tenths = 1000;
  }
  return Reply{0, Frame("MS=" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)), {}};
}

Reply Instrument::Listing() {
  const auto entries = store_->List();
  Reply reply;
  // Only this count line is framed; the entries follow as plain tab-separated lines, closed by an
  // empty line unless the fault leaves it out.
  reply.line = Frame("ML=" + std::to_string(entries.size()));
  for (const FileEntry& entry : entries) {
    reply.transfer += entry.name + "\t" + std::to_string(entry.size) + "\t" + std::string(KindColumn(entry.name)) +
                      "\t" + DateText(entry.stamp) + " " + TimeText(entry.stamp) + "\r\n";
  }
  if (!config_.faults.cut_listing) reply.transfer += "\r\n";
  return reply;
}

Reply Instrument::Upload(std::string_view name) {
  std::optional<std::string> bytes;
  // The name is checked before the store sees it, so an unusable name is answered like a missing
  // file.
  if (IsStorableName(name)) bytes = store_->Read(std::string(name));
  if (!bytes) {
    register_ |= errors::kNoSuchFile;
    return Reply{0, {}, "!RE=" + Hex(errors::kNoSuchFile) + "\r\n"};
  }
  return Reply{0, {}, std::move(*bytes)};
}

// Works through its refusals in order and writes last, so a refused procedure leaves an older one
// of the same name in place.
Reply Instrument::Store(std::string_view text) {
  const ParsedProcedure parsed = ParseProcedure(text);
  if (parsed.fault == ProcedureFault::NotAProcedure) return Ack(errors::kBadProcedure, 0);
  if (parsed.fault == ProcedureFault::BadName) return Ack(errors::kBadName, 0);
  const std::string& name = parsed.procedure->name;

  std::size_t used = 0;
  bool replacing = false;
  const auto entries = store_->List();
  for (const FileEntry& entry : entries) {
    if (entry.name == name) {
      replacing = true;  // a procedure sent again replaces the old one
    } else {
      // The file about to be replaced is left out of the sum. With 131000 bytes used, 100 of them
      // by the old version, a new text of up to 172 bytes still fits in 131072.
      used += entry.size;
    }
  }
  if (!replacing && entries.size() >= config_.max_files) return Ack(errors::kNoFileSlot, 0);
  if (config_.faults.memory_full || used + text.size() > config_.capacity) return Ack(errors::kMemoryFull, 0);
  // A failed write is reported as full memory, the same code as for too little room.
  if (!store_->Write(name, std::string(text), Now())) return Ack(errors::kMemoryFull, 0);
  return Ack(0, 0);
}

Reply Instrument::Erase() {
  // Result files go along with the procedures. Earlier error bits stay set, as acknowledging with
  // 0 clears nothing.
  store_->EraseAll();
  return Ack(0, 0);
}

}  // namespace sim
