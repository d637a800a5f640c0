// The module's serial port on COM1, connected to a simulated instrument on virtual time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/loop_device.h"
#include "sim/engine.h"
#include "tests/support/simulated_line.h"

namespace simline {

// What a silent line costs one ReadLine: the 400 ms pause, then the first byte's wait and
// three retries of 1000 ms, each with the device's own time-out.
constexpr std::uint64_t kSilentReadLine = 400 + 260 + 3 * (1000 + 260);

// A memory that lists the given entries and holds no bytes: for listings the instrument's own
// naming rules would not produce.
class ListedStore final : public sim::MemoryStore {
 public:
  explicit ListedStore(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<sim::FileEntry> List() override {
    std::vector<sim::FileEntry> entries;
    for (const std::string& name : names_) entries.push_back({name, 10, {}});
    return entries;
  }
  std::optional<std::string> Read(const std::string&) override { return std::nullopt; }
  bool Write(const std::string&, const std::string&, const sim::Stamp&) override { return false; }
  bool EraseAll() override { return true; }

 private:
  std::vector<std::string> names_;
};

// An instrument that answers exact command lines with fixed replies and nothing else.
class FixedReplies final : public platform::LoopPeer {
 public:
  explicit FixedReplies(std::map<std::string, std::string> replies) : replies_(std::move(replies)) {}
  void Receive(const std::uint8_t* data, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      line_ += static_cast<char>(data[i]);
      if (data[i] != '\r') continue;
      if (auto found = replies_.find(line_); found != replies_.end()) pending_ += found->second;
      line_.clear();
    }
  }
  void Collect(std::vector<std::uint8_t>& out) override {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  std::optional<std::uint64_t> NextArrival() override {
    if (pending_.empty()) return std::nullopt;
    return platform::now_ms();
  }

 private:
  std::map<std::string, std::string> replies_;
  std::string line_;
  std::string pending_;
};

using testsupport::InSession;

class SimLineTest : public ::testing::Test, protected testsupport::SimulatedLine {
 protected:
  void TearDown() override { testsupport::Unplug(); }

  // Opens COM1 on a fresh simulated instrument.
  sim::Engine& Connect(sim::InstrumentConfig config = InSession(), std::shared_ptr<sim::MemoryStore> store = nullptr) {
    engine_ = std::make_shared<sim::Engine>(std::move(config), std::move(store));
    ConnectPeer(engine_);
    return *engine_;
  }
  void ConnectPeer(std::shared_ptr<platform::LoopPeer> peer) {
    testsupport::PlugIn(std::move(peer));
    testsupport::UseDefaultRetries();
    ASSERT_TRUE(testsupport::OpenPort());
  }

  std::shared_ptr<sim::Engine> engine_;
};

}  // namespace simline
