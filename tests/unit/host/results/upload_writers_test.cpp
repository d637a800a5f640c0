// What fci makes of the records a driver hands out: markers become null, doubles keep every
// bit, counts from the instrument never reach past the arrays, texts become valid UTF-8, and
// CSV cells stay text in a spreadsheet.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/results/results_json.h"
#include "host/report/upload_summary.h"
#include "host/report/upload_table.h"
#include "host/results/uploaded_tag.h"
#include "platform/task_memory.h"
#include "tests/support/uploaded_result.h"

namespace {

LPWSTR TaskString(const std::u16string& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(2 * text.size() + 2));
  std::memcpy(copy, text.c_str(), 2 * text.size() + 2);
  return copy;
}

constexpr double kNoValue = std::numeric_limits<double>::min();

// A proportional record as the driver leaves it when the file gave nothing.
void Unread(tagFCIRESULT& record) {
  record.ResultType = FCI_TYPE_PROPORTIONAL;
  auto& r = record.Results;
  r.dInputLowerRangeValue = r.dInputUpperRangeValue = kNoValue;
  r.dOutputLowerRangeValue = r.dOutputUpperRangeValue = kNoValue;
  r.dAmbientTemperature = kNoValue;
  r.nInputRangeUnits = r.nOutputRangeUnits = r.nRelationship = r.nAmbientTemperatureUnits = 252;
}

TEST(UploadWriters, MarkersBecomeNullAndDoublesReadBackUnchanged) {
  const long allocations = platform::OutstandingTaskAllocations();
  std::vector<host::UploadedTag> tags;
  {
    host::UploadCallOut out;
    out.device_tag = TaskString(u"PT-101");
    out.comm_def.CommType = FCI_COMMTYPE_NONE;
    Unread(out.as_found);
    out.as_found.Results.dInputUpperRangeValue = static_cast<double>(0.10f);
    out.as_found.Results.nNumberOfTestPoints = 30;  // more than a record holds
    out.as_found.Results.adOutput[20] = 1.0 / 3.0;
    out.as_found.Results.szwAuxEquipSerialNum = TaskString(u"S1");
    // The as-left record the host passed but the driver never filled.
    tags.push_back(out.Take(FCI_ERR_MAXPOINTS));
  }
  EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations) << "the call's strings were not released";

  const nlohmann::ordered_json json = host::UploadJson({{}, "", host::CheckUploadedTags(tags, host::TagLimitBook())});
  const nlohmann::ordered_json& tag = json["tags"][0];
  EXPECT_EQ(tag["status"], "FCI_ERR_MAXPOINTS");
  EXPECT_TRUE(tag["location"].is_null());
  EXPECT_EQ(tag["tag"], "PT-101");
  EXPECT_TRUE(tag["as_left"].is_null());
  const nlohmann::ordered_json& found = tag["as_found"];
  EXPECT_TRUE(found["input"]["lrv"].is_null());
  EXPECT_TRUE(found["input"]["units"].is_null());
  EXPECT_TRUE(found["relationship"].is_null());
  EXPECT_TRUE(found["ambient_temperature"]["value"].is_null());
  EXPECT_TRUE(found["ambient_temperature"]["units"].is_null());
  EXPECT_TRUE(found["test_date"].is_null());
  EXPECT_EQ(found["aux_equipment"]["serial"], "S1");
  EXPECT_EQ(found["num_points"], 30);
  ASSERT_EQ(found["points"].size(), 21u);

  const std::string text = json.dump();
  EXPECT_NE(text.find("0.10000000149011612"), std::string::npos) << text;
  const nlohmann::ordered_json back = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(back["tags"][0]["as_found"]["input"]["urv"].get<double>(), static_cast<double>(0.10f));
  EXPECT_EQ(back["tags"][0]["as_found"]["points"][20]["output"].get<double>(), 1.0 / 3.0);
}

TEST(UploadWriters, WideTextsBecomeValidUtf8) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"PT-101", "PT-101"},
      {u"\u00E9t\u00E9 \u00B0C",
       "\xC3\xA9t\xC3\xA9 \xC2\xB0"
       "C"},  // bytes 0x80 to 0xFF from the instrument
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t{0xD800}) + u"x", "\xEF\xBF\xBDx"},  // an unpaired surrogate
      {std::u16string(1, char16_t{0xDC00}), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::WideToUtf8(c.wide.c_str()), c.utf8);
  EXPECT_FALSE(host::WideToUtf8(nullptr).has_value());
}

// Every tag judged with a maximum error of 0.5 % of span, as a tags file naming them would.
std::vector<host::CheckedTag> Checked(const std::vector<host::UploadedTag>& tags) {
  std::vector<host::CheckedTag> checked;
  for (const host::UploadedTag& tag : tags) {
    checked.push_back(host::CheckUploadedTag(tag, {host::CalibrationLimits{0.25, 0.25, 0.5}, ""}));
  }
  return checked;
}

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
            "input_units,output_units\r\n"
            "PT-101,TX1,JMILLER,2026-12-22 07:50,as_found,0,0,4,4.012,0.07499999999999729,0.5,PASS,psi,mA\r\n"
            "PT-101,TX1,JMILLER,2026-12-22 07:50,as_found,1,100,20,20.2,1.2499999999999956,0.5,FAIL,psi,mA\r\n"
            "PT-101,TX1,JMILLER,2026-12-22 07:50,as_left,0,0,4,4,0,0.5,PASS,psi,mA\r\n"
            "\"'=SUM(A1,\"\"x\"\")\",TX1,JMILLER,2026-12-22 07:50,as_found,0,50,12,12,0,0.5,PASS,psi,mA\r\n"
            "'-1,TX1,JMILLER,2026-12-22 07:50,as_found,0,1e-07,4.000000016,-2.5,-40.6250001,,,psi,mA\r\n");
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

// The line of `table` that holds `text`, or nothing.
std::string LineWith(const std::string& table, const std::string& text) {
  const std::size_t at = table.find(text);
  if (at == std::string::npos) return {};
  const std::size_t begin = table.rfind('\n', at) == std::string::npos ? 0 : table.rfind('\n', at) + 1;
  return table.substr(begin, table.find('\n', at) - begin);
}

TEST(UploadWriters, TableShowsEachRecordsPointsWithExpectedErrorAndVerdict) {
  const std::vector<host::CheckedTag> tags =
      Checked({TransmitterResult("PT-101", {{0.0, 4.012}, {100.0, 20.2}}, {{0.0, 4.001}, {100.0, 19.99}})});
  const std::string table = host::UploadTable(tags, false);
  EXPECT_NE(LineWith(table, "PT-101").find("ADJUSTED"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "input [psi]").find("expected [mA]"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "as found").find("FAIL"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "as left").find("PASS"), std::string::npos) << table;
  // A point of the as-left run is on a line of its own with its own expected value.
  EXPECT_EQ(LineWith(table, "19.99").find("100"), 4u) << table;
  EXPECT_NE(LineWith(table, "20.2").find("1.250"), std::string::npos) << table;
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << "colour without a terminal";

  const std::string coloured = host::UploadTable(tags, true);
  EXPECT_NE(coloured.find("\x1b[1;31mFAIL\x1b[0m"), std::string::npos) << coloured;
  EXPECT_EQ(coloured.find("\x1b[1;31mPASS"), std::string::npos) << coloured;
}

// The upload ends with a line per tag, the counts of each verdict and what to do next.
TEST(UploadWriters, SummaryCountsTheVerdictsAndSaysWhatToDoNext) {
  std::vector<host::CheckedTag> tags =
      Checked({TransmitterResult("PT-101", {{0.0, 4.0}, {100.0, 20.0}}, {{0.0, 4.0}}),
               TransmitterResult("FT-201", {{0.0, 4.2}}, {{0.0, 4.0}}), TransmitterResult("PG-301", {{0.0, 4.2}}, {})});
  tags.push_back(host::CheckUploadedTag(TransmitterResult("TT-4", {{0.0, 4.0}}, {}), {std::nullopt, "not in t.json"}));
  const host::UploadEnd whole{true, false, true, true, false, false};
  const std::string summary = host::UploadSummary(tags, whole, false);
  EXPECT_EQ(summary.rfind("summary:\n", 0), 0u) << summary;
  for (const char* tag : {"PT-101: PASS", "FT-201: ADJUSTED", "PG-301: FAIL", "TT-4: no verdict (not in t.json)"}) {
    EXPECT_NE(summary.find("  " + std::string(tag)), std::string::npos) << tag << "\n" << summary;
  }
  EXPECT_NE(summary.find("\n4 tags: 1 passed, 1 adjusted, 1 failed, 1 with no verdict\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("next: repair or replace the devices that failed (PG-301)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("next: see above why"), std::string::npos) << summary;
  EXPECT_NE(summary.find("next: the results are still in the calibrator"), std::string::npos) << summary;

  struct Case {
    const char* name;
    host::UploadEnd end;
    const char* next;  // among the next steps
  } cases[] = {
      {"Cleared", {true, false, true, true, true, true}, "next: the calibrator's memory is erased"},
      {"NotCleared", {true, false, true, true, true, false}, "next: the calibrator's memory was not erased"},
      {"Incomplete", {false, false, true, true, false, false}, "next: not every result was read whole"},
      {"Stopped", {false, true, true, true, false, false}, "next: the upload was stopped"},
      {"NotWritten", {true, false, false, true, false, false}, "next: the files were not written"},
      {"NoTagsFile", {true, false, true, false, false, false}, "with --tags FILE for verdicts"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(host::UploadSummary(tags, c.end, false).find(c.next), std::string::npos)
        << c.name << "\n"
        << host::UploadSummary(tags, c.end, false);
  }
  EXPECT_EQ(host::UploadSummary({}, whole, false),
            "summary:\n0 tags: 0 passed, 0 adjusted, 0 failed, 0 with no verdict\n");
}

}  // namespace
