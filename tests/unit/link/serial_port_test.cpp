#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/bulk_block.h"
#include "tests/unit/link/port_fixture.h"

namespace {

using linktest::PortFixture;

class SerialPortTest : public PortFixture {};

TEST_F(SerialPortTest, OpensWithForcedLineFlagsAndBoundedTimeouts) {
  CSerialPort& port = TheSerialPort();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_STREQ(port.Name(), "COM1");
  const platform::LineSettings& line = port.AppliedLineSettings();
  EXPECT_EQ(line.baud_rate, 9600u);
  EXPECT_EQ(line.data_bits, 8);
  EXPECT_EQ(line.parity, platform::Parity::None);
  EXPECT_EQ(line.stop_bits, platform::StopBits::One);
  EXPECT_TRUE(line.binary);
  EXPECT_TRUE(line.parity_check);
  EXPECT_EQ(line.dtr_control, platform::DtrControl::Enable);
  EXPECT_EQ(line.rts_control, platform::RtsControl::Handshake);
  EXPECT_FALSE(line.outx_cts_flow || line.outx_dsr_flow || line.dsr_sensitivity || line.outx || line.inx ||
               line.null_strip || line.abort_on_error);
  const platform::Timeouts& timeouts = port.AppliedTimeouts();
  EXPECT_EQ(timeouts.read_interval, 100u);
  EXPECT_EQ(timeouts.read_total_multiplier, 10u);
  EXPECT_EQ(timeouts.read_total_constant, 250u);
  EXPECT_EQ(PortRetryCount(), 3);
  EXPECT_EQ(PortRetryWaitMs(), 1000u);
}

TEST_F(SerialPortTest, DeviceWithoutIntervalTimeoutsStillGivesUpOnASilentLine) {
  OpenWith({.interval_timeouts = false}, 3);
  EXPECT_EQ(TheSerialPort().AppliedTimeouts().read_total_constant, 250u);
  char buffer[16];
  EXPECT_EQ(Elapsed([&] { EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortNothing); }), 4440u);
}

TEST_F(SerialPortTest, PortNumbersOutsideOneToNineOpenNothing) {
  // 257 would make "COM" + ('0' + 257) wrap round to "COM1" in an 8-bit character.
  for (int number : {0, 10, 257, -1}) {
    TheSerialPort().ClosePort();
    EXPECT_FALSE(TheSerialPort().OpenPort(number, "9600,N,8,1", 3, 1000)) << number;
    EXPECT_FALSE(TheSerialPort().IsOpen()) << number;
  }
}

TEST_F(SerialPortTest, AnOpenPortIsReusedWhateverNumberIsAsked) {
  EXPECT_TRUE(TheSerialPort().OpenPort(5, "9600,N,8,1", 2, 500));
  EXPECT_STREQ(TheSerialPort().Name(), "COM1");
  EXPECT_EQ(PortRetryCount(), 2);
  EXPECT_EQ(PortRetryWaitMs(), 500u);
  std::uint32_t written = 0;
  EXPECT_EQ(TheSerialPort().Write("X\r", 2, written), PortDone);
  EXPECT_EQ(peer_->Received(), "X\r");
}

TEST_F(SerialPortTest, RefusedSettingsOrModeTextCloseThePort) {
  platform::AttachLoopPeer("COM1", peer_, {.fail_settings = true});
  TheSerialPort().ClosePort();
  EXPECT_FALSE(TheSerialPort().OpenPort(1, "9600,N,8,1", 3, 1000));
  EXPECT_FALSE(TheSerialPort().IsOpen());

  platform::AttachLoopPeer("COM1", peer_);
  EXPECT_FALSE(TheSerialPort().OpenPort(1, "not a mode", 3, 1000));
  EXPECT_FALSE(TheSerialPort().IsOpen());
  EXPECT_FALSE(TheSerialPort().OpenPort(1, nullptr, 3, 1000));
  EXPECT_FALSE(TheSerialPort().IsOpen());
}

TEST_F(SerialPortTest, ClosedPortRefusesEveryTransfer) {
  TheSerialPort().ClosePort();
  CSerialPort& port = TheSerialPort();
  char buffer[16];
  std::uint32_t count = 99;
  EXPECT_EQ(port.Write("X", 1, count), PortNotOpen);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(port.ReadLine(buffer, sizeof buffer), PortNotOpen);
  EXPECT_EQ(port.ReadChunk(buffer, sizeof buffer, count), PortNotOpen);
  EXPECT_EQ(port.BytesAvailable(), 0u);
  EXPECT_FALSE(port.Purge());
  EXPECT_FALSE(port.Configure("9600,N,8,1"));
  EXPECT_TRUE(peer_->Received().empty());
}

TEST_F(SerialPortTest, FailingPlatformCallsAreReported) {
  OpenWith({.fail_reads = true, .fail_writes = true}, 3);
  char buffer[16];
  std::uint32_t count = 0;
  peer_->Send("RE=0\r\n");
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortReadFailed);
  EXPECT_EQ(TheSerialPort().ReadChunk(buffer, sizeof buffer, count), PortReadFailed);
  EXPECT_EQ(TheSerialPort().Write("X", 1, count), PortWriteFailed);
  EXPECT_EQ(TheSerialPort().Write(nullptr, 1, count), PortReadFailed);
}

struct LineCase {
  const char* name;
  std::uint8_t retries;
  std::uint64_t arrives_after;  // ms from the start of the read
  std::string bytes;
  PortResult result;
  std::string text;
  std::uint64_t lasts;
};

class ReadLineTest : public PortFixture, public ::testing::WithParamInterface<LineCase> {};

// A one-byte read gives up after 10 + 250 ms; each retry first waits the retry wait.
TEST_P(ReadLineTest, EndsAsTheLineDoes) {
  const LineCase& row = GetParam();
  OpenWith({}, row.retries);
  if (!row.bytes.empty()) peer_->SendAt(platform::now_ms() + row.arrives_after, row.bytes);
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  PortResult result = PortNotOpen;
  EXPECT_EQ(Elapsed([&] { result = TheSerialPort().ReadLine(buffer, sizeof buffer); }), row.lasts);
  EXPECT_EQ(result, row.result);
  EXPECT_EQ(std::string(buffer, row.text.size() + 1), row.text + '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineTest,
    ::testing::Values(
        LineCase{"CompleteLine", 3, 0, "RE=0\r\n", PortDone, "RE=0\r\n", 400},
        LineCase{"SilentLine", 3, 0, "", PortNothing, "", 400 + 260 + 3 * (1000 + 260)},
        LineCase{"SilentWithoutRetries", 0, 0, "", PortNothing, "", 400 + 260},
        LineCase{"CarriageReturnThenSilence", 3, 0, "\r", PortNothing, "\r", 4440},
        LineCase{"TwoLettersThenSilence", 3, 0, "AB", PortIncomplete, "AB", 4440},
        LineCase{"ByteDuringFirstRetry", 3, 1500, "OK\r\n", PortDone, "OK\r\n", 1660},
        LineCase{"NulBytesKept", 3, 0, std::string("A\0B\r\n", 5), PortDone, std::string("A\0B\r\n", 5), 400},
        LineCase{"OverlongLineCut", 3, 0, std::string(100, 'L') + "\r\n", PortIncomplete, std::string(63, 'L'),
                 400},
        LineCase{"OverlongLineStartingWithReturn", 3, 0, "\r" + std::string(100, 'L'), PortNothing,
                 "\r" + std::string(62, 'L'), 400}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SerialPortTest, ReadLineLeavesTheNextLineQueuedButDiscardsTheRestOfAnOverlongOne) {
  char buffer[8];
  peer_->Send("A\r\nB\r\n");
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortDone);
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortDone);
  EXPECT_STREQ(buffer, "B\r\n");

  peer_->Send("0123456789\r\nNEXT\r\n");
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortIncomplete);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(TheSerialPort().BytesAvailable(), 0u);
}

TEST_F(SerialPortTest, ReadLineStaysInsideTinyBuffersAndEndlessLines) {
  auto exact = std::make_unique<char[]>(1);
  EXPECT_EQ(TheSerialPort().ReadLine(exact.get(), 1), PortReadFailed);
  EXPECT_EQ(TheSerialPort().ReadLine(nullptr, 8), PortReadFailed);

  peer_->StreamForever('Z', 64);
  auto buffer = std::make_unique<char[]>(1024);
  EXPECT_EQ(TheSerialPort().ReadLine(buffer.get(), 1024), PortIncomplete);
  EXPECT_EQ(std::strlen(buffer.get()), 1023u);
}

class ReadBulkTest : public PortFixture {
 protected:
  void TearDown() override {
    platform::BulkFree(block_);
    PortFixture::TearDown();
  }
  std::string Text() { 
    std::string text = platform::BulkLock(block_);
    platform::BulkUnlock(block_);
    return text;
  }
  platform::BulkHandle block_ = nullptr;
  std::uint32_t total_ = 99;
};

TEST_F(ReadBulkTest, NulBytesBecomeSpacesAndCount) {
  peer_->Send(std::string("AB\0CD\0\r\n", 8));
  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), 0);
  EXPECT_EQ(total_, 8u);
  EXPECT_EQ(Text(), "AB CD \r\n");
}

TEST_F(ReadBulkTest, NothingWithinOneWaitFails) {
  int result = 0;
  // A wait below 250 ms and a count of 0 are raised to 250 ms and one wait.
  EXPECT_EQ(Elapsed([&] { result = TheSerialPort().ReadBulk(block_, total_, 10, 0); }), 250u);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(total_, 0u);
  EXPECT_NE(block_, nullptr);  // allocated all the same, for the caller to free
}

TEST_F(ReadBulkTest, LateStartIsAwaitedUpToTheWaitCount) {
  peer_->SendAt(platform::now_ms() + 600, "LATE\r\n");
  int result = 1;
  // Three waits of 250 ms: the bytes are there at the third, then one more wait ends it.
  EXPECT_EQ(Elapsed([&] { result = TheSerialPort().ReadBulk(block_, total_, 250, 3); }), 1000u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Text(), "LATE\r\n");
}

TEST_F(ReadBulkTest, GrowsForALongTransferInPiecesAndAppendsToAnExistingBlock) {
  block_ = platform::BulkAlloc(8);
  char* start = platform::BulkLock(block_);
  std::strcpy(start, "OLD:");
  platform::BulkUnlock(block_);

  std::string expected = "OLD:";
  const std::uint64_t now = platform::now_ms();
  for (int piece = 0; piece < 8; ++piece) {
    const std::string bytes(700, static_cast<char>('a' + piece));
    peer_->SendAt(now + 100 * static_cast<std::uint64_t>(piece), bytes);
    expected += bytes;
  }
  peer_->SendAt(now + 900, std::string(3000, 'z'));  // more than one chunk at once
  expected += std::string(3000, 'z');

  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), 0);
  EXPECT_EQ(total_, expected.size());
  EXPECT_EQ(Text(), expected);
  EXPECT_GT(platform::BulkSize(block_), expected.size());
}

TEST_F(ReadBulkTest, EndlessTransferEndsWhenTheBlockCannotGrow) {
  const std::size_t previous = platform::SetBulkLimit(64 * 1024);
  peer_->StreamForever('E', 1000);
  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), 1);
  platform::SetBulkLimit(previous);
  EXPECT_GT(total_, 60u * 1024u);
  const std::string text = Text();
  EXPECT_LT(text.size(), platform::BulkSize(block_));
  EXPECT_EQ(text.find_first_not_of('E'), std::string::npos);
}

TEST_F(ReadBulkTest, FailingReadEndsTheTransfer) {
  OpenWith({.fail_reads = true}, 3);
  peer_->Send("DATA");
  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), 1);
}

}  // namespace
