// The module's serial port opened on COM1 to the simulated instrument, on virtual time, with
// every byte the driver writes kept on the way so that a test can see exactly what went out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver_settings.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "sim/engine.h"

namespace linktest {

// Passes everything through to the instrument and keeps what the driver wrote.
class WireTap final : public platform::LoopPeer {
 public:
  explicit WireTap(std::shared_ptr<sim::Engine> engine) : engine_(std::move(engine)) {}

  void Receive(const std::uint8_t* data, std::size_t count) override {
    if (data != nullptr) written_.append(reinterpret_cast<const char*>(data), count);
    engine_->Receive(data, count);
  }
  void Collect(std::vector<std::uint8_t>& out) override { engine_->Collect(out); }
  std::optional<std::uint64_t> NextArrival() override { return engine_->NextArrival(); }

  const std::string& written() const { return written_; }

 private:
  std::shared_ptr<sim::Engine> engine_;
  std::string written_;
};

// A sound instrument that is already in remote mode, as during a session.
inline sim::InstrumentConfig InSession() {
  sim::InstrumentConfig config;
  config.remote = true;
  return config;
}

// The instrument behind the line and the device it is reached through.
struct Line {
  sim::InstrumentConfig config = InSession();
  std::vector<std::string> faults = {};  // as hvcsim takes them: "silent", "slow=1500"
  std::vector<std::pair<std::string, std::string>> files = {};
  bool left_in_checksum_mode = false;  // an earlier host switched the instrument's framing on
  platform::LoopOptions options = {};
  std::uint8_t retries = 3;
};

inline Line Faulty(std::vector<std::string> faults) {
  Line line;
  line.faults = std::move(faults);
  return line;
}

// An instrument an earlier host left in checksum framing.
inline Line LeftInChecksumMode() {
  Line line;
  line.left_in_checksum_mode = true;
  return line;
}

class LineFixture : public ::testing::Test {
 protected:
  void SetUp() override { Connect({}); }
  void TearDown() override {
    TheSerialPort().ClosePort();
    platform::DetachAllLoopPeers();
  }

  // Opens COM1 on a fresh instrument.
  void Connect(const Line& line) {
    sim::InstrumentConfig config = line.config;
    for (const std::string& fault : line.faults) {
      std::string error;
      ASSERT_TRUE(config.faults.Add(fault, error)) << error;
    }
    engine_ = sim::AttachSimulator("COM1", config, line.files);
    if (line.left_in_checksum_mode) {
      ASSERT_TRUE(engine_->instrument().Handle("#FC=1:40", false).has_value());
    }
    tap_ = std::make_shared<WireTap>(engine_);
    Reattach(line.options);
    TheDriverSettings().Retries = 3;
    ASSERT_TRUE(TheSerialPort().OpenPort(1, "9600,N,8,1", line.retries, 1000));
  }

  // Closes the port and puts the same instrument, with whatever it still has to send, behind a
  // device with other options. The test opens the port itself.
  void Reattach(platform::LoopOptions options) {
    TheSerialPort().ClosePort();
    platform::AttachLoopPeer("COM1", tap_, options);
  }

  // Writes a command line through the port.
  void Ask(const std::string& line) {
    std::uint32_t written = 0;
    ASSERT_EQ(TheSerialPort().Write(line.data(), static_cast<int>(line.size()), written), PortDone);
  }

  const std::string& Wire() const { return tap_->written(); }

  // Virtual milliseconds that `action` took.
  template <typename Action>
  std::uint64_t Elapsed(Action&& action) {
    const std::uint64_t start = platform::now_ms();
    action();
    return platform::now_ms() - start;
  }

  platform::ScopedVirtualClock clock_;  // before the engine: it reads the clock
  std::shared_ptr<sim::Engine> engine_;
  std::shared_ptr<WireTap> tap_;
};

}  // namespace linktest
