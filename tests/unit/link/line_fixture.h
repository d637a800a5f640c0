// The module's serial port opened on COM1 to the simulated instrument, on virtual time, with
// every byte the driver writes kept on the way so that a test can see exactly what went out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/serial_port.h"
#include "platform/loop_device.h"
#include "sim/engine.h"
#include "tests/support/simulated_line.h"

namespace linktest {

using testsupport::InSession;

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

class LineFixture : public ::testing::Test, protected testsupport::SimulatedLine {
 protected:
  void SetUp() override { Connect({}); }
  void TearDown() override { testsupport::Unplug(); }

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
    tap_ = std::make_shared<testsupport::WireTap>(engine_);
    Reattach(line.options);
    testsupport::UseDefaultRetries();
    ASSERT_TRUE(testsupport::OpenPort(line.retries));
  }

  // Closes the port and puts the same instrument, with whatever it still has to send, behind a
  // device with other options. The test opens the port itself.
  void Reattach(platform::LoopOptions options) { testsupport::PlugIn(tap_, options); }

  // Writes a command line through the port.
  void Ask(const std::string& line) {
    std::uint32_t written = 0;
    ASSERT_EQ(TheSerialPort().Write(line.data(), static_cast<int>(line.size()), written), PortDone);
  }

  const std::string& Wire() const { return tap_->written(); }

  std::shared_ptr<sim::Engine> engine_;
  std::shared_ptr<testsupport::WireTap> tap_;
};

}  // namespace linktest
