// Realistic data for the benchmarks, made by the system's own code: the procedure text the
// driver writes for a pressure transmitter tag, the result files a simulated technician
// records when running it, and an instrument memory holding both.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/tag_translator.h"
#include "fci/fci.h"
#include "platform/clock.h"
#include "platform/task_memory.h"
#include "sim/field_run.h"
#include "sim/memory_store.h"
#include "sim/procedure.h"
#include "sim/result_file.h"
#include "tests/support/pressure_tag.h"
#include "tests/support/simulated_line.h"

namespace benchdata {

// The pressure transmitter tag of the tests (0 to 100 psi gauge in, 4 to 20 mA out, linear)
// with `points` test points spread evenly over the span.
inline TagFixture PressureTransmitterTag(int points = 5) {
  TagFixture tag;
  tag.EvenPoints(points);
  return tag;
}

// Puts a simulated instrument in session (remote mode) with `memory` behind COM1 and opens the
// module's port to it. False, with nothing left attached, when the port does not open.
inline bool OpenSimulatedLine(std::shared_ptr<sim::MemoryStore> memory) {
  testsupport::PlugIn(std::make_shared<sim::Engine>(testsupport::InSession(), std::move(memory)));
  testsupport::UseDefaultRetries();
  if (testsupport::OpenPort()) return true;
  testsupport::Unplug();
  return false;
}

// A translator that knows the instrument it writes for.
inline void Identify(CTagTranslator& translator) { translator.SetInstrumentIdentity("74012345", "Varek", "HVC740"); }

// The procedure text the driver downloads for the tag. Throws when the tag is refused, so a
// benchmark never measures an error path by mistake.
inline std::string ProcedureText(const std::u16string& tag_name, int points) {
  // The writer pulses the cursor: on virtual time, then back to whichever clock was in use.
  platform::Clock& previous = platform::current_clock();
  platform::VirtualClock virtual_time;
  platform::install_clock(&virtual_time);
  struct Restore {
    platform::Clock& clock;
    ~Restore() { platform::install_clock(&clock); }
  } restore{previous};
  TagFixture tag = PressureTransmitterTag(points);
  tag.tag = tag_name;
  CTagTranslator translator(nullptr);
  Identify(translator);
  std::vector<char> buffer(50000);
  LPWSTR location = nullptr;
  const tagFCISTATUS status = translator.BuildProcedureText(
      buffer.data(), static_cast<int>(buffer.size()), tag.tag.c_str(), tag.serial.c_str(), &tag.comm, &tag.in, &tag.out,
      &tag.relation, &tag.test, tag.setup.c_str(), nullptr, &location);
  CoTaskMemFree(location);
  if (status != FCI_OK) throw std::runtime_error("the benchmark tag was refused");
  return buffer.data();
}

// The as-found result file a technician records when running `procedure_text`.
inline std::string AsFoundFile(const std::string& procedure_text) {
  const sim::ParsedProcedure parsed = sim::ParseProcedure(procedure_text);
  if (!parsed.procedure) throw std::runtime_error("the benchmark procedure does not parse: " + parsed.reason);
  const sim::FieldTest test =
      sim::PlayFieldTest(*parsed.procedure, 1, sim::Stamp{2024, 3, 15, 9, 30}, "HVC740 74012345");
  return sim::FormatResultFile(test.as_found);
}

inline std::u16string TagName(int index) {
  const std::string narrow = "PT-" + std::to_string(101 + index);
  return std::u16string(narrow.begin(), narrow.end());
}

// An instrument memory with `procedures` procedures PT-101, PT-102, ... of `points` test
// points each, the first `tested` of them run in the field (as-found and as-left files).
inline std::shared_ptr<sim::InMemoryStore> InstrumentMemory(int procedures, int tested, int points) {
  auto store = std::make_shared<sim::InMemoryStore>();
  sim::FieldRunOptions run;
  run.end = sim::Stamp{2024, 3, 15, 9, 30};
  for (int i = 0; i < procedures; ++i) {
    const std::u16string wide = TagName(i);
    const std::string name(wide.begin(), wide.end());
    if (!store->Write(name, ProcedureText(wide, points), run.end)) throw std::runtime_error("cannot store " + name);
    if (i < tested) run.tags.push_back(name);
  }
  if (!run.tags.empty() && !sim::RunField(*store, run).problems.empty()) {
    throw std::runtime_error("the field run failed");
  }
  return store;
}

}  // namespace benchdata
