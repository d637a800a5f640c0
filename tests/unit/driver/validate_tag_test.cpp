// ValidateTag through ICalibratorInfo: no session, no traffic, the translator's answer.
#include <gtest/gtest.h>

#include "tests/unit/driver/download_fixture.h"

namespace downloadtest {
namespace {

// Calls ValidateTag after Attach alone, then after Connect, where DownloadTag refuses the very tag
// that validated. Validate expects the S_OK return itself and hands back just the status, so the
// tests compare nothing else.
class ValidateTagTest : public DownloadFixture {
 protected:
  tagFCISTATUS Validate(TagFixture& tag) {
    auto status = kUnset;
    EXPECT_EQ((*driver_)->ValidateTag(&tag.comm, &tag.in, &tag.out, &tag.relation, &tag.test, &status), S_OK);
    return status;
  }
};

TEST_F(ValidateTagTest, AnswersWithoutASessionAndSendsNothing) {
  Attach();
  TagFixture tag;
  EXPECT_EQ(Validate(tag), FCI_OK);
  tag.in.PressureData.wPressureType = 3;
  EXPECT_EQ(Validate(tag), FCI_ERR_IN_TYPE);
  EXPECT_EQ((*driver_)->ValidateTag(&tag.comm, &tag.in, &tag.out, &tag.relation, nullptr, nullptr), S_OK);
  auto status = kUnset;
  (*driver_)->ValidateTag(&tag.comm, &tag.in, &tag.out, &tag.relation, nullptr, &status);
  // A missing test record is reported through the status; the return value is S_OK in the call
  // before, even with no status pointer to fill.
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_TRUE(sim_->line->WritesStartingWith("").empty());
}

TEST_F(ValidateTagTest, LeavesTheDeviceChecksToDownloadTag) {
  sim::InstrumentConfig config;
  config.model = "HVC740IS";  // supplies no loop power
  Connect(config);
  TagFixture tag;
  EXPECT_EQ(Validate(tag), FCI_OK);
  EXPECT_EQ(Download(tag).status, FCI_ERR_POWER);
}

}  // namespace
}  // namespace downloadtest
