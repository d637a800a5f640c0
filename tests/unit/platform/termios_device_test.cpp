// The termios device over a pty pair, in real time: the test plays the instrument on the
// master side. Time bounds here check behaviour (which time-out ended a read), with wide
// margins; they are not speed measurements.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "pty_pair.h"

namespace {

using platform::SerialDevice;
using platform::Timeouts;
using serial_test::PtyPair;

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Waits (up to two seconds) until the device's input queue holds `count` bytes: bytes written
// on the master reach the slave's queue a moment later.
std::uint32_t WaitForInput(SerialDevice& device, std::uint32_t count) {
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t waiting = 0;
  while (device.ClearErrorAndCount(waiting) && waiting < count && MsSince(start) < 2000) {
  }
  return waiting;
}

class TermiosDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    device_ = platform::OpenSerialDevicePath(pty_.slave_path());
    ASSERT_NE(device_, nullptr) << platform::DescribeOpenFailure(platform::LastOpenFailure());
  }

  PtyPair pty_;
  std::unique_ptr<SerialDevice> device_;
};

TEST_F(TermiosDevice, ReadEndsByTheTimeOutRules) {
  struct Case {
    const char* name;
    Timeouts timeouts;
    std::string arriving;  // in the input queue before the read
    std::uint32_t count;
    long long min_ms, max_ms;
  };
  const Case cases[] = {
      // A silent line: one byte, 10 * 1 + 250 ms.
      {"silent one-byte read", {100, 10, 250, 0, 0}, "", 1, 250, 2000},
      // Three bytes of ten, then nothing: the interval ends it long before the total.
      {"interval after a short burst", {100, 10, 5000, 0, 0}, "abc", 10, 100, 2500},
      {"full count needs no wait", {100, 10, 5000, 0, 0}, "12345", 5, 0, 2500},
      {"return at once, nothing there", {platform::kReturnAtOnce, 0, 0, 0, 0}, "", 4, 0, 1000},
      {"return at once with what is there", {platform::kReturnAtOnce, 0, 0, 0, 0}, "xy", 4, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(device_->Purge());
    ASSERT_TRUE(device_->SetTimeouts(c.timeouts));
    pty_.Send(c.arriving);
    ASSERT_EQ(WaitForInput(*device_, static_cast<std::uint32_t>(c.arriving.size())), c.arriving.size());

    std::vector<char> buffer(c.count, '\0');
    std::uint32_t received = 99;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(device_->Read(buffer.data(), c.count, received));
    const long long elapsed = MsSince(start);
    EXPECT_EQ(std::string(buffer.data(), received), c.arriving);
    EXPECT_GE(elapsed, c.min_ms);
    EXPECT_LT(elapsed, c.max_ms);
  }
}

TEST_F(TermiosDevice, ReadTakesOnlyWhatWasAskedAndLeavesTheRestQueued) {
  ASSERT_TRUE(device_->SetTimeouts({100, 10, 250, 0, 0}));
  pty_.Send("RE=0\r\n");
  ASSERT_EQ(WaitForInput(*device_, 6), 6u);
  char byte = 0;
  std::uint32_t received = 0;
  ASSERT_TRUE(device_->Read(&byte, 1, received));
  EXPECT_EQ(received, 1u);
  EXPECT_EQ(byte, 'R');
  std::uint32_t waiting = 0;
  ASSERT_TRUE(device_->ClearErrorAndCount(waiting));
  EXPECT_EQ(waiting, 5u);
}

TEST_F(TermiosDevice, LineIsRawBothWays) {
  // Control characters, CR and LF pass untouched; nothing is echoed; LF is not made CR LF.
  const std::string input("A\r\n\x03\x11\x13\x7f\0\xff", 9);
  ASSERT_TRUE(device_->SetTimeouts({0, 0, 2000, 0, 0}));
  pty_.Send(input);
  std::vector<char> buffer(input.size());
  std::uint32_t received = 0;
  ASSERT_TRUE(device_->Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), received));
  EXPECT_EQ(std::string(buffer.data(), received), input);

  std::uint32_t written = 0;
  ASSERT_TRUE(device_->Write("x\n", 2, written));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(pty_.Receive(16, 300), "x\n");
}

TEST_F(TermiosDevice, SettingsReadBackAsApplied) {
  // A pty always runs eight bits without parity, so only what it keeps is compared.
  using platform::RtsControl;
  using platform::StopBits;
  struct Case {
    std::uint32_t baud;
    StopBits stop;
    RtsControl rts;
    bool xon;
  };
  const Case cases[] = {
      {9600, StopBits::One, RtsControl::Handshake, false}, {19200, StopBits::Two, RtsControl::Enable, true},
      {1200, StopBits::One, RtsControl::Disable, false},   {115200, StopBits::Two, RtsControl::Enable, false},
      {300, StopBits::Two, RtsControl::Handshake, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    platform::LineSettings want;
    ASSERT_TRUE(device_->GetSettings(want));
    want.baud_rate = c.baud, want.stop_bits = c.stop, want.rts_control = c.rts, want.outx = want.inx = c.xon;
    ASSERT_TRUE(device_->SetSettings(want));
    platform::LineSettings got;
    ASSERT_TRUE(device_->GetSettings(got));
    EXPECT_EQ(got.baud_rate, c.baud);
    EXPECT_EQ(got.stop_bits, c.stop);
    EXPECT_EQ(got.rts_control, c.rts);
    EXPECT_EQ(got.outx, c.xon);
    EXPECT_EQ(got.inx, c.xon);
  }

  // A rate the line cannot run is refused and the line keeps what it had.
  platform::LineSettings odd;
  ASSERT_TRUE(device_->GetSettings(odd));
  odd.baud_rate = 12345;
  EXPECT_FALSE(device_->SetSettings(odd));
  platform::LineSettings after;
  ASSERT_TRUE(device_->GetSettings(after));
  EXPECT_EQ(after.baud_rate, 300u);
}

TEST_F(TermiosDevice, RtsHandshakeLeavesOutputFlowOff) {
  // The port's own line settings (RTS handshake, no CTS output flow) must not hold output
  // for a CTS that a cable or an instrument may never raise; only a CTS flow asked for does.
  using platform::RtsControl;
  struct Case {
    const char* name;
    RtsControl rts;
    bool cts_flow;
    bool line_holds_output;
  };
  const Case cases[] = {
      {"RTS handshake alone", RtsControl::Handshake, false, false},
      {"RTS on", RtsControl::Enable, false, false},
      {"CTS output flow asked for", RtsControl::Handshake, true, true},
      {"back to the port's settings", RtsControl::Handshake, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LineSettings want;
    ASSERT_TRUE(device_->GetSettings(want));
    want.rts_control = c.rts, want.outx_cts_flow = c.cts_flow;
    ASSERT_TRUE(device_->SetSettings(want));  // a pty refuses the modem-line calls: no failure
    EXPECT_EQ(pty_.HoldsOutputForCts(), c.line_holds_output);
    platform::LineSettings got;
    ASSERT_TRUE(device_->GetSettings(got));
    EXPECT_EQ(got.outx_cts_flow, c.cts_flow);
    EXPECT_EQ(got.rts_control, c.rts);
  }
}

TEST_F(TermiosDevice, PurgeRightAfterAWriteLosesNoneOfItsBytes) {
  // A write returns once its bytes have left: the purge before the next command must not
  // eat the end of the last one. Run often, as the loss depends on timing.
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    const std::string command = "#MU=PT-" + std::to_string(run) + std::string(150, 'x') + "\r";
    std::uint32_t written = 0;
    ASSERT_TRUE(device_->Write(command.data(), static_cast<std::uint32_t>(command.size()), written));
    ASSERT_EQ(written, command.size());
    ASSERT_TRUE(device_->Purge());
    ASSERT_EQ(pty_.Receive(command.size(), 500), command);
  }
}

TEST_F(TermiosDevice, PurgeDiscardsWaitingInput) {
  pty_.Send("stale reply\r\n");
  ASSERT_EQ(WaitForInput(*device_, 13), 13u);
  ASSERT_TRUE(device_->Purge());
  std::uint32_t waiting = 99;
  ASSERT_TRUE(device_->ClearErrorAndCount(waiting));
  EXPECT_EQ(waiting, 0u);

  // What comes after the purge is read as usual.
  pty_.Send("RE=0\r\n");
  ASSERT_TRUE(device_->SetTimeouts({100, 10, 2000, 0, 0}));
  char buffer[6] = {};
  std::uint32_t received = 0;
  ASSERT_TRUE(device_->Read(buffer, 6, received));
  EXPECT_EQ(std::string(buffer, received), "RE=0\r\n");
}

TEST_F(TermiosDevice, WriteToAStalledLineEndsAtTheWriteTimeOut) {
  // Nobody reads the master: the pty's queue fills and the rest cannot go out.
  ASSERT_TRUE(device_->SetTimeouts({0, 0, 0, 0, 300}));
  const std::vector<char> data(1 << 20, 'x');
  std::uint32_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(device_->Write(data.data(), static_cast<std::uint32_t>(data.size()), written));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  EXPECT_GE(MsSince(start), 300);
  EXPECT_LT(MsSince(start), 3000);
}

TEST_F(TermiosDevice, HungUpLineFailsTheCallsAtOnce) {
  ASSERT_TRUE(device_->SetTimeouts({0, 0, 5000, 0, 0}));
  pty_.CloseMaster();
  char byte = 0;
  std::uint32_t count = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device_->Read(&byte, 1, count));
  EXPECT_FALSE(device_->Write("x", 1, count));
  EXPECT_LT(MsSince(start), 2500) << "a read on a dead line must not wait out its time-out";
}

TEST_F(TermiosDevice, HeldPortIsBusyUntilClosed) {
  EXPECT_EQ(platform::OpenSerialDevicePath(pty_.slave_path()), nullptr);
  EXPECT_EQ(platform::LastOpenFailure().error, platform::OpenError::Busy);
  EXPECT_EQ(platform::LastOpenFailure().device_path, pty_.slave_path());

  device_.reset();
  device_ = platform::OpenSerialDevicePath(pty_.slave_path());
  ASSERT_NE(device_, nullptr) << platform::DescribeOpenFailure(platform::LastOpenFailure());
  EXPECT_EQ(platform::LastOpenFailure().error, platform::OpenError::None);
}

TEST(TermiosOpen, FailuresSayWhatWentWrong) {
  serial_test::TempFile plain("not-a-port");
  { std::ofstream(plain.path()) << "text"; }
  struct Case {
    std::string path;
    platform::OpenError error;
  };
  const Case cases[] = {
      {"/dev/no-such-serial-device", platform::OpenError::NoSuchDevice},
      {plain.path(), platform::OpenError::NotASerialDevice},
      {"/dev/null", platform::OpenError::NotASerialDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::OpenSerialDevicePath(c.path), nullptr);
    const platform::OpenFailure failure = platform::LastOpenFailure();
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(failure.device_path, c.path);
    EXPECT_NE(platform::DescribeOpenFailure(failure).find(c.path), std::string::npos);
  }
}

TEST(TermiosOpen, PermissionMessageNamesTheGroupToJoin) {
  serial_test::TempFile device("port");
  { std::ofstream(device.path()) << ""; }
  const std::string group = serial_test::GroupOwning(device.path());
  ASSERT_FALSE(group.empty());
  const std::string text =
      platform::DescribeOpenFailure({platform::OpenError::PermissionDenied, device.path(), "Permission denied"});
  EXPECT_NE(text.find(device.path()), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + group + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
}

}  // namespace
