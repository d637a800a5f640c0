// The fixed exchanges with the instrument: the bytes each puts on the wire, its waits, and how
// it reads the answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/instrument_link.h"
#include "platform/clock.h"
#include "platform/failure_points.h"
#include "tests/support/simulated_line.h"
#include "tests/unit/link/line_fixture.h"

namespace {

using linktest::Faulty;
using linktest::Line;
using linktest::LineFixture;

constexpr std::uint64_t kSilentLine = 400 + 260 + 3 * (1000 + 260);  // ReadLine with 3 retries of 1000 ms
constexpr std::uint64_t kRetryReads = 3 * (1300 + kSilentLine);      // RetryReads with Retries 3

class ExchangeTest : public LineFixture {
 protected:
  CInstrumentLink link_;
};

struct ExchangeCase {
  const char* name;
  std::function<int(CInstrumentLink&)> run;  // the exchange and the outcome it reports
  Line line;
  std::string wire;
  std::uint64_t lasts;
  int outcome;
  std::uint64_t paced = 0;  // how long the same exchange lasts when paced by the replies
};

// Failure messages name the case, not its bytes.
void PrintTo(const ExchangeCase& row, std::ostream* out) { *out << row.name; }

class FixedExchangeTest : public LineFixture, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(FixedExchangeTest, SendsItsLinesAndWaits) {
  const ExchangeCase& row = GetParam();
  Connect(row.line);
  CInstrumentLink link;
  int outcome = -1;
  EXPECT_EQ(Elapsed([&] { outcome = row.run(link); }), row.lasts);
  EXPECT_EQ(outcome, row.outcome);
  EXPECT_EQ(Wire(), row.wire);
}

// The same bytes and the same outcome, with the waits ended by the replies.
TEST_P(FixedExchangeTest, PacedByTheRepliesItSendsTheSameAndEndsEarly) {
  const ExchangeCase& row = GetParam();
  Connect(row.line);
  testsupport::PacedByReplies paced;
  CInstrumentLink link;
  int outcome = -1;
  EXPECT_EQ(Elapsed([&] { outcome = row.run(link); }), row.paced);
  EXPECT_EQ(outcome, row.outcome);
  EXPECT_EQ(Wire(), row.wire);
}

// As at power-on: the keypad has the instrument.
Line Local() {
  Line line;
  line.config = sim::InstrumentConfig{};
  return line;
}

int QueryOutcome(CInstrumentLink& link, const char* command, std::uint32_t wait_ms) {
  std::uint32_t code = 9;
  return static_cast<int>(link.Query(command, wait_ms, &code)) * 100 + static_cast<int>(code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedExchangeTest,
    ::testing::Values(
        ExchangeCase{"RemoteMode", [](CInstrumentLink& l) { return static_cast<int>(l.SetRemoteMode()); }, Local(),
                     "#KM=R\r", 0, 0, 23},
        ExchangeCase{"LocalMode", [](CInstrumentLink& l) { return l.SetLocalMode(); }, {}, "#KM=L\r", 200 + 400, 0, 23},
        // The instrument wants a checksum on every command: "RE=4".
        ExchangeCase{"LocalModeRefused", [](CInstrumentLink& l) { return l.SetLocalMode(); },
                     linktest::LeftInChecksumMode(), "#KM=L\r", 600, 1, 26},
        ExchangeCase{"ErrorStatus",
                     [](CInstrumentLink& l) {
                       l.QueryErrorStatus();
                       return std::strcmp(l.Reply(), "RE=0\r\n");
                     },
                     {},
                     "#RE?\r",
                     250 + 400,
                     0,
                     22},
        ExchangeCase{"ErrorStatusSilentRetries",
                     [](CInstrumentLink& l) {
                       l.QueryErrorStatus();
                       return static_cast<int>(std::strlen(l.Reply()));
                     },
                     Faulty({"silent"}), "#RE?\r", 250 + kSilentLine + kRetryReads, 0, 250 + kSilentLine + kRetryReads},
        ExchangeCase{"ChecksumOff",
                     [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(false)); },
                     {},
                     "#RE?\r#FC=0\r",
                     650 + 200 + 400,
                     1,
                     45},
        // The 8th byte, the 'C' of FC=0, arrives damaged: the instrument answers an unknown command.
        ExchangeCase{"ChecksumOffRefused",
                     [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(false)); },
                     Faulty({"line-noise=8"}), "#RE?\r#FC=0\r", 1250, 0, 45},
        ExchangeCase{"ChecksumOffSilentCountsAsSuccess",
                     [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(false)); }, Faulty({"silent"}),
                     "#RE?\r#FC=0\r", 250 + kSilentLine + kRetryReads + 200 + kSilentLine, 1,
                     250 + kSilentLine + kRetryReads + 200 + kSilentLine},
        // The register query already carries a checksum the plain instrument finds malformed; the
        // switch itself is taken and answered framed (the reply as the parse leaves it, cut at its
        // line end).
        ExchangeCase{"ChecksumOn",
                     [](CInstrumentLink& l) {
                       const bool switched = l.SetChecksumMode(true);
                       return static_cast<int>(switched) + l.ChecksumMode() + (std::strcmp(l.Reply(), "RE=0:18") == 0);
                     },
                     {},
                     "#RE?:07\r#FC=1:40\r",
                     1250,
                     3,
                     54},
        ExchangeCase{"FaOff",
                     [](CInstrumentLink& l) {
                       l.SendFaOff();
                       return std::strcmp(l.Reply(), "RE=0\r\n");
                     },
                     {},
                     "*9900FA=0\r#RE?\r",
                     200 + 650,
                     0,
                     49},
        ExchangeCase{"Erase",
                     [](CInstrumentLink& l) { return static_cast<int>(l.EraseMemory()); },
                     {},
                     "#RE?\r#MW=A\r#RE?\r",
                     650 + 2500 + 650,
                     1,
                     857},
        // In local mode the erase is refused and the second register read reports it.
        ExchangeCase{"EraseRefused", [](CInstrumentLink& l) { return static_cast<int>(l.EraseMemory()); }, Local(),
                     "#RE?\r#MW=A\r#RE?\r", 3800, 0, 859},
        // Paced by the replies, the erase's own answer is read too: one more silent read.
        ExchangeCase{"EraseSilentFails", [](CInstrumentLink& l) { return static_cast<int>(l.EraseMemory()); },
                     Faulty({"silent"}), "#RE?\r#MW=A\r#RE?\r", 2 * (250 + kSilentLine + kRetryReads) + 2500, 0,
                     2 * (250 + kSilentLine + kRetryReads) + 2500 + kSilentLine},
        ExchangeCase{"RequestFile",
                     [](CInstrumentLink& l) {
                       l.RequestFile("PT-101");
                       l.RequestFile(nullptr);
                       return 0;
                     },
                     {},
                     "#MU=PT-101\r",
                     1300,
                     0},
        ExchangeCase{"QueryValue",
                     [](CInstrumentLink& l) { return QueryOutcome(l, "SN?", 500); },
                     {},
                     "#SN?\r",
                     600 + 400,
                     0,
                     29},
        ExchangeCase{"QueryErrorCodeIsStillSuccess", [](CInstrumentLink& l) { return QueryOutcome(l, "MS?", 1000); },
                     linktest::LeftInChecksumMode(), "#MS?\r", 1300 + 400, 4, 25},
        ExchangeCase{"QuerySilent", [](CInstrumentLink& l) { return QueryOutcome(l, "MS?", 100) / 100; },
                     Faulty({"silent"}), "#MS?\r", 200 + kSilentLine, 2, 200 + kSilentLine},
        // "MS=0" and the cable is pulled: a reply without its line end.
        ExchangeCase{"QueryIncompleteReply", [](CInstrumentLink& l) { return QueryOutcome(l, "MS?", 100) / 100; },
                     Faulty({"unplug-after=4"}), "#MS?\r", 200 + kSilentLine, 1, 200 + kSilentLine},
        ExchangeCase{"QueryTooLong",
                     [](CInstrumentLink& l) { return QueryOutcome(l, std::string(94, 'Q').c_str(), 100) / 100; },
                     {},
                     "",
                     0,
                     1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ExchangeTest, RetryReadsFollowsTheRetriesSettingAtEachCall) {
  Connect({.faults = {"silent"}});
  for (std::uint8_t retries : {0, 1, 5}) {
    TheDriverSettings().Retries = retries;
    EXPECT_EQ(Elapsed([&] { link_.RetryReads(); }), retries * (1300 + kSilentLine)) << int{retries};
  }
  // A slow instrument's reply, arriving 6 s after the command, ends the retries at the second.
  Connect({.faults = {"slow=6000"}});
  ASSERT_EQ(link_.SendCommand("RE?"), LinkOk);
  EXPECT_EQ(Elapsed([&] { link_.RetryReads(); }), 1300 + kSilentLine + 1300 + 400);
  EXPECT_STREQ(link_.Reply(), "RE=0\r\n");
}

TEST_F(ExchangeTest, EverySendDiscardsStaleInputAndTheOldReply) {
  ASSERT_EQ(link_.SendCommand("SN?"), LinkOk);
  platform::sleep_ms(100);
  ASSERT_GT(TheSerialPort().BytesAvailable(), 0u);  // the answer nobody read
  std::strcpy(link_.ReplyBuffer(), "OLD");
  EXPECT_EQ(link_.SendCommand("RE?"), LinkOk);
  EXPECT_STREQ(link_.Reply(), "");
  EXPECT_EQ(link_.ReadReply(), PortDone);
  EXPECT_STREQ(link_.Reply(), "RE=0\r\n");
}

TEST_F(ExchangeTest, ARemoteModeAnswerIsDiscardedByTheNextSend) {
  Connect(Local());
  EXPECT_EQ(link_.SetRemoteMode(), LinkOk);
  char serial[20];
  EXPECT_TRUE(link_.QuerySerialNumber(serial, sizeof serial));
  EXPECT_STREQ(link_.Reply(), "SN=74012345\r\n");
  EXPECT_TRUE(engine_->instrument().remote());
}

TEST_F(ExchangeTest, SendingNeedsTextAndAnOpenPort) {
  EXPECT_EQ(link_.SendCommand(nullptr), LinkFailed);
  EXPECT_EQ(link_.SendRaw(nullptr, 3), LinkCommError);
  EXPECT_EQ(link_.SendCommand(std::string(94, 'X').c_str()), LinkFailed);
  std::uint32_t code = 0;
  EXPECT_EQ(link_.Query(nullptr, 0, &code), LinkFailed);
  EXPECT_EQ(link_.Query("SN?", 0, nullptr), LinkFailed);
  EXPECT_TRUE(Wire().empty());

  TheSerialPort().ClosePort();
  EXPECT_EQ(link_.SendCommand("RE?"), LinkCommError);
  EXPECT_EQ(link_.SendRaw("#RE?\r", 5), LinkCommError);
  EXPECT_EQ(link_.Query("SN?", 0, &code), LinkCommError);
  EXPECT_EQ(link_.ReadReply(), PortNotOpen);
  EXPECT_EQ(Elapsed([&] { link_.SendFaOff(); }), 0u);
  EXPECT_FALSE(link_.EraseMemory());
  EXPECT_TRUE(Wire().empty());
}

TEST_F(ExchangeTest, EraseWhoseCommandWasNotWrittenFails) {
  Connect({.files = {{"PT-101", "\"NM:PT-101\r\""}}});
  // The first write is the register read before the erase, the second the erase itself.
  platform::ArmFailure(platform::FailurePoint::SerialWrite, 2, platform::FailureMode::Once);
  const bool erased = link_.EraseMemory();
  platform::DisarmFailures();
  EXPECT_FALSE(erased);
  EXPECT_TRUE(engine_->instrument().store().Read("PT-101").has_value());
}

TEST_F(ExchangeTest, SendRawWritesTheBytesAsTheyAre) {
  const std::string probe = "#RE?\r";
  EXPECT_EQ(link_.SendRaw(probe.data(), static_cast<int>(probe.size())), LinkOk);
  EXPECT_EQ(Wire(), "#RE?\r");
  Connect({.options = {.fail_writes = true}});
  EXPECT_EQ(link_.SendRaw(probe.data(), static_cast<int>(probe.size())), LinkCommError);
}

TEST_F(ExchangeTest, AReplyLongerThanTheBufferIsCutAndTheRestDiscarded) {
  Line line{.files = {{"BIG.TXT", std::string(2000, 'M') + "\r\nNEXT\r\n"}}};
  line.config.pacing = false;  // the whole file is there before the first byte is read
  Connect(line);
  std::uint32_t code = 0;
  EXPECT_EQ(link_.Query("MU=BIG.TXT", 0, &code), LinkFailed);
  EXPECT_EQ(std::string(link_.Reply()), std::string(CInstrumentLink::kReplySize - 1, 'M'));
  EXPECT_EQ(TheSerialPort().BytesAvailable(), 0u);
  platform::sleep_ms(1000);
  EXPECT_EQ(TheSerialPort().BytesAvailable(), 0u);
}

TEST_F(ExchangeTest, DestructionReturnsTheInstrumentToLocalModeOnlyWithAnOpenPort) {
  { CInstrumentLink link; }
  EXPECT_EQ(Wire(), "#KM=L\r");
  EXPECT_FALSE(engine_->instrument().remote());
  TheSerialPort().ClosePort();
  { CInstrumentLink link; }
  EXPECT_EQ(Wire(), "#KM=L\r");
}

class BulkTextTest : public ExchangeTest {
 protected:
  void TearDown() override {
    platform::BulkFree(block_);
    ExchangeTest::TearDown();
  }
  platform::BulkHandle block_ = nullptr;
  std::uint32_t total_ = 0;
  char* first_ = nullptr;
  char* last_ = nullptr;
};

TEST_F(BulkTextTest, HandsOverTheRequestedFileLocked) {
  // The spaces of the file come as NUL bytes and are handed over as spaces again.
  const std::string file = "FILENAME\tPT-101.1\r\nUSER ID\tRSANTOS\r\nRESULT\tPASS\r\n";
  Connect({.faults = {"nul-in-transfer"}, .files = {{"PT-101.1", file}}});
  link_.RequestFile("PT-101.1");
  ASSERT_TRUE(link_.ReadBulkText(&block_, &total_, &first_, &last_));
  EXPECT_EQ(Wire(), "#MU=PT-101.1\r");
  EXPECT_EQ(total_, file.size());
  EXPECT_EQ(std::string(first_, static_cast<std::size_t>(last_ - first_ + 1)), file);
  EXPECT_EQ(last_[1], '\0');
  platform::BulkUnlock(block_);
}

// Paced by the replies, a transfer ends where the instrument says it does: a listing at its
// empty line, a file at the size the listing gave, a refusal at its line; anything else when
// the line has been quiet for as long as the fixed waits allow.
TEST_F(BulkTextTest, PacedByTheRepliesATransferEndsWithItsLastByte) {
  // The request's 13 bytes reach the instrument in 13.5 ms at 9600 baud; 50 ms later come 32
  // bytes, the last of them 33.3 ms after the first; a transfer that reached its listed length
  // is followed by a settle of four bytes' time (5 ms) on a line that delivers each byte as it
  // comes.
  const std::string file = "FILENAME\tPT-101.1\r\nRESULT\tPASS\r\n";
  Connect({.files = {{"PT-101.1", file}}});
  testsupport::PacedByReplies paced;
  struct Case {
    const char* name;
    bool listed;  // the directory was read first
    std::string want;
    std::uint64_t lasts;
  } cases[] = {
      {"PT-101.1", true, file, 13 + 50 + 34 + 5},
      {"PT-101.1", false, file, 13 + 50 + 34 + 250},
      {"NONE.1", true, "!RE=20\r\n", 11 + 50 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.listed ? " listed" : ""));
    link_.Directory().clear();
    if (c.listed) {
      // "#ML?\r" (5.2 ms), then "ML=1", one entry line and the empty line: 46 bytes, read as
      // they arrive.
      EXPECT_EQ(Elapsed([&] { EXPECT_TRUE(link_.ReadDirectory()); }), 6 + 50 + 48);
    }
    bool received = false;
    EXPECT_EQ(Elapsed([&] {
                link_.RequestFile(c.name);
                received = link_.ReadBulkText(&block_, &total_, &first_, &last_);
              }),
              c.lasts);
    ASSERT_TRUE(received);
    EXPECT_EQ(std::string(first_, total_), c.want);
    platform::BulkUnlock(block_);
    platform::BulkFree(block_);
    block_ = nullptr;
  }
}

TEST_F(BulkTextTest, PacedByTheRepliesAFileLongerThanListedComesWhole) {
  // A listing that understates a file (or bytes added on the way) must not cut it short: what
  // follows the listed length without a pause belongs to it.
  const std::string file = "FILENAME\tPT-101.1\r\nRESULT\tPASS\r\n";
  Connect({.files = {{"PT-101.1", file}}});
  testsupport::PacedByReplies paced;
  ASSERT_TRUE(link_.ReadDirectory());
  ASSERT_EQ(link_.Directory().size(), 1u);
  std::strcpy(link_.Directory().front()->second_column, "10");
  link_.RequestFile("PT-101.1");
  ASSERT_TRUE(link_.ReadBulkText(&block_, &total_, &first_, &last_));
  EXPECT_EQ(std::string(first_, total_), file);
  platform::BulkUnlock(block_);
  platform::BulkFree(block_);
  block_ = nullptr;
}

// A USB adapter's latency timer: the bytes that came from the line are handed on together
// every `period` ms, not one by one.
class AdapterDelivery final : public testsupport::PassThrough {
 public:
  AdapterDelivery(std::shared_ptr<sim::Engine> engine, std::uint64_t period)
      : PassThrough(std::move(engine)), period_(period) {}
  void Collect(std::vector<std::uint8_t>& out) override {
    PassThrough::Collect(held_);
    if (platform::now_ms() % period_ != 0) return;
    out.insert(out.end(), held_.begin(), held_.end());
    held_.clear();
  }
  std::optional<std::uint64_t> NextArrival() override {
    std::optional<std::uint64_t> next = PassThrough::NextArrival();
    if (!held_.empty()) next = platform::now_ms();
    if (!next) return std::nullopt;
    return (*next + period_ - 1) / period_ * period_;
  }

 private:
  std::uint64_t period_;
  std::vector<std::uint8_t> held_;
};

// Bytes the listing does not count come on the heels of the file: on a line that hands each
// byte on as it comes they follow within a byte's time, through an adapter that hands them on
// every 16 ms they come in its next packet. The settle after the listed length is sized by the
// gaps the line showed, so the file comes whole through either, and the direct line waits
// only a few milliseconds for what does not come.
TEST_F(BulkTextTest, PacedByTheRepliesTheSettleAfterAFileFollowsTheLine) {
  const std::string file = "FILENAME\tPT-101.1\r\nRESULT\tPASS\r\n";
  // The request's 13 bytes, 13.5 ms where the line paces what the host sends.
  constexpr std::uint64_t kRequest = 14;
  struct Case {
    const char* line;
    std::uint64_t period;  // 0: each byte as it comes
    const char* listed;
    std::uint64_t at_most_ms;  // the request to the end of the read
  } cases[] = {
      {"direct, listed whole", 0, "32", kRequest + 50 + 34 + 5},
      {"direct, listed short", 0, "10", kRequest + 50 + 34 + 5},
      {"adapter, listed whole", 16, "32", kRequest + 50 + 34 + 16 + 2 * 16},
      {"adapter, listed short", 16, "10", kRequest + 50 + 34 + 16 + 2 * 16},
      {"adapter, listed at its first packet's end", 16, "15", kRequest + 50 + 34 + 16 + 2 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Connect({.files = {{"PT-101.1", file}}});
    if (c.period > 0) {
      TheSerialPort().ClosePort();
      testsupport::PlugIn(std::make_shared<AdapterDelivery>(engine_, c.period));
      ASSERT_TRUE(testsupport::OpenPort());
    }
    testsupport::PacedByReplies paced;
    link_.Directory().clear();
    ASSERT_TRUE(link_.ParseDirectoryLine((std::string("PT-101.1\t") + c.listed + "\tASFOUND\tD ").c_str(), 64));
    bool received = false;
    EXPECT_LE(Elapsed([&] {
                link_.RequestFile("PT-101.1");
                received = link_.ReadBulkText(&block_, &total_, &first_, &last_);
              }),
              c.at_most_ms);
    ASSERT_TRUE(received);
    EXPECT_EQ(std::string(first_, total_), file);
    platform::BulkUnlock(block_);
    platform::BulkFree(block_);
    block_ = nullptr;
  }
}

TEST_F(BulkTextTest, PacedByTheRepliesAListingWithoutItsEndFailsAsBefore) {
  Connect({.faults = {"cut-listing"}, .files = {{"PT-101.1", "RESULT\tPASS\r\n"}}});
  testsupport::PacedByReplies paced;
  EXPECT_FALSE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());
}

// On a line that never falls silent a transfer of known size ends a few seconds after its
// bytes take on the line, in both pacings: the listing bounded by the entries its first line
// announces, a file by the size the listing gives; not after the minutes the instrument's whole
// memory would take.
TEST_F(BulkTextTest, OnAChatteringLineATransferOfKnownSizeEndsSecondsAfterItsBytes) {
  const std::string file(2000, 'F');  // 2.1 s on the line
  for (const bool reply_driven : {false, true}) {
    SCOPED_TRACE(reply_driven ? "paced by the replies" : "fixed waits");
    Connect({.faults = {"chatter=20"}, .files = {{"A", "x"}, {"A.1", file}}});
    TheDriverSettings().ReplyDriven = reply_driven ? 1 : 0;
    // 3.7 s of waiting for the first line, then two entries and the empty line.
    EXPECT_LE(Elapsed([&] { static_cast<void>(link_.ReadDirectory()); }), 9'000u);
    link_.Directory().clear();
    ASSERT_TRUE(link_.ParseDirectoryLine(("A.1\t" + std::to_string(file.size()) + "\tASFOUND\tD ").c_str(), 64));
    // 1.3 s before the file, 2.1 s of it, then at most the margin.
    EXPECT_LE(Elapsed([&] {
                link_.RequestFile("A.1");
                static_cast<void>(link_.ReadBulkText(&block_, &total_, &first_, &last_));
              }),
              7'500u);
    platform::BulkFree(block_);
    block_ = nullptr;
  }
  TheDriverSettings().ReplyDriven = 0;
}

TEST_F(BulkTextTest, NothingComingFailsWithEmptyOutputs) {
  Connect({.faults = {"silent"}, .files = {{"PT-101.1", "RESULT\tPASS\r\n"}}});
  link_.RequestFile("PT-101.1");
  EXPECT_FALSE(link_.ReadBulkText(&block_, &total_, &first_, &last_));
  EXPECT_EQ(total_, 0u);
  EXPECT_EQ(first_, nullptr);
  EXPECT_EQ(last_, nullptr);
  EXPECT_FALSE(link_.ReadBulkText(nullptr, &total_, &first_, &last_));
}

}  // namespace
