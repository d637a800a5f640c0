// Faults the simulated instrument can be given, chosen by name (see kFaultTable): each one
// reproduces a way a real instrument or its cable lets the driver down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct FaultSpec {
  std::string_view name;
  std::string_view parameter;  // what follows "=", empty when the fault takes none
  std::string_view fallback;   // the parameter when none is given; empty: it is required
  std::string_view effect;
  bool field_run = false;  // a fault of the technician (hvcsim field-run), not of the instrument
};

// The faults, for --help and for the documentation.
std::span<const FaultSpec> FaultTable();
// The fault a NAME or NAME=VALUE text names; null for none.
const FaultSpec* FindFault(std::string_view text);

// One answer spoiled on its way to the host, as an overrun, a noisy cable or a second program
// reading the line spoils it: a byte lost, doubled or changed, or the rest of the answer gone.
struct AnswerFault {
  enum class Edit { Lose, Double, Change, Cut };
  Edit edit = Edit::Lose;
  std::string command;  // the answer to the first command that is exactly this text (ML?, MU=PT-101.1)
  std::string after;    // the byte is counted from the end of the first occurrence of this text; empty: from the start
  std::size_t at = 0;   // the byte, from 0
  std::uint8_t to = 0;  // Change: what the byte becomes

  // Spoils `answer` (the reply line and what follows it) and gives the byte's position; none,
  // with the answer left as it was, when it has no such byte.
  std::optional<std::size_t> Spoil(std::string& answer) const;
};

// The faults an instrument runs with. Empty by default: a sound instrument.
struct FaultPlan {
  bool silent = false;
  std::vector<std::string> no_answer;       // command texts (prefixes) left unanswered
  std::size_t garbage = 0;                  // noise bytes before every reply line
  std::uint32_t slow_ms = 0;                // added before every reply
  bool nul_in_transfer = false;             // spaces of transfers sent as NUL bytes
  bool cut_listing = false;                 // listing without its closing empty line
  std::optional<std::uint32_t> chatter_ms;  // after a transfer, one more byte every so often, for ever
  std::optional<std::size_t> unplug_after;  // cable pulled after this many bytes sent
  std::optional<std::size_t> line_noise;    // every Nth byte received has its top bit flipped
  bool memory_full = false;
  std::optional<std::uint32_t> error_stuck;  // the register always reads this code
  std::optional<std::string> wrong_model;    // RI? reports this model
  std::optional<std::string> old_firmware;   // RI? reports this firmware version
  std::vector<AnswerFault> spoiled_answers;  // each spoils the first answer to its command
  bool other_serial = false;                 // the technician types another serial than the device's

  // Adds one fault given as NAME or NAME=VALUE. False, with a reason, for an unknown name
  // or a bad value.
  bool Add(std::string_view text, std::string& error);
  bool Answers(std::string_view command) const;
};

}  // namespace sim
