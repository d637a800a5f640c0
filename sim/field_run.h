// Plays the technician in the field: runs a stored procedure against a simulated device
// under test (a linear or square-root transmitter with a small error), once as found and
// once after adjustment as left, and stores the two result files NAME.1 and NAME.2.
// Every choice (the device's error, the technician, the readings) comes from the seed, so
// a run can be repeated exactly. The technician types the serial number on the device's
// nameplate (one from the seed where none is known), or with the fault other-serial another.
#pragma once

#include <cstddef>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/calendar.h"
#include "sim/faults.h"
#include "sim/memory_store.h"
#include "sim/procedure.h"
#include "sim/result_file.h"

namespace sim {

struct FieldTest {
  ResultRecord as_found;
  ResultRecord as_left;
};

struct FieldRunOptions {
  std::uint64_t seed = 1;
  std::vector<std::string> tags;  // procedures to run; empty: every procedure in memory
  // The moment of the field run as the host sees it: the tests were done before it, the last
  // as-left result at this minute at the latest.
  Stamp end;
  FaultPlan faults;  // those of the technician (FaultSpec::field_run)
  // The serial number on each device's nameplate, by its tag (the procedure's name), in the
  // instrument's characters; a device not named here gets a serial from the seed.
  std::map<std::string, std::string> nameplates;
  std::string instrument = "HVC740 74012345";
  // The memory the results must fit in, as the instrument's (InstrumentConfig): the run stops
  // at the first procedure whose two result files would not fit.
  std::size_t capacity = 131072;  // bytes
  std::size_t max_files = 64;
};

struct FieldRunReport {
  std::vector<std::string> ran;       // procedure names
  std::vector<std::string> problems;  // for people: what could not be run, and why
  std::vector<std::string> not_run;   // procedures left for want of memory, in running order
};

// The two tests of one procedure: as found at `start`, then the adjustment, then as left
// kMinutesPerTest later. The technician types `nameplate` as the DUT serial number (with the
// fault other-serial, or when it is empty, a serial from the seed that differs from it).
inline constexpr int kMinutesPerTest = 12;
FieldTest PlayFieldTest(const Procedure& procedure, std::uint64_t seed, const Stamp& start,
                        const std::string& instrument, const FaultPlan& faults = {}, const std::string& nameplate = {});

FieldRunReport RunField(MemoryStore& store, const FieldRunOptions& options);

}  // namespace sim
