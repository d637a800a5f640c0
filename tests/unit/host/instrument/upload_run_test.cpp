// fci's upload run against a driver object in process: what it collects, when the job counts
// as done, and what its JSON gives back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/results/results_json.h"
#include "host/instrument/upload_run.h"
#include "tests/support/upload_ops_fixture.h"

namespace uploadopstest {
namespace {

class UploadRunTest : public UploadOpsTest {
 protected:
  host::UploadRun Run(LONG session) {
    return host::RunUpload(*upload_, session, [this](const char* call, tagFCISTATUS status) {
      calls_.push_back(std::string(call) + " " + std::to_string(status));
    });
  }
  std::vector<std::string> calls_;
};

// The JSON of the collected tags, with the errors but no limits.
nlohmann::ordered_json JsonWithoutLimits(const std::vector<host::UploadedTag>& tags) {
  return host::UploadJson({{}, "", host::CheckUploadedTags(tags, host::TagLimitBook())});
}

TEST_F(UploadRunTest, CollectsEveryTagAndSucceedsOnlyWhenAllCameBackWhole) {
  Files files;
  ResultText a_found;
  a_found.heading = "DUT mA\tSTD kPa(G)\tERROR %SPAN";
  ResultText a_left;
  a_left.time = "14:17";
  a_left.rows = {{"4.001", "0.000"}, {"19.998", "100.000"}};
  AddTest(files, "A", a_found, &a_left);
  OpenWith(files);

  host::UploadRun run = Run(session_);
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"StartUploading 0", "UploadNextTag 0", "UploadNextTag 30", "FinishUploading 0"}));
  ASSERT_EQ(run.tags.size(), 1u);

  const nlohmann::ordered_json tag = JsonWithoutLimits(run.tags)["tags"][0];
  EXPECT_EQ(tag["status"], "FCI_OK");
  EXPECT_EQ(tag["location"], "A");
  EXPECT_EQ(tag["tag"], "A");
  EXPECT_EQ(tag["serial"], "SN-1");
  EXPECT_EQ(tag["technician"], "J.SMITH");
  EXPECT_TRUE(tag["service_note"].is_null());
  EXPECT_EQ(tag["temperature_std"], 2);
  EXPECT_EQ(tag["comm"], nlohmann::ordered_json({{"type", "none"}}));
  const nlohmann::ordered_json& found = tag["as_found"];
  EXPECT_EQ(found["type"], "proportional");
  EXPECT_EQ(found["input"],
            nlohmann::ordered_json({{"lrv", 0.0}, {"urv", 100.0}, {"units", 12}, {"unit_name", "kPa"}}));
  EXPECT_EQ(found["output"], nlohmann::ordered_json({{"lrv", 4.0}, {"urv", 20.0}, {"units", 39}, {"unit_name", "mA"}}));
  EXPECT_EQ(found["relationship"], 0);
  EXPECT_EQ(found["num_points"], 2);
  EXPECT_EQ(found["points"][1], nlohmann::ordered_json({{"input", 100.0},
                                                        {"output", 20.0},
                                                        {"expected", 20.0},
                                                        {"error_pct_span", 0.0},
                                                        {"within", nullptr},
                                                        {"verdict", nullptr}}));
  EXPECT_EQ(found["aux_equipment"],
            nlohmann::ordered_json({{"manufacturer", nullptr}, {"model", nullptr}, {"serial", "AB1234"}}));
  EXPECT_EQ(found["ambient_temperature"],
            nlohmann::ordered_json({{"value", 23.5}, {"units", 32}, {"unit_name", "degC"}}));
  EXPECT_EQ(found["test_date"],
            nlohmann::ordered_json({{"year", 2003}, {"month", 12}, {"day", 25}, {"hour", 14}, {"minute", 5}}));
  const nlohmann::ordered_json& left = tag["as_left"];
  EXPECT_EQ(left["points"][1]["input"], 100.0);
  EXPECT_EQ(left["points"][1]["output"], 19.998);
  EXPECT_EQ(left["test_date"]["minute"], 17);
  EXPECT_EQ(left["input"], found["input"]);
}

TEST_F(UploadRunTest, ATagThatFailedIsKeptWithWhatItCarried) {
  Files files;
  AddTest(files, "A", ResultText{});
  ResultText broken;
  broken.record_type = -1;  // refused after its strings were handed out
  AddTest(files, "B", broken);
  OpenWith(files);

  host::UploadRun run = Run(session_);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_TRUE(run.reached_end);
  ASSERT_EQ(run.tags.size(), 2u);
  EXPECT_EQ(run.tags[0].status, FCI_OK);
  const nlohmann::ordered_json b = JsonWithoutLimits(run.tags)["tags"][1];
  EXPECT_EQ(b["status"], "FCI_FAILED");
  EXPECT_EQ(b["tag"], "B");
  EXPECT_EQ(b["serial"], "SN-1");
}

TEST_F(UploadRunTest, AnotherSessionEndsTheRunAtOnce) {
  OpenWith(Files{});
  host::UploadRun run = Run(session_ + 1);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_TRUE(run.tags.empty());
  EXPECT_EQ(calls_, (std::vector<std::string>{"StartUploading 7", "FinishUploading 7"}));
}

TEST_F(UploadRunTest, AnEmptyMemoryIsAFinishedJob) {
  OpenWith(Files{});
  host::UploadRun run = Run(session_);
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(calls_, (std::vector<std::string>{"StartUploading 28", "UploadNextTag 30", "FinishUploading 0"}));
}

}  // namespace
}  // namespace uploadopstest

namespace {

// The progress line never counts past the results the instrument listed.
TEST(UploadStep, CountsUpToTheListedResultsAndNoFurther) {
  struct Case {
    std::int32_t taken;
    std::optional<std::int32_t> listed;
    const char* step;
  };
  for (const Case& c :
       {Case{0, 3, "uploading result 1 of 3"}, Case{2, 3, "uploading result 3 of 3"},
        Case{3, 3, "finishing the upload"}, Case{4, 3, "finishing the upload"}, Case{0, 0, "finishing the upload"},
        Case{0, std::nullopt, "uploading result 1"}, Case{5, std::nullopt, "uploading result 6"}}) {
    EXPECT_EQ(host::UploadStep(c.taken, c.listed), c.step) << c.taken;
  }
}

}  // namespace
