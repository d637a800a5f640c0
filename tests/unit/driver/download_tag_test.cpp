// The download methods of the driver object against the simulated instrument: what reaches
// the instrument's memory, the memory check before validation, the statuses of the transfer,
// the cleared buffer, and the session and argument checks of all four methods.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/unit/driver/download_fixture.h"

namespace downloadtest {
namespace {

using downloadtest::PrintTo;  // table cases print their name

// The worked pressure transmitter of TagFixture as the instrument keeps it.
const std::string kPt101 =
    "\"NM:PT-101\rT:G\rIL:0.0 psi\rIH:100.0 psi\rOL:4.0 mA\rOH:20.0 mA\rNP:5\rMP:\rTO:0.50%% SPAN\rIC=I\r"
    "OC=PA\rOU=16\rIU=60\rUV=1\rTA=4.00,20.00,0.00,100.00,0,0,0.50\rTF\rTN=Enter, USER ID;\rTN=Enter, DUT S/N;\r"
    "TM=Isolate valve           ;\rTP=0.0,0.2500,1\rTP=25.0,0.2500,1\rTP=50.0,0.2500,1\rTP=75.0,0.2500,1\r"
    "TP=100.0,0.2500,1\r\"";

class DownloadTagTest : public DownloadFixture {};

TEST_F(DownloadTagTest, WorkedExampleIsStoredUnderItsTagInOneMdWrite) {
  Connect();
  TagFixture tag;
  const auto outcome = Download(tag);
  EXPECT_EQ(outcome.status, FCI_OK);
  EXPECT_EQ(outcome.location, "PT-101");
  EXPECT_EQ(sim_->store->Read("PT-101"), kPt101);
  const auto writes = sim_->line->WritesStartingWith("#MD=");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "#MD=" + kPt101 + "\r");
  EXPECT_TRUE(BufferIsClear());
}

struct TransferCase {
  const char* name;
  std::string fault;
  std::function<void(TagFixture&)> change;  // null: the worked example as it is
  tagFCISTATUS expected;
  bool location;  // whether the location is handed out
  bool sent;      // whether an MD command went out
};

class DownloadTagOutcomeTest : public DownloadFixture, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(DownloadTagOutcomeTest, StatusLocationAndAClearedBuffer) {
  Connect(WithFault(GetParam().fault));
  TagFixture tag;
  if (GetParam().change) GetParam().change(tag);
  const auto outcome = Download(tag);
  EXPECT_EQ(outcome.status, GetParam().expected);
  EXPECT_EQ(outcome.location_given, GetParam().location);
  if (GetParam().location) {
    EXPECT_EQ(outcome.location, "PT-101");
  }
  EXPECT_EQ(sim_->line->WritesStartingWith("#MD=").size(), GetParam().sent ? 1u : 0u);
  EXPECT_TRUE(BufferIsClear());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadTagOutcomeTest,
    ::testing::Values(
        TransferCase{"Stored", "", nullptr, FCI_OK, true, true},
        TransferCase{"Register400", "error-stuck=400", nullptr, FCI_MEM_FULL, true, true},
        TransferCase{"Register800", "error-stuck=800", nullptr, FCI_MEM_FULL, true, true},
        TransferCase{"Register1", "error-stuck=1", nullptr, FCI_COMM_ERROR, true, true},
        TransferCase{"NoMemoryAnswer", "no-answer=MS?", nullptr, FCI_COMM_ERROR, false, false},
        TransferCase{"MemoryReportedFull", "memory-full", nullptr, FCI_MEM_FULL, false, false},
        TransferCase{"DefinitionRefused", "", [](TagFixture& f) { f.relation.RelType = FCI_RELTYPE_TABLE; },
                     FCI_ERR_RELATION, false, false},
        TransferCase{"TagRefused", "", [](TagFixture& f) { f.tag = u"PT.101"; }, FCI_ERR_TAG, false, false}),
    [](const ::testing::TestParamInfo<TransferCase>& c) { return std::string(c.param.name); });

struct MemoryCase {
  const char* name;
  std::size_t filled;  // of 10000 bytes
  bool valid;          // whether the definition is one the instrument can run
  tagFCISTATUS expected;
};

class DownloadTagMemoryTest : public DownloadFixture, public ::testing::WithParamInterface<MemoryCase> {};

// Open sets PctMemUsable to 50: 50.0 % used is allowed, 50.1 % refuses even a definition that
// validation would refuse, since the memory is asked first.
TEST_P(DownloadTagMemoryTest, UseAbovePctMemUsableRefusesBeforeValidation) {
  sim::InstrumentConfig config;
  config.capacity = 10000;
  Connect(config);
  Fill(GetParam().filled);
  TagFixture tag;
  if (!GetParam().valid) tag.test.TestType = FCI_TYPE_SWITCH;
  EXPECT_EQ(Download(tag).status, GetParam().expected);
  EXPECT_TRUE(BufferIsClear());
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadTagMemoryTest,
                         ::testing::Values(MemoryCase{"AtLimit", 5000, true, FCI_OK},
                                           MemoryCase{"AtLimitInvalid", 5000, false, FCI_ERR_TESTTYPE},
                                           MemoryCase{"JustAbove", 5001, true, FCI_MEM_FULL},
                                           MemoryCase{"JustAboveInvalid", 5001, false, FCI_MEM_FULL}),
                         [](const ::testing::TestParamInfo<MemoryCase>& c) { return std::string(c.param.name); });

TEST_F(DownloadTagTest, PowerCheckAgainstTheOpenedModel) {
  sim::InstrumentConfig config;
  config.model = "HVC740IS";
  Connect(config);
  TagFixture tag;
  EXPECT_EQ(Download(tag).status, FCI_ERR_POWER);
  tag.test.Test.wPowerSource = 4;
  EXPECT_EQ(Download(tag).status, FCI_OK);
  EXPECT_NE(sim_->store->Read("PT-101")->find("\rUV=0\r"), std::string::npos);
}

// An instruction that closes the quoted procedure and goes on with a command of its own must
// never reach the line: the results not yet uploaded stay in the instrument.
TEST_F(DownloadTagTest, AnInstructionCannotBecomeACommand) {
  Connect();
  Fill(100);
  TagFixture tag;
  tag.setup = u"x\"\r#MW=A\r";
  const auto outcome = Download(tag);
  EXPECT_EQ(outcome.status, FCI_ERR_TAG);
  EXPECT_FALSE(outcome.location_given);
  EXPECT_TRUE(sim_->line->WritesStartingWith("#MD=").empty());
  EXPECT_EQ(sim_->line->written().find("MW="), std::string::npos);
  EXPECT_TRUE(sim_->store->Read("FILLER.DAT").has_value()) << "the memory was erased";
  EXPECT_TRUE(BufferIsClear());
}

TEST_F(DownloadTagTest, ArgumentsAndSessionAreCheckedFirst) {
  Connect();
  TagFixture tag;
  const auto wrong = Download(tag, session_ + 1);
  EXPECT_EQ(wrong.status, FCI_WRONG_SESSION);
  EXPECT_FALSE(wrong.location_given);

  LPWSTR location = kSentinel;
  auto status = kUnset;
  download_->DownloadTag(session_, tag.tag.data(), nullptr, &tag.comm, &tag.in, &tag.out, &tag.relation, nullptr,
                         nullptr, nullptr, &location, &status);
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_EQ(location, kSentinel);  // refused before the location is touched
  status = kUnset;
  download_->DownloadTag(session_, tag.tag.data(), nullptr, &tag.comm, &tag.in, &tag.out, &tag.relation, &tag.test,
                         nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_EQ(download_->DownloadTag(session_, tag.tag.data(), nullptr, &tag.comm, &tag.in, &tag.out, &tag.relation,
                                   &tag.test, nullptr, nullptr, &location, nullptr),
            S_OK);
  EXPECT_TRUE(sim_->line->WritesStartingWith("#").empty()) << "nothing may reach the instrument";
}

class DownloadMethodsTest : public DownloadFixture {
 protected:
  tagFCISTATUS Start(LONG session) {
    auto status = kUnset;
    EXPECT_EQ(download_->StartDownloading(session, nullptr, &status), S_OK);
    return status;
  }
  tagFCISTATUS Finish(LONG session) {
    auto status = kUnset;
    EXPECT_EQ(download_->FinishDownloading(session, &status), S_OK);
    return status;
  }
  tagFCISTATUS Abort(LONG session) {
    auto status = kUnset;
    EXPECT_EQ(download_->AbortDownload(session, &status), S_OK);
    return status;
  }
};

TEST_F(DownloadMethodsTest, StartDownloadingAdvisesWhenTheMemoryHoldsData) {
  Connect();
  EXPECT_EQ(Start(session_), FCI_OK);
  Fill(1);  // 0.1 % after rounding up
  EXPECT_EQ(Start(session_), FCI_MEM_HAS_DATA);
  TagFixture tag;
  EXPECT_EQ(Download(tag).status, FCI_OK);  // advice only
  EXPECT_EQ(Start(session_ + 1), FCI_WRONG_SESSION);
}

TEST_F(DownloadMethodsTest, StartDownloadingWithoutAnAnswerIsACommunicationError) {
  Connect(WithFault("no-answer=MS?"));
  EXPECT_EQ(Start(session_), FCI_COMM_ERROR);
}

TEST_F(DownloadMethodsTest, FinishSendsNothingAndAbortErasesEvenUnconfirmed) {
  Connect();
  Fill(100);
  EXPECT_EQ(Finish(session_), FCI_OK);  // no StartDownloading before it
  EXPECT_TRUE(sim_->line->WritesStartingWith("#").empty());
  EXPECT_EQ(Finish(session_ + 1), FCI_WRONG_SESSION);
  EXPECT_EQ(Abort(session_ + 1), FCI_WRONG_SESSION);
  EXPECT_FALSE(sim_->store->List().empty());
  EXPECT_EQ(Abort(session_), FCI_OK);
  EXPECT_TRUE(sim_->store->List().empty());
  EXPECT_EQ(sim_->line->WritesStartingWith("#MW=A").size(), 1u);
}

TEST_F(DownloadMethodsTest, AbortReportsOkWhenTheInstrumentDoesNotAnswer) {
  Attach(WithFault("silent"));
  // The failed Open leaves the port open and no session, so 0 passes the session check.
  EXPECT_EQ(driver_->Open().status, FCI_COMM_ERROR);
  EXPECT_EQ(Abort(0), FCI_OK);
  EXPECT_EQ(sim_->line->WritesStartingWith("#MW=A").size(), 1u);
}

TEST_F(DownloadMethodsTest, WithoutASessionZeroPassesTheCheck) {
  Attach();  // port never opened
  TagFixture tag;
  EXPECT_EQ(Start(0), FCI_COMM_ERROR);
  EXPECT_EQ(Download(tag, 0).status, FCI_COMM_ERROR);
  EXPECT_EQ(Finish(0), FCI_OK);
  EXPECT_EQ(Abort(0), FCI_OK);
  EXPECT_EQ(Start(5), FCI_WRONG_SESSION);
}

}  // namespace
}  // namespace downloadtest
