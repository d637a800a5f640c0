// The module's serial port: how it opens, and how its line and bulk reads end on what the
// simulated instrument sends.
#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/pacing.h"
#include "platform/bulk_block.h"
#include "tests/unit/link/line_fixture.h"

namespace {

using linktest::Line;
using linktest::LineFixture;

class SerialPortTest : public LineFixture {};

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
  Connect({.faults = {"silent"}, .options = {.interval_timeouts = false}});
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
  EXPECT_EQ(Wire(), "X\r");
}

TEST_F(SerialPortTest, RefusedSettingsOrModeTextCloseThePort) {
  Reattach({.fail_settings = true});
  EXPECT_FALSE(TheSerialPort().OpenPort(1, "9600,N,8,1", 3, 1000));
  EXPECT_FALSE(TheSerialPort().IsOpen());

  Reattach({});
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
  EXPECT_TRUE(Wire().empty());
}

TEST_F(SerialPortTest, FailingPlatformCallsAreReported) {
  // The instrument's answer is on its way when the device starts to fail.
  Ask("#RE?\r");
  Reattach({.fail_reads = true, .fail_writes = true});
  ASSERT_TRUE(TheSerialPort().OpenPort(1, "9600,N,8,1", 3, 1000));
  platform::sleep_ms(100);
  char buffer[16];
  std::uint32_t count = 0;
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortReadFailed);
  EXPECT_EQ(TheSerialPort().ReadChunk(buffer, sizeof buffer, count), PortReadFailed);
  EXPECT_EQ(TheSerialPort().Write("X", 1, count), PortWriteFailed);
  EXPECT_EQ(TheSerialPort().Write(nullptr, 1, count), PortReadFailed);
}

struct LineCase {
  const char* name;
  std::vector<std::string> faults;
  std::uint8_t retries;
  std::string command;  // written just before the read
  PortResult result;
  std::string text;
  std::uint64_t lasts;
  std::uint64_t as_it_arrives;  // ReadLineAsItArrives with a lead of ReadLine's 400 ms pause; from the
                                // command's write, whose bytes take 1.04 ms each to reach the instrument
};

// Failure messages name the case, not its bytes.
void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }

class ReadLineTest : public LineFixture, public ::testing::WithParamInterface<LineCase> {};

// Files on the instrument whose bytes the rows read as reply lines.
const std::vector<std::pair<std::string, std::string>> kLineFiles = {
    {"SPACED.TXT", "A B\r\n"},
    {"LONG.TXT", std::string(100, 'L') + "\r\n"},
    {"BLANK.TXT", "\r" + std::string(100, 'L')},
};

// A one-byte read gives up after 10 + 250 ms; each retry first waits the retry wait. Paced by
// the reply, the same read ends the same way: at the line feed, or after the same time-outs
// and retries when the line falls silent.
TEST_P(ReadLineTest, EndsAsTheLineDoes) {
  const LineCase& row = GetParam();
  using Read = std::function<PortResult(char*, std::uint16_t)>;
  const Read fixed = [](char* buffer, std::uint16_t capacity) { return TheSerialPort().ReadLine(buffer, capacity); };
  const Read as_it_arrives = [](char* buffer, std::uint16_t capacity) {
    return ReadLineAsItArrives(TheSerialPort(), buffer, capacity, CSerialPort::kLinePauseMs);
  };
  const struct {
    const char* name;
    const Read& read;
    std::uint64_t lasts;
  } reads[] = {{"ReadLine", fixed, row.lasts}, {"ReadLineAsItArrives", as_it_arrives, row.as_it_arrives}};
  for (const auto& [name, read, lasts] : reads) {
    SCOPED_TRACE(name);
    Connect({.faults = row.faults, .files = kLineFiles, .retries = row.retries});
    Ask(row.command);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    PortResult result = PortNotOpen;
    EXPECT_EQ(Elapsed([&] { result = read(buffer, sizeof buffer); }), lasts);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(std::string(buffer, row.text.size() + 1), row.text + '\0');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineTest,
    ::testing::Values(
        LineCase{"CompleteLine", {}, 3, "#RE?\r", PortDone, "RE=0\r\n", 400, 22},
        LineCase{"SilentLine",
                 {"silent"},
                 3,
                 "#RE?\r",
                 PortNothing,
                 "",
                 400 + 260 + 3 * (1000 + 260),
                 400 + 260 + 3 * (1000 + 260)},
        LineCase{"SilentWithoutRetries", {"silent"}, 0, "#RE?\r", PortNothing, "", 400 + 260, 400 + 260},
        // An empty first line, and the cable is pulled after its carriage return.
        LineCase{"CarriageReturnThenSilence", {"unplug-after=1"}, 3, "#MU=BLANK.TXT\r", PortNothing, "\r", 4440, 4440},
        LineCase{"TwoLettersThenSilence", {"unplug-after=2"}, 3, "#RE?\r", PortIncomplete, "RE", 4440, 4440},
        // 1.5 s late: the first byte is there when the first retry reads.
        LineCase{"ByteDuringFirstRetry", {"slow=1500"}, 3, "#RE?\r", PortDone, "RE=0\r\n", 1660, 1522},
        LineCase{
            "NulBytesKept", {"nul-in-transfer"}, 3, "#MU=SPACED.TXT\r", PortDone, std::string("A\0B\r\n", 5), 400, 71},
        LineCase{"OverlongLineCut", {}, 3, "#MU=LONG.TXT\r", PortIncomplete, std::string(63, 'L'), 400, 130},
        LineCase{"OverlongLineStartingWithReturn",
                 {},
                 3,
                 "#MU=BLANK.TXT\r",
                 PortNothing,
                 "\r" + std::string(62, 'L'),
                 400,
                 131}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SerialPortTest, ReadLineEndsOnAFailingReadCallAsTheStepItFailsInSays) {
  // A failing call for a new byte ends the read with 1 at once; one that fails while the
  // read waits out its retries ends it as a silent line would, by what was stored. Read as
  // the reply arrives, the same.
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    unsigned reads_that_work;
    PortResult result;
    std::string text;
    std::uint64_t lasts;
    std::uint64_t as_it_arrives;
  };
  const Case cases[] = {
      {"the very first call fails", {"silent"}, 0, PortReadFailed, "", 400, 400},
      // Read as it arrives, the second byte is asked for as soon as it is there (the command's
      // 5 bytes, 10 ms, 2 bytes).
      {"the call for the second byte fails", {}, 1, PortReadFailed, "R", 400, 18},
      {"a retry on a silent line fails", {"silent"}, 1, PortNothing, "", 400 + 260 + 1000, 400 + 260 + 1000},
      {"a retry after two letters fails",
       {"unplug-after=2"},
       3,
       PortIncomplete,
       "RE",
       400 + 260 + 1000,
       400 + 260 + 1000},
      {"the last retry fails",
       {"silent"},
       3,
       PortNothing,
       "",
       400 + 260 + 2 * (1000 + 260) + 1000,
       400 + 260 + 2 * (1000 + 260) + 1000},
  };
  for (const Case& c : cases) {
    for (const bool arriving : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (arriving ? ", read as it arrives" : ""));
      Connect({.faults = c.faults, .options = {.fail_reads_after = c.reads_that_work}});
      Ask("#RE?\r");
      char buffer[16];
      PortResult result = PortNotOpen;
      CSerialPort& port = TheSerialPort();
      EXPECT_EQ(Elapsed([&] {
                  result = arriving ? ReadLineAsItArrives(port, buffer, sizeof buffer, CSerialPort::kLinePauseMs)
                                    : port.ReadLine(buffer, sizeof buffer);
                }),
                arriving ? c.as_it_arrives : c.lasts);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(std::string(buffer), c.text);
    }
  }
}

TEST_F(SerialPortTest, ReadLineLeavesTheNextLineQueuedButDiscardsTheRestOfAnOverlongOne) {
  Connect({.files = {{"TWO.TXT", "A\r\nB\r\n"}, {"CUT.TXT", "0123456789\r\nNEXT\r\n"}}});
  char buffer[8];
  Ask("#MU=TWO.TXT\r");
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortDone);
  EXPECT_STREQ(buffer, "A\r\n");
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortDone);
  EXPECT_STREQ(buffer, "B\r\n");

  Ask("#MU=CUT.TXT\r");
  EXPECT_EQ(TheSerialPort().ReadLine(buffer, sizeof buffer), PortIncomplete);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(TheSerialPort().BytesAvailable(), 0u);
  platform::sleep_ms(1000);
  EXPECT_EQ(TheSerialPort().BytesAvailable(), 0u);  // the file had come whole: nothing follows
}

TEST_F(SerialPortTest, ReadLineStaysInsideTinyBuffersAndLinesWithoutEnd) {
  auto exact = std::make_unique<char[]>(1);
  EXPECT_EQ(TheSerialPort().ReadLine(exact.get(), 1), PortReadFailed);
  EXPECT_EQ(TheSerialPort().ReadLine(nullptr, 8), PortReadFailed);

  Connect({.files = {{"Z.TXT", std::string(3000, 'Z')}}});
  Ask("#MU=Z.TXT\r");
  auto buffer = std::make_unique<char[]>(1024);
  EXPECT_EQ(TheSerialPort().ReadLine(buffer.get(), 1024), PortIncomplete);
  EXPECT_EQ(std::string(buffer.get()), std::string(1023, 'Z'));
}

class ReadBulkTest : public LineFixture {
 protected:
  void TearDown() override {
    platform::BulkFree(block_);
    LineFixture::TearDown();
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
  Connect({.faults = {"nul-in-transfer"}, .files = {{"TWO.TXT", "AB CD \r\n"}}});
  Ask("#MU=TWO.TXT\r");
  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), BulkDone);
  EXPECT_EQ(total_, 8u);
  EXPECT_EQ(Text(), "AB CD \r\n");
}

TEST_F(ReadBulkTest, NothingWithinOneWaitFails) {
  BulkResult result = BulkDone;
  // A wait below 250 ms and a count of 0 are raised to 250 ms and one wait.
  EXPECT_EQ(Elapsed([&] { result = TheSerialPort().ReadBulk(block_, total_, 10, 0); }), 250u);
  EXPECT_EQ(result, BulkFailed);
  EXPECT_EQ(total_, 0u);
  EXPECT_NE(block_, nullptr);  // allocated all the same, for the caller to free
}

TEST_F(ReadBulkTest, LateStartIsAwaitedUpToTheWaitCount) {
  // The file starts 600 ms after the request: 50 ms of its own and 550 ms slow.
  Connect({.faults = {"slow=550"}, .files = {{"LATE.TXT", "LATE\r\n"}}});
  Ask("#MU=LATE.TXT\r");
  BulkResult result = BulkFailed;
  // Three waits of 250 ms: the bytes are there at the third, then one more wait ends it.
  EXPECT_EQ(Elapsed([&] { result = TheSerialPort().ReadBulk(block_, total_, 250, 3); }), 1000u);
  EXPECT_EQ(result, BulkDone);
  EXPECT_EQ(Text(), "LATE\r\n");
}

TEST_F(ReadBulkTest, GrowsForALongTransferAndAppendsToAnExistingBlock) {
  std::string file;
  for (int piece = 0; piece < 8; ++piece) file += std::string(700, static_cast<char>('a' + piece));
  file += std::string(3000, 'z');
  // At the line rate the file comes in pieces of a quarter second; without pacing it is all
  // there at once, more than one chunk for each read.
  for (bool pacing : {true, false}) {
    Line line{.files = {{"LONG.TXT", file}}};
    line.config.pacing = pacing;
    Connect(line);
    platform::BulkFree(block_);
    block_ = platform::BulkAlloc(8);
    std::strcpy(platform::BulkLock(block_), "OLD:");
    platform::BulkUnlock(block_);

    Ask("#MU=LONG.TXT\r");
    EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), BulkDone) << pacing;
    EXPECT_EQ(total_, 4 + file.size()) << pacing;
    EXPECT_EQ(Text(), "OLD:" + file) << pacing;
    EXPECT_GT(platform::BulkSize(block_), total_) << pacing;
  }
}

TEST_F(ReadBulkTest, TransferEndsWhenTheBlockCannotGrow) {
  const std::size_t previous = platform::SetBulkLimit(64 * 1024);
  Line line{.files = {{"HUGE.TXT", std::string(100 * 1024, 'E')}}};
  line.config.pacing = false;
  Connect(line);
  Ask("#MU=HUGE.TXT\r");
  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), BulkFailed);
  platform::SetBulkLimit(previous);
  EXPECT_GT(total_, 60u * 1024u);
  const std::string text = Text();
  EXPECT_LT(text.size(), platform::BulkSize(block_));
  EXPECT_EQ(text.find_first_not_of('E'), std::string::npos);
}

TEST_F(ReadBulkTest, NoTransferOutgrowsTheInstrumentsMemoryOrItsTimeOnTheLine) {
  constexpr std::size_t kMemory = CSerialPort::kLargestTransfer;
  // Twice the time the whole memory takes at 9600 baud, ten bits a byte.
  EXPECT_EQ(TheSerialPort().LongestTransferMs(), 2 * 136534u);
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    std::size_t file_size;
    bool pacing;
    BulkResult result;
    std::uint64_t at_least_ms, at_most_ms;
  };
  const Case cases[] = {
      // 136.5 s on the line, then one silent wait.
      {"the whole memory at the line rate", {}, kMemory, true, BulkDone, 136'500, 137'500},
      {"one byte more than the memory holds", {}, kMemory + 1, false, BulkFailed, 0, 1'000},
      {"a line that never falls silent", {"chatter=100"}, 3, true, BulkFailed, 2 * 136'534, 2 * 136'534 + 1'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line{.faults = c.faults, .files = {{"BIG.TXT", std::string(c.file_size, 'B')}}};
    line.config.pacing = c.pacing;
    line.config.capacity = 4 * kMemory;
    Connect(line);
    platform::BulkFree(block_);
    block_ = nullptr;
    Ask("#MU=BIG.TXT\r");
    BulkResult result = BulkDone;
    const std::uint64_t lasts = Elapsed([&] { result = TheSerialPort().ReadBulk(block_, total_, 250, 1); });
    EXPECT_EQ(result, c.result);
    EXPECT_GE(lasts, c.at_least_ms);
    EXPECT_LE(lasts, c.at_most_ms);
    EXPECT_LE(total_, kMemory);
    EXPECT_EQ(Text().size(), total_);
  }
}

TEST_F(ReadBulkTest, FailingReadEndsTheTransfer) {
  Ask("#RE?\r");
  Reattach({.fail_reads = true});
  ASSERT_TRUE(TheSerialPort().OpenPort(1, "9600,N,8,1", 3, 1000));
  platform::sleep_ms(100);
  EXPECT_EQ(TheSerialPort().ReadBulk(block_, total_, 250, 1), BulkFailed);
}

}  // namespace
