// What the instrument's memory holds: the results counted (before an upload too), and after an
// erase, asked again rather than assumed: the erase command's own answer can be wrong either
// way (a stuck error register reports a failure for a memory that is empty).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Every file of the memory, listed again through the driver (the listing is read as it comes
// back on the line, where the host sees the driver's line); empty, with the reason on standard
// error where it cannot be seen, when it did not come whole.
std::optional<std::vector<std::string>> ListMemoryAgain(InstrumentClient& client, LONG session);

// What the memory holds before an erase: the results counted and, where the listing was seen
// whole on the line, its procedures and other files.
struct MemoryHoldings {
  std::optional<std::int32_t> results;     // empty: could not be counted
  std::optional<std::size_t> procedures;   // empty: the listing was not seen whole
  std::optional<std::size_t> other_files;  // files that are neither (an as-left result counts with its as-found)
  bool used = true;                        // the instrument reports some of its memory in use (or could not say)
};

// Counts the results (which lists the memory) and asks how much of it is in use.
MemoryHoldings CheckHoldings(InstrumentClient& client, LONG session);
// The holdings from the names of a whole listing.
MemoryHoldings HoldingsOf(const std::vector<std::string>& files);
// Known to hold nothing at all.
bool IsEmpty(const MemoryHoldings& holdings);
// "3 results and 3 procedures (and 3 other files)", "2 results (what else it holds could not
// be listed)".
std::string HoldingsText(const MemoryHoldings& holdings);

// Counts the results and asks how much of the memory is in use.
MemoryCheck CheckErasedMemory(InstrumentClient& client, LONG session);

// Erases the memory and reports what it holds afterwards, on standard output (erased) or
// standard error (not erased, unknown); true only when it is known to be empty.
bool EraseAndReport(InstrumentClient& client, LONG session);

}  // namespace host
