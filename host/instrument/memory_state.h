// What the instrument's memory holds: the results counted (before an upload too), and after an
// erase, asked again rather than assumed: the erase command's own answer can be wrong either
// way (a stuck error register reports a failure for a memory that is empty).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fci/fci.h"
#include "host/instrument/instrument_client.h"

namespace host {

enum class MemoryAfterErase { Erased, NotErased, Unknown };

struct MemoryCheck {
  MemoryAfterErase state = MemoryAfterErase::Unknown;
  std::optional<std::int32_t> results;  // results still listed, when they could be counted
  std::string text;                     // for people
};

// The results in the memory, counted; empty when they could not be.
std::optional<std::int32_t> CountResults(InstrumentClient& client, LONG session);

// Counts the results and asks how much of the memory is in use.
MemoryCheck CheckErasedMemory(InstrumentClient& client, LONG session);

// Erases the memory and reports what it holds afterwards, on standard output (erased) or
// standard error (not erased, unknown); true only when it is known to be empty.
bool EraseAndReport(InstrumentClient& client, LONG session);

}  // namespace host
