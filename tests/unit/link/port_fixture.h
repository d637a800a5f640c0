// The module's serial port opened on COM1 to a scripted peer, on virtual time.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/driver_settings.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "tests/unit/link/scripted_peer.h"

namespace linktest {

class PortFixture : public ::testing::Test {
 protected:
  void SetUp() override { OpenWith({}, 3); }
  void TearDown() override {
    TheSerialPort().ClosePort();
    platform::DetachAllLoopPeers();
  }

  // Reopens COM1 on a fresh peer with the given device options and retry count.
  void OpenWith(platform::LoopOptions options, std::uint8_t retries) {
    TheSerialPort().ClosePort();
    peer_ = std::make_shared<ScriptedPeer>();
    platform::AttachLoopPeer("COM1", peer_, options);
    TheDriverSettings().Retries = 3;
    ASSERT_TRUE(TheSerialPort().OpenPort(1, "9600,N,8,1", retries, 1000));
  }

  // Virtual milliseconds that `action` took.
  template <typename Action>
  std::uint64_t Elapsed(Action&& action) {
    const std::uint64_t start = platform::now_ms();
    action();
    return platform::now_ms() - start;
  }

  platform::ScopedVirtualClock clock_;
  std::shared_ptr<ScriptedPeer> peer_;
};

}  // namespace linktest
