// The procedure transfer of the link: the MD command in one write in both framings, and the
// status that the error register after the transfer gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "tests/support/recording_line.h"

namespace downloadtest {
namespace {

using downloadtest::PrintTo;  // table cases print their name

const std::string kProcedure =
    "\"NM:PT-101\rT:G\rIL:0.0 psi\rIH:100.0 psi\rOL:4.0 mA\rOH:20.0 mA\rNP:2\rMP:\rTO:0.50%% SPAN\rIC=I\r"
    "OC=PA\rOU=16\rIU=60\rUV=1\rTA=4.00,20.00,0.00,100.00,0,0,0.50\rTF\rTP=0.0,0.2500,1\rTP=100.0,0.2500,1\r\"";

class SendProcedureTest : public ::testing::Test, protected testsupport::SimulatedLine {
 protected:
  void Open(sim::InstrumentConfig config, platform::LoopOptions options = {}) {
    config.remote = true;
    sim_ = std::make_unique<SimLine>(config, options);
    ASSERT_TRUE(testsupport::OpenPort());
    link_ = std::make_unique<CInstrumentLink>();
  }
  void TearDown() override {
    link_.reset();
    TheSerialPort().ClosePort();
    sim_.reset();
  }

  std::unique_ptr<SimLine> sim_;
  std::unique_ptr<CInstrumentLink> link_;
};

TEST_F(SendProcedureTest, StoresTheTextSentInOneWriteEndingInItsQuoteAndCr) {
  Open({});
  sim_->line->Forget();
  const auto start = platform::now_ms();
  EXPECT_EQ(link_->SendProcedure(kProcedure.c_str()), FCI_OK);
  // The store wait alone is 3.7 s of pulses and sleeps.
  EXPECT_GE(platform::now_ms() - start, 3700u);
  const auto writes = sim_->line->WritesStartingWith("#MD=");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "#MD=" + kProcedure + "\r");
  EXPECT_EQ(sim_->line->WritesStartingWith("#RE?").size(), 2u);
  EXPECT_EQ(sim_->store->Read("PT-101"), kProcedure);
}

// Paced by the replies, an instrument that took the procedure whole answers it once, "RE=0",
// and the register query follows that answer at once; an answer holding an error may be the
// first of many (a procedure spoiled before its opening quotation mark brings one for each of
// its lines), so the line must have been quiet 250 ms before the query goes out.
TEST_F(SendProcedureTest, PacedByTheRepliesOnlyAnErrorAnswerIsFollowedByAQuiet) {
  testsupport::PacedByReplies paced;
  std::uint64_t took[2] = {};
  for (const bool full : {false, true}) {
    sim::InstrumentConfig config;
    std::string error;
    if (full) {
      ASSERT_TRUE(config.faults.Add("memory-full", error)) << error;
    }
    Open(config);
    took[full ? 1 : 0] =
        Elapsed([&] { EXPECT_EQ(link_->SendProcedure(kProcedure.c_str()), full ? FCI_MEM_FULL : FCI_OK); });
    TearDown();
  }
  // "RE=400" and its register answer are four bytes longer than "RE=0" and "RE=0": 5 ms.
  EXPECT_GE(took[1], took[0] + 250);
  EXPECT_LE(took[1], took[0] + 250 + 6);
}

// Cuts the reply to the first register read after the MD= command down to its first two bytes,
// as a line that fails in mid-reply does.
class CutAfterTransfer final : public testsupport::PassThrough {
 public:
  using PassThrough::PassThrough;
  void Receive(const std::uint8_t* data, std::size_t count) override {
    const std::string written(reinterpret_cast<const char*>(data), count);
    if (written.rfind("#MD=", 0) == 0) {
      stage_ = 1;
    } else if (stage_ == 1 && written == "#RE?\r") {
      stage_ = 2;
    } else if (stage_ == 2) {
      stage_ = 3;
    }
    PassThrough::Receive(data, count);
  }
  void Collect(std::vector<std::uint8_t>& out) override {
    std::vector<std::uint8_t> arrived;
    PassThrough::Collect(arrived);
    for (std::uint8_t byte : arrived) {
      if (stage_ != 2 || kept_++ < 2) out.push_back(byte);
    }
  }

 private:
  int stage_ = 0;
  int kept_ = 0;
};

TEST_F(SendProcedureTest, ARegisterAnswerCutBeforeItsKeyIsNoSuccess) {
  // The instrument refuses the procedure (local mode), and the answer that says so arrives as
  // "RE" alone: neither that nor silence may pass as stored.
  sim::InstrumentConfig config;
  config.pacing = false;
  auto engine = std::make_shared<sim::Engine>(config);
  testsupport::PlugIn(std::make_shared<CutAfterTransfer>(engine));
  ASSERT_TRUE(testsupport::OpenPort());
  CInstrumentLink link;
  EXPECT_EQ(link.SendProcedure(kProcedure.c_str()), FCI_COMM_ERROR);
  EXPECT_FALSE(engine->instrument().store().Read("PT-101").has_value());
  TheSerialPort().ClosePort();
  platform::DetachAllLoopPeers();
}

TEST_F(SendProcedureTest, InChecksumModeTheInstrumentAcceptsTheFramedCommand) {
  Open({});
  ASSERT_TRUE(link_->SetChecksumMode(true));
  sim_->line->Forget();
  EXPECT_EQ(link_->SendProcedure(kProcedure.c_str()), FCI_OK);
  const auto writes = sim_->line->WritesStartingWith("#MD=");
  ASSERT_EQ(writes.size(), 1u);
  const std::string framed = "#MD=" + kProcedure + ":";
  char digits[4] = {};
  ASSERT_TRUE(CInstrumentLink::ComputeChecksum(framed.c_str(), framed.size(), digits, sizeof digits));
  EXPECT_EQ(writes[0], framed + digits + "\r");
  EXPECT_EQ(sim_->store->Read("PT-101"), kProcedure);
}

struct RegisterCase {
  const char* name;
  std::string fault;
  std::size_t capacity;
  tagFCISTATUS expected;
};

class SendProcedureRegisterTest : public SendProcedureTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(SendProcedureRegisterTest, ErrorRegisterAfterTheTransferGivesTheStatus) {
  sim::InstrumentConfig config = WithFault(GetParam().fault);
  config.capacity = GetParam().capacity;
  Open(config);
  EXPECT_EQ(link_->SendProcedure(kProcedure.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendProcedureRegisterTest,
                         ::testing::Values(RegisterCase{"Stored", "", 131072, FCI_OK},
                                           RegisterCase{"NoRoomForTheBytes", "", 100, FCI_MEM_FULL},
                                           RegisterCase{"Register400", "error-stuck=400", 131072, FCI_MEM_FULL},
                                           RegisterCase{"Register800", "error-stuck=800", 131072, FCI_MEM_FULL},
                                           RegisterCase{"Register1", "error-stuck=1", 131072, FCI_COMM_ERROR},
                                           RegisterCase{"Register1400", "error-stuck=1400", 131072, FCI_MEM_FULL},
                                           RegisterCase{"NoAnswer", "no-answer=RE?", 131072, FCI_COMM_ERROR},
                                           RegisterCase{"Silent", "silent", 131072, FCI_COMM_ERROR}),
                         [](const ::testing::TestParamInfo<RegisterCase>& c) { return std::string(c.param.name); });

TEST_F(SendProcedureTest, RefusedProcedureIsACommunicationError) {
  Open({});
  // Not a procedure the instrument can keep (no NM: line): 0x0040.
  EXPECT_EQ(link_->SendProcedure("\"TF\r\""), FCI_COMM_ERROR);
  EXPECT_TRUE(sim_->store->List().empty());
}

TEST_F(SendProcedureTest, ClosedPortFailedWriteAndMissingText) {
  Open({});
  EXPECT_EQ(link_->SendProcedure(nullptr), FCI_FAILED);
  TheSerialPort().ClosePort();
  EXPECT_EQ(link_->SendProcedure(kProcedure.c_str()), FCI_COMM_ERROR);
  EXPECT_EQ(link_->SendProcedure(nullptr), FCI_COMM_ERROR);  // the port is looked at first
  TearDown();

  platform::LoopOptions options;
  options.fail_writes = true;
  Open({}, options);
  EXPECT_EQ(link_->SendProcedure(kProcedure.c_str()), FCI_COMM_ERROR);
}

}  // namespace
}  // namespace downloadtest
