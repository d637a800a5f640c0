// A simulated instrument on COM1 whose line records every write the driver makes, on
// virtual time, so a test can see each command as it went out and what the instrument kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/loop_device.h"
#include "sim/engine.h"
#include "sim/memory_store.h"

namespace downloadtest {

// Table cases show their name when a test fails.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The simulator engine behind a wiretap: each Receive is one write call of the driver.
class RecordingLine final : public platform::LoopPeer {
 public:
  explicit RecordingLine(std::shared_ptr<sim::Engine> engine) : engine_(std::move(engine)) {}
  void Receive(const std::uint8_t* data, std::size_t count) override {
    writes_.emplace_back(reinterpret_cast<const char*>(data), count);
    engine_->Receive(data, count);
  }
  void Collect(std::vector<std::uint8_t>& out) override { engine_->Collect(out); }
  std::optional<std::uint64_t> NextArrival() override { return engine_->NextArrival(); }

  // Writes whose bytes begin with `prefix`.
  std::vector<std::string> WritesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& write : writes_) {
      if (write.rfind(prefix, 0) == 0) found.push_back(write);
    }
    return found;
  }
  void Forget() { writes_.clear(); }

 private:
  std::shared_ptr<sim::Engine> engine_;
  std::vector<std::string> writes_;
};

// Builds the instrument and attaches it to COM1; the port is not opened.
struct SimLine {
  explicit SimLine(sim::InstrumentConfig config, platform::LoopOptions options = {}) {
    config.pacing = false;
    store = std::make_shared<sim::InMemoryStore>();
    engine = std::make_shared<sim::Engine>(config, store);
    line = std::make_shared<RecordingLine>(engine);
    platform::AttachLoopPeer("COM1", line, options);
  }
  ~SimLine() { platform::DetachAllLoopPeers(); }

  std::shared_ptr<sim::InMemoryStore> store;
  std::shared_ptr<sim::Engine> engine;
  std::shared_ptr<RecordingLine> line;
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
