// A simulated instrument on COM1 whose line records every write the driver makes, on
// virtual time, so a test can see each command as it went out and what the instrument kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/loop_device.h"
#include "sim/engine.h"
#include "sim/memory_store.h"
#include "tests/support/case_name.h"
#include "tests/support/simulated_line.h"

namespace downloadtest {

using testsupport::PrintTo;  // table cases print their name

// Builds the instrument and attaches it to COM1; the port is not opened.
struct SimLine {
  explicit SimLine(sim::InstrumentConfig config, platform::LoopOptions options = {}) {
    config.pacing = false;
    store = std::make_shared<sim::InMemoryStore>();
    engine = std::make_shared<sim::Engine>(config, store);
    line = std::make_shared<testsupport::WireTap>(engine);
    testsupport::PlugIn(line, options);
  }
  ~SimLine() { platform::DetachAllLoopPeers(); }

  std::shared_ptr<sim::InMemoryStore> store;
  std::shared_ptr<sim::Engine> engine;
  std::shared_ptr<testsupport::WireTap> line;  // each write call of the driver
};

inline sim::InstrumentConfig WithFault(const std::string& fault) {
  sim::InstrumentConfig config;
  if (!fault.empty()) {
    std::string error;
    EXPECT_TRUE(config.faults.Add(fault, error)) << error;
  }
  return config;
}

}  // namespace downloadtest
