// What fci makes of the records a driver hands out in an UploadNextTag call: markers become
// null, doubles keep every bit, counts from the instrument never reach past the arrays, texts
// become valid UTF-8, and the driver's strings are released with the call.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/instrument/upload_call.h"
#include "host/results/results_json.h"
#include "platform/task_memory.h"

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

}  // namespace
