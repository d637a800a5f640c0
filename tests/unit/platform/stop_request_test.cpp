// The stop request: each stop signal makes it, and it ends the platform's waits at once (the
// real clock's sleep, a read of the termios device or the loop device) while writes still go
// out. Real time where the wait is a real one; the bounds are wide, far below the waits that a
// missed stop would leave running, and not speed measurements.
#include "platform/stop_request.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/loop_device.h"
#include "platform/serial_device.h"
#include "platform/stop_signal.h"
#include "pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

class StopRequest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (stopper_.joinable()) stopper_.join();
    platform::ClearStopRequest();
  }
  // Makes the stop request from another thread, 50 ms from now, as a signal handler would
  // while this thread waits.
  void StopSoon() {
    stopper_ = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      platform::RequestStop();
    });
  }
  static long long SecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  }

  std::thread stopper_;
};

TEST_F(StopRequest, EverySignalOfAProgramAskedToEndMakesIt) {
  platform::InstallStopSignalHandlers();
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    platform::ClearStopRequest();
    ASSERT_FALSE(platform::StopRequested());
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_TRUE(platform::StopRequested());
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signal_number, SIG_DFL);
}

TEST_F(StopRequest, EndsASleepOfTheRealClock) {
  const auto start = Clock::now();
  StopSoon();
  platform::sleep_ms(30'000);
  EXPECT_LT(SecondsSince(start), 10);
  EXPECT_TRUE(platform::StopRequested());
  // Once made, the request ends every later sleep at once, until it is withdrawn.
  platform::sleep_ms(30'000);
  EXPECT_LT(SecondsSince(start), 10);
}

TEST_F(StopRequest, FailsAReadOfTheTermiosDeviceButNotAWrite) {
  serial_test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevicePath(pty.slave_path());
  ASSERT_NE(device, nullptr) << platform::DescribeOpenFailure(platform::LastOpenFailure());
  ASSERT_TRUE(device->SetTimeouts({0, 0, 30'000, 0, 0}));
  char buffer[16];
  std::uint32_t received = 99;
  const auto start = Clock::now();
  StopSoon();
  EXPECT_FALSE(device->Read(buffer, sizeof buffer, received)) << "a silent line, waited for in full";
  EXPECT_EQ(received, 0u);
  EXPECT_LT(SecondsSince(start), 10);

  // Bytes waiting make no difference; what is written still reaches the line.
  pty.Send("RE=0\r\n");
  EXPECT_FALSE(device->Read(buffer, 1, received));
  std::uint32_t written = 0;
  EXPECT_TRUE(device->Write("#KM=L\r", 6, written));
  EXPECT_EQ(pty.Receive(6), "#KM=L\r");
}

// The far end of a loop device that has a reply waiting and keeps what it is sent.
class WaitingReply final : public platform::LoopPeer {
 public:
  void Receive(const std::uint8_t* data, std::size_t count) override { received.append(data, data + count); }
  void Collect(std::vector<std::uint8_t>& out) override {
    out.insert(out.end(), reply.begin(), reply.end());
    reply.clear();
  }
  std::optional<std::uint64_t> NextArrival() override { return std::nullopt; }
  std::string reply = "RE=0\r\n";
  std::string received;
};

TEST_F(StopRequest, FailsAReadOfTheLoopDeviceButNotAWrite) {
  platform::ScopedVirtualClock clock;
  auto peer = std::make_shared<WaitingReply>();
  std::unique_ptr<platform::SerialDevice> device = platform::MakeLoopDevice(peer);
  ASSERT_TRUE(device->SetTimeouts({100, 10, 250, 0, 0}));
  platform::RequestStop();
  char buffer[16];
  std::uint32_t received = 99;
  EXPECT_FALSE(device->Read(buffer, sizeof buffer, received));
  EXPECT_EQ(received, 0u);
  std::uint32_t written = 0;
  EXPECT_TRUE(device->Write("#KM=L\r", 6, written));
  EXPECT_EQ(peer->received, "#KM=L\r");

  platform::ClearStopRequest();
  EXPECT_TRUE(device->Read(buffer, sizeof buffer, received)) << "reads again once the request is withdrawn";
  EXPECT_EQ(std::string(buffer, received), "RE=0\r\n");
}

}  // namespace
