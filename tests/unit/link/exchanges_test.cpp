// The fixed exchanges: the bytes each puts on the wire, its waits, and how it reads the answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "link/instrument_link.h"
#include "tests/unit/link/port_fixture.h"

namespace {

using linktest::PortFixture;

constexpr std::uint64_t kSilentLine = 400 + 260 + 3 * (1000 + 260);  // ReadLine with 3 retries of 1000 ms
constexpr std::uint64_t kRetryReads = 3 * (1300 + kSilentLine);      // RetryReads with Retries 3

class ExchangeTest : public PortFixture {
 protected:
  CInstrumentLink link_;
};

struct ExchangeCase {
  const char* name;
  std::function<int(CInstrumentLink&)> run;  // the exchange and the outcome it reports
  std::vector<std::pair<std::string, std::string>> answers;
  std::string wire;
  std::uint64_t lasts;
  int outcome;
};

class FixedExchangeTest : public PortFixture, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(FixedExchangeTest, SendsItsLinesAndWaits) {
  const ExchangeCase& row = GetParam();
  CInstrumentLink link;
  for (const auto& [line, reply] : row.answers) peer_->Answer(line, reply);
  int outcome = -1;
  EXPECT_EQ(Elapsed([&] { outcome = row.run(link); }), row.lasts);
  EXPECT_EQ(outcome, row.outcome);
  EXPECT_EQ(peer_->Received(), row.wire);
}

const std::pair<std::string, std::string> kNoError{"#RE?\r", "RE=0\r\n"};

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedExchangeTest,
    ::testing::Values(
        ExchangeCase{"RemoteMode", [](CInstrumentLink& l) { return static_cast<int>(l.SetRemoteMode()); },
                     {{"#KM=R\r", "RE=0\r\n"}}, "#KM=R\r", 0, 0},
        ExchangeCase{"LocalMode", [](CInstrumentLink& l) { return l.SetLocalMode(); },
                     {{"#KM=L\r", "RE=0\r\n"}}, "#KM=L\r", 200 + 400, 0},
        ExchangeCase{"LocalModeRefused", [](CInstrumentLink& l) { return l.SetLocalMode(); },
                     {{"#KM=L\r", "RE=4\r\n"}}, "#KM=L\r", 600, 1},
        ExchangeCase{"ErrorStatus",
                     [](CInstrumentLink& l) {
                       l.QueryErrorStatus();
                       return std::strcmp(l.Reply(), "RE=0\r\n");
                     },
                     {kNoError}, "#RE?\r", 250 + 400, 0},
        ExchangeCase{"ErrorStatusSilentRetries",
                     [](CInstrumentLink& l) {
                       l.QueryErrorStatus();
                       return static_cast<int>(std::strlen(l.Reply()));
                     },
                     {}, "#RE?\r", 250 + kSilentLine + kRetryReads, 0},
        ExchangeCase{"ChecksumOff", [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(false)); },
                     {kNoError, {"#FC=0\r", "RE=0\r\n"}}, "#RE?\r#FC=0\r", 650 + 200 + 400, 1},
        ExchangeCase{"ChecksumOffRefused",
                     [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(false)); },
                     {kNoError, {"#FC=0\r", "RE=2\r\n"}}, "#RE?\r#FC=0\r", 1250, 0},
        ExchangeCase{"ChecksumOffSilentCountsAsSuccess",
                     [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(false)); }, {},
                     "#RE?\r#FC=0\r", 250 + kSilentLine + kRetryReads + 200 + kSilentLine, 1},
        ExchangeCase{"ChecksumOn",
                     [](CInstrumentLink& l) { return static_cast<int>(l.SetChecksumMode(true)) + l.ChecksumMode(); },
                     {{"#RE?:07\r", "RE=0:44\r\n"}, {"#FC=1:40\r", "RE=0:44\r\n"}}, "#RE?:07\r#FC=1:40\r", 1250, 2},
        ExchangeCase{"FaOff",
                     [](CInstrumentLink& l) {
                       l.SendFaOff();
                       return 0;
                     },
                     {kNoError}, "*9900FA=0\r#RE?\r", 200 + 650, 0},
        ExchangeCase{"Erase", [](CInstrumentLink& l) { return static_cast<int>(l.EraseMemory()); },
                     {kNoError, {"#MW=A\r", "RE=0\r\n"}}, "#RE?\r#MW=A\r#RE?\r", 650 + 2500 + 650, 1},
        ExchangeCase{"EraseRefused", [](CInstrumentLink& l) { return static_cast<int>(l.EraseMemory()); },
                     {{"#RE?\r", "RE=10\r\n"}}, "#RE?\r#MW=A\r#RE?\r", 3800, 0},
        ExchangeCase{"EraseSilentFails", [](CInstrumentLink& l) { return static_cast<int>(l.EraseMemory()); }, {},
                     "#RE?\r#MW=A\r#RE?\r", 2 * (250 + kSilentLine + kRetryReads) + 2500, 0},
        ExchangeCase{"RequestFile",
                     [](CInstrumentLink& l) {
                       l.RequestFile("PT-101");
                       l.RequestFile(nullptr);
                       return 0;
                     },
                     {}, "#MU=PT-101\r", 1300, 0},
        ExchangeCase{"QueryValue",
                     [](CInstrumentLink& l) {
                       std::uint32_t code = 9;
                       return static_cast<int>(l.Query("SN?", 500, &code)) * 100 + static_cast<int>(code);
                     },
                     {{"#SN?\r", "SN=4711\r\n"}}, "#SN?\r", 600 + 400, 0},
        ExchangeCase{"QueryErrorCodeIsStillSuccess",
                     [](CInstrumentLink& l) {
                       std::uint32_t code = 0;
                       return static_cast<int>(l.Query("MS?", 1000, &code)) * 100 + static_cast<int>(code);
                     },
                     {{"#MS?\r", "RE=1A\r\n"}}, "#MS?\r", 1300 + 400, 26},
        ExchangeCase{"QuerySilent",
                     [](CInstrumentLink& l) {
                       std::uint32_t code = 0;
                       return static_cast<int>(l.Query("MS?", 100, &code));
                     },
                     {}, "#MS?\r", 200 + kSilentLine, 2},
        ExchangeCase{"QueryIncompleteReply",
                     [](CInstrumentLink& l) {
                       std::uint32_t code = 0;
                       return static_cast<int>(l.Query("MS?", 100, &code));
                     },
                     {{"#MS?\r", "MS=4"}}, "#MS?\r", 200 + kSilentLine, 1},
        ExchangeCase{"QueryTooLong",
                     [](CInstrumentLink& l) {
                       std::uint32_t code = 0;
                       return static_cast<int>(l.Query(std::string(94, 'Q').c_str(), 100, &code));
                     },
                     {}, "", 0, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ExchangeTest, RetryReadsFollowsTheRetriesSettingAtEachCall) {
  for (std::uint8_t retries : {0, 1, 5}) {
    TheDriverSettings().Retries = retries;
    EXPECT_EQ(Elapsed([&] { link_.RetryReads(); }), retries * (1300 + kSilentLine)) << int{retries};
  }
  // A reply arriving during the retries ends them.
  TheDriverSettings().Retries = 3;
  peer_->SendAt(platform::now_ms() + 6000, "RE=0\r\n");
  EXPECT_EQ(Elapsed([&] { link_.RetryReads(); }), 1300 + kSilentLine + 1300 + 400);
  EXPECT_STREQ(link_.Reply(), "RE=0\r\n");
}

TEST_F(ExchangeTest, EverySendDiscardsStaleInputAndTheOldReply) {
  peer_->Answer("#RE?\r", "RE=0\r\n");
  peer_->Send("STALE\r\n");
  std::strcpy(link_.ReplyBuffer(), "OLD");
  EXPECT_EQ(link_.SendCommand("RE?"), LinkOk);
  EXPECT_STREQ(link_.Reply(), "");
  EXPECT_EQ(link_.ReadReply(), PortDone);
  EXPECT_STREQ(link_.Reply(), "RE=0\r\n");
}

TEST_F(ExchangeTest, ARemoteModeAnswerIsDiscardedByTheNextSend) {
  peer_->Answer("#KM=R\r", "RE=0\r\n");
  peer_->Answer("#SN?\r", "SN=1\r\n", 100);
  EXPECT_EQ(link_.SetRemoteMode(), LinkOk);
  std::uint32_t code = 0;
  EXPECT_EQ(link_.Query("SN?", 100, &code), LinkOk);
  EXPECT_STREQ(link_.Reply(), "SN=1\r\n");
}

TEST_F(ExchangeTest, SendingNeedsTextAndAnOpenPort) {
  EXPECT_EQ(link_.SendCommand(nullptr), LinkFailed);
  EXPECT_EQ(link_.SendRaw(nullptr, 3), LinkCommError);
  EXPECT_EQ(link_.SendCommand(std::string(94, 'X').c_str()), LinkFailed);
  std::uint32_t code = 0;
  EXPECT_EQ(link_.Query(nullptr, 0, &code), LinkFailed);
  EXPECT_EQ(link_.Query("SN?", 0, nullptr), LinkFailed);
  EXPECT_TRUE(peer_->Received().empty());

  TheSerialPort().ClosePort();
  EXPECT_EQ(link_.SendCommand("RE?"), LinkCommError);
  EXPECT_EQ(link_.SendRaw("#RE?\r", 5), LinkCommError);
  EXPECT_EQ(link_.Query("SN?", 0, &code), LinkCommError);
  EXPECT_EQ(link_.ReadReply(), PortNotOpen);
  EXPECT_EQ(Elapsed([&] { link_.SendFaOff(); }), 0u);
  EXPECT_FALSE(link_.EraseMemory());
}

TEST_F(ExchangeTest, SendRawWritesTheBytesAsTheyAre) {
  const std::string probe = "#RE?\r";
  EXPECT_EQ(link_.SendRaw(probe.data(), static_cast<int>(probe.size())), LinkOk);
  EXPECT_EQ(peer_->Received(), "#RE?\r");
  OpenWith({.fail_writes = true}, 3);
  EXPECT_EQ(link_.SendRaw(probe.data(), static_cast<int>(probe.size())), LinkCommError);
}

TEST_F(ExchangeTest, AReplyLongerThanTheBufferIsCutAndTheRestDiscarded) {
  peer_->Answer("#ML?\r", std::string(2000, 'M') + "\r\nNEXT\r\n");
  std::uint32_t code = 0;
  EXPECT_EQ(link_.Query("ML?", 0, &code), LinkFailed);
  EXPECT_EQ(std::strlen(link_.Reply()), CInstrumentLink::kReplySize - 1);
  EXPECT_EQ(TheSerialPort().BytesAvailable(), 0u);
}

TEST_F(ExchangeTest, DestructionReturnsTheInstrumentToLocalModeOnlyWithAnOpenPort) {
  { CInstrumentLink link; }
  EXPECT_EQ(peer_->Received(), "#KM=L\r");
  TheSerialPort().ClosePort();
  { CInstrumentLink link; }
  EXPECT_EQ(peer_->Received(), "#KM=L\r");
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
  const std::string file = std::string("NM:PT-101\r\nTA=2\0X\r\n", 19) + "\r\n";
  peer_->Answer("#MU=PT-101\r", file, 300);
  link_.RequestFile("PT-101");
  ASSERT_TRUE(link_.ReadBulkText(&block_, &total_, &first_, &last_));
  EXPECT_EQ(total_, file.size());
  EXPECT_EQ(std::string(first_, static_cast<std::size_t>(last_ - first_ + 1)), "NM:PT-101\r\nTA=2 X\r\n\r\n");
  EXPECT_EQ(last_[1], '\0');
  platform::BulkUnlock(block_);
}

TEST_F(BulkTextTest, NothingComingFailsWithEmptyOutputs) {
  EXPECT_FALSE(link_.ReadBulkText(&block_, &total_, &first_, &last_));
  EXPECT_EQ(total_, 0u);
  EXPECT_EQ(first_, nullptr);
  EXPECT_EQ(last_, nullptr);
  EXPECT_FALSE(link_.ReadBulkText(nullptr, &total_, &first_, &last_));
}

}  // namespace
