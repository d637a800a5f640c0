// One answer spoiled on the line, over the listing and every line kind of a result file
// (tests/support/spoiled_answers.h), in both pacings: the count and the upload report what the
// case says, no result is taken as whole that is not the instrument's, a host that erases only
// after a complete upload erases nothing that did not come whole, and the instrument's memory
// is as it was.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "host/instrument/upload_check.h"
#include "sim/memory_store.h"
#include "tests/support/simulated_line.h"
#include "tests/support/spoiled_answers.h"
#include "tests/support/stress_fixture.h"

namespace {

using testsupport::SpoiledAnswer;

class SpoiledAnswerTest : public testsupport::StressFixture,
                          public ::testing::WithParamInterface<std::tuple<SpoiledAnswer, bool>> {};

TEST_P(SpoiledAnswerTest, IsNeverTakenAsWholeAndNothingIsErased) {
  const auto& [spoiled, reply_driven] = GetParam();
  testsupport::StoreReplyDriven(reply_driven ? 1 : 0);
  sim::InstrumentConfig config;
  std::string error;
  ASSERT_TRUE(config.faults.Add(spoiled.fault, error)) << error;

  // The count and the upload each on an instrument of their own, so that each meets the answer
  // spoiled: the listing is the first one either asks for.
  Plug(config, files_);
  auto opened = calls_->Open();
  ASSERT_EQ(opened.status, FCI_OK);
  const auto count = calls_->GetTestResultsCount(opened.session);
  EXPECT_EQ(calls_->Close(opened.session), FCI_OK);
  if (count.status != FCI_OK) {
    EXPECT_EQ(count.count, 2147483647);  // no count given
  }

  Plug(config, files_);
  opened = calls_->Open();
  ASSERT_EQ(opened.status, FCI_OK);
  host::UploadRun run = calls_->Upload(opened.session);
  EXPECT_EQ(calls_->Close(opened.session), FCI_OK);

  EXPECT_EQ(testsupport::SpoiledOutcome(count.status, count.count, run), spoiled.outcome);
  // Whatever is handed out as whole is the instrument's, value for value; anything else keeps
  // the upload from being complete, so a host that erases only then erases nothing.
  bool all_whole = true;
  for (const host::UploadedTag& tag : run.tags) {
    if (tag.status == FCI_OK) {
      EXPECT_EQ(testsupport::TagText(tag), testsupport::TagText(sound_tag_));
    } else {
      all_whole = false;
    }
  }
  const host::UploadAccount account =
      host::AccountFor(run, count.status == FCI_OK ? std::optional(count.count) : std::nullopt);
  EXPECT_EQ(account.complete(), count.status == FCI_OK && run.start_status == FCI_OK && all_whole);
  for (const auto& [name, bytes] : files_) EXPECT_EQ(engine_->instrument().store().Read(name), bytes) << name;
  EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations_);
}

INSTANTIATE_TEST_SUITE_P(Answers, SpoiledAnswerTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::SpoiledAnswers()), ::testing::Bool()),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) ? "_PacedByReplies" : "_FixedWaits");
                         });

}  // namespace
