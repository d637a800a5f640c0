// The results files of an upload: the CSV has a row per point with its verdict and keeps the
// instrument's texts as text in a spreadsheet; the JSON carries the schema, the calibrator, the
// verdicts and the limits used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/results/results_json.h"
#include "tests/support/uploaded_result.h"

namespace {

TEST(UploadWriters, CsvHasARowPerPointWithItsVerdictAndKeepsInstrumentTextsAsText) {
  const std::vector<host::UploadedTag> tags = {
      TransmitterResult("PT-101", {{0.0, 4.012}, {100.0, 20.2}}, {{0.0, 4.0}}),
      TransmitterResult("=SUM(A1,\"x\")", {{50.0, 12}}, {}),
      TransmitterResult("-1", {{1e-7, -2.5}}, {}),
  };
  std::vector<host::CheckedTag> checked = Checked(tags);
  // A tag without limits has its errors and an empty limit and verdict.
  checked[2] = host::CheckUploadedTag(tags[2], {std::nullopt, "not in tags.json"});
  EXPECT_EQ(host::UploadCsv(checked),
            "tag,serial,technician,date,record,point,input,expected,output,error_pct_span,limit_pct_span,verdict,"
            "input_units,output_units,tag_verdict,adjustment_needed,decision_rule,uncertainty_pct_span\r\n"
            "PT-101,TX1,JMILLER,2026-12-22 07:50,as_found,0,0,4,4.012,0.07499999999999729,0.5,PASS,psi,mA,"
            "ADJUSTED,true,simple,\r\n"
            "PT-101,TX1,JMILLER,2026-12-22 07:50,as_found,1,100,20,20.2,1.2499999999999956,0.5,FAIL,psi,mA,"
            "ADJUSTED,true,simple,\r\n"
            "PT-101,TX1,JMILLER,2026-12-22 07:50,as_left,0,0,4,4,0,0.5,PASS,psi,mA,ADJUSTED,true,simple,\r\n"
            "\"'=SUM(A1,\"\"x\"\")\",TX1,JMILLER,2026-12-22 07:50,as_found,0,50,12,12,0,0.5,PASS,psi,mA,PASS,false,"
            "simple,\r\n"
            "'-1,TX1,JMILLER,2026-12-22 07:50,as_found,0,1e-07,4.000000016,-2.5,-40.6250001,,,psi,mA,,,simple,\r\n");
}

TEST(UploadWriters, JsonCarriesSchemaCalibratorVerdictsAndTheLimitsUsed) {
  host::ResultsDocument document;
  document.calibrator = {"Varek", "HVC740", "1234567", std::nullopt};
  document.uploaded_at = "2026-12-22T07:50:00Z";
  document.tags = Checked({TransmitterResult("PT-101", {{0.0, 4.0}, {100.0, 20.2}}, {{0.0, 4.0}, {100.0, 20.01}})});
  const nlohmann::ordered_json json = host::UploadJson(document);
  EXPECT_EQ(json["schema"], host::kResultsSchema);
  EXPECT_EQ(json["uploaded_at"], "2026-12-22T07:50:00Z");
  EXPECT_EQ(json["calibrator"],
            nlohmann::ordered_json(
                {{"manufacturer", "Varek"}, {"model", "HVC740"}, {"serial", "1234567"}, {"firmware", nullptr}}));
  const nlohmann::ordered_json& tag = json["tags"][0];
  EXPECT_EQ(tag["verdict"], "ADJUSTED");
  EXPECT_TRUE(tag["verdict_reason"].is_null());
  EXPECT_EQ(tag["adjustment_needed"], true);
  EXPECT_EQ(tag["limits"], nlohmann::ordered_json({{"point_tolerance_pct_span", 0.25},
                                                   {"adjustment_limit_pct_span", 0.25},
                                                   {"max_error_pct_span", 0.5}}));
  const nlohmann::ordered_json& found = tag["as_found"];
  EXPECT_EQ(found["verdict"], "FAIL");
  EXPECT_EQ(found["input"]["unit_name"], "psi");
  EXPECT_EQ(found["relationship_name"], "linear");
  EXPECT_EQ(found["points"][1]["expected"], 20.0);
  EXPECT_NEAR(found["points"][1]["error_pct_span"].get<double>(), 1.25, 1e-9);
  EXPECT_EQ(found["points"][1]["within"], false);
  EXPECT_EQ(tag["as_left"]["verdict"], "PASS");

  // Without limits: the errors, and a reason in place of each verdict.
  document.tags = {host::CheckUploadedTag(document.tags[0].tag, {std::nullopt, "it is not in tags.json"})};
  const nlohmann::ordered_json unlimited = host::UploadJson(document)["tags"][0];
  EXPECT_TRUE(unlimited["verdict"].is_null());
  EXPECT_EQ(unlimited["verdict_reason"], "it is not in tags.json");
  EXPECT_TRUE(unlimited["limits"].is_null());
  EXPECT_TRUE(unlimited["as_found"]["points"][1]["within"].is_null());
  EXPECT_NEAR(unlimited["as_found"]["points"][1]["error_pct_span"].get<double>(), 1.25, 1e-9);
}

// The guarded rule shows alike in the JSON and the CSV: the point on the limit is CONDITIONAL
// in both, with the rule, the uncertainty and the acceptance zone beside it.
TEST(UploadWriters, TheDecisionRuleShowsInJsonAndCsvAlike) {
  const host::DecisionRule guarded{host::DecisionRule::Kind::kGuardedAcceptance, 0.1};
  const std::vector<host::CheckedTag> tags = {
      host::CheckUploadedTag(TransmitterResult("PT-101", {{0.0, 4.0}, {100.0, 20.08}}, {}),
                             {host::CalibrationLimits{0.25, 0.25, 0.5}, ""}, guarded)};
  const nlohmann::ordered_json tag = host::UploadJson({{}, "", tags})["tags"][0];
  EXPECT_EQ(
      tag["decision_rule"],
      nlohmann::ordered_json({{"rule", "guarded"}, {"uncertainty_pct_span", 0.1}, {"acceptance_limit_pct_span", 0.4}}));
  EXPECT_EQ(tag["verdict"], "CONDITIONAL");
  EXPECT_EQ(tag["as_found"]["verdict"], "CONDITIONAL");
  EXPECT_EQ(tag["as_found"]["points"][0]["verdict"], "PASS");
  EXPECT_EQ(tag["as_found"]["points"][1]["verdict"], "CONDITIONAL");
  EXPECT_EQ(tag["as_found"]["points"][1]["within"], true);
  const std::string csv = host::UploadCsv(tags);
  EXPECT_NE(
      csv.find(",as_found,1,100,20,20.08,0.49999999999998934,0.5,CONDITIONAL,psi,mA,CONDITIONAL,true,guarded,0.1\r\n"),
      std::string::npos)
      << csv;
}

}  // namespace
