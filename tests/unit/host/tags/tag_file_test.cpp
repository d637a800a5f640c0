// The tags file: what each JSON field becomes in the FCI records, and that a bad file is
// refused naming the file, the tag and the field.
#include "host/tags/tag_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using testsupport::PrintTo;  // table cases print their name

// For texts that must be accepted. It returns a value, so it can use only EXPECT, since a gtest
// ASSERT needs a void function. After a failed parse the test therefore goes on with whatever tags
// holds, which is why several callers assert the size before they index.
std::vector<TagDefinition> Parse(const std::string& text) {
  std::vector<TagDefinition> tags;
  std::string error;
  EXPECT_TRUE(ParseTagFile(text, "t.json", tags, error)) << error;
  return tags;
}

TEST(TagFileTest, PressureTransmitterBecomesItsRecords) {
  auto tags = Parse(R"({"tags": [{
      "tag": "PT-101", "serial": "SN-7", "setup": "Isolate valve",
      "comm": {"type": "none"},
      "input": {"type": "pressure", "lrv": 0, "urv": 100, "units": 6, "pressure_type": 1, "settling": 2.5},
      "output": {"type": "generic", "lrv": 4, "urv": 20, "units": 39},
      "relation": {"type": "linear"},
      "test": {"type": "proportional", "power_source": 2, "cal_source_input": 0, "cal_read_input": 0,
               "cal_measure_output": 0, "points": [0, 25, 50, 75, 100], "tolerance": 0.25,
               "adjustment_limit": 0.4, "max_error": 0.5}}]})");
  ASSERT_EQ(tags.size(), 1u);
  TagDefinition& tag = tags[0];
  EXPECT_EQ(*tag.tag, u"PT-101");
  EXPECT_EQ(*tag.serial, u"SN-7");
  EXPECT_EQ(*tag.setup, u"Isolate valve");
  // A text absent from the file stays an empty optional, and WideOrNull turns that into a null
  // pointer. A text that is present but empty is a different case, kept apart in TextsBecomeUtf16.
  EXPECT_FALSE(tag.cleanup.has_value());
  EXPECT_EQ(WideOrNull(tag.cleanup), nullptr);
  EXPECT_EQ(tag.display_name, "PT-101");
  // The type "none" still makes a communication record, so Comm() gives a pointer here. Only a
  // missing or null "comm" key makes Comm() itself null.
  EXPECT_EQ(tag.Comm()->CommType, FCI_COMMTYPE_NONE);
  EXPECT_EQ(tag.input.DevType, FCI_BLKTYPE_PRESSURE);
  EXPECT_EQ(tag.input.PressureData.rURV, 100.0f);
  EXPECT_EQ(tag.input.PressureData.rLRV, 0.0f);
  EXPECT_EQ(tag.input.PressureData.rSettling, 2.5f);
  EXPECT_EQ(tag.input.PressureData.wUnits, 6);
  EXPECT_EQ(tag.input.PressureData.wPressureType, 1);
  EXPECT_EQ(tag.output.DevType, FCI_BLKTYPE_GENERIC);
  EXPECT_EQ(tag.output.GenericData.rLRV, 4.0f);
  EXPECT_EQ(tag.output.GenericData.wUnits, 39);
  EXPECT_EQ(tag.Relation()->RelType, FCI_RELTYPE_LINEAR);
  const auto& test = tag.Test()->Test;
  EXPECT_EQ(tag.test.TestType, FCI_TYPE_PROPORTIONAL);
  EXPECT_EQ(test.wPowerSource, 2);
  // The file gives no "num_points", so the count comes from the length of "points". The five
  // values fill entries 0 to 4, and the entry after them must read as zero, not as leftover
  // memory.
  EXPECT_EQ(test.wNumTestPoints, 5);
  EXPECT_EQ(test.arTestPoint[4], 100.0f);
  EXPECT_EQ(test.arTestPoint[5], 0.0f);
  EXPECT_EQ(test.rTestPointTolerance, 0.25f);
  EXPECT_EQ(test.rAdjustmentLimit, 0.4f);
  EXPECT_EQ(test.rMaxErrorLimit, 0.5f);
}

// A unit may be written as a name or as its numeric code, and both must end in the same word:
// "MPa" and 237 both give 237, "kPa" and 12 both give 12. Name cases carry their own JSON quotes
// because the text is pasted into the file as it stands.
TEST(TagFileTest, UnitsByNameOrCode) {
  struct Case {
    const char* units;  // as written in the file
    WORD code;
  } cases[] = {{"\"psi\"", 6}, {"\"mA\"", 39},   {"\"kPa\"", 12}, {"\"degC\"", 32}, {"\"inH2O 20C\"", 1},
               {"\"mV\"", 36}, {"\"MPa\"", 237}, {"237", 237},    {"12", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    // The same unit goes into an input and an output of different types, so one run checks that
    // both blocks read their units by the same names and codes.
    auto tags = Parse(std::string(R"({"tags": [{"input": {"type": "pressure", "units": )") + c.units +
                      R"(}, "output": {"type": "hart", "units": )" + c.units + "}}]}");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].input.PressureData.wUnits, c.code);
    EXPECT_EQ(tags[0].output.HartData.wUnits, c.code);
  }
}

// A key set to null and a key left out must look alike to the caller: each record accessor gives a
// null pointer, not a pointer to a zeroed record. The first tag has null keys, the second has no
// keys at all. A tag without a name still gets "-" as its display name, so that messages have
// something to print.
TEST(TagFileTest, MissingOrNullKeysAreHandedOnAsNull) {
  auto tags = Parse(R"({"tags": [{"serial": null, "input": null}, {}]})");
  ASSERT_EQ(tags.size(), 2u);
  for (TagDefinition& tag : tags) {
    EXPECT_EQ(WideOrNull(tag.tag), nullptr);
    EXPECT_EQ(WideOrNull(tag.serial), nullptr);
    EXPECT_EQ(tag.Comm(), nullptr);
    EXPECT_EQ(tag.Input(), nullptr);
    EXPECT_EQ(tag.Output(), nullptr);
    EXPECT_EQ(tag.Relation(), nullptr);
    EXPECT_EQ(tag.Test(), nullptr);
    EXPECT_EQ(tag.display_name, "-");
  }
  EXPECT_TRUE(Parse(R"({"tags": []})").empty());
}

// What only the records keep of a device, and the tag as the file gave it.
TEST(TagFileTest, TheDeviceOfTheRecordsAndTheTagAsWritten) {
  auto tags = Parse(R"({"tags": [{"tag": "PT-101", "location": "unit 3", "make": "Rosemount", "model": "3051",
      "range": "0 to 400 kPa", "interval_days": 180}, {"tag": "FT-7"}]})");
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].location, "unit 3");
  EXPECT_EQ(tags[0].make, "Rosemount");
  EXPECT_EQ(tags[0].model, "3051");
  EXPECT_EQ(tags[0].range, "0 to 400 kPa");
  EXPECT_EQ(tags[0].interval_days, 180);
  EXPECT_FALSE(tags[0].serial_text);
  // The kept source is compact JSON with its keys in alphabetical order, whatever order and
  // spacing the file used: "interval_days" stands last in the input and first here. Code that
  // compares sources can therefore ignore how the file was laid out.
  EXPECT_EQ(
      tags[0].source,
      R"({"interval_days":180,"location":"unit 3","make":"Rosemount","model":"3051","range":"0 to 400 kPa","tag":"PT-101"})");
  EXPECT_FALSE(tags[1].location);
  EXPECT_FALSE(tags[1].interval_days);
  EXPECT_FALSE(tags[1].range);
  // The tag as written reads back as the same tag.
  EXPECT_EQ(Parse(R"({"tags": [)" + tags[0].source + "]}")[0].source, tags[0].source);
}

TEST(TagFileTest, TextsBecomeUtf16) {
  auto tags = Parse(R"({"tags": [{"tag": "Dr\u00fcck-\u20ac\ud83d\ude00", "setup": ""}]})");
  EXPECT_EQ(*tags[0].tag, u"Dr\u00fcck-\u20ac\U0001F600");
  EXPECT_EQ(*tags[0].setup, u"");  // empty, not absent
}

// The count and the stored values are kept apart on purpose. With the 22 points 0 to 21 the count
// stays 22, so a later check can still see that there were too many, while the test reads stored
// values no further than index 20. Code that loops over arTestPoint must not trust wNumTestPoints
// as a bound. An explicit "num_points" wins over the length of the list: two points with 7 give 7.
TEST(TagFileTest, PointsBeyondTheArrayAreCountedButNotStored) {
  std::string points;
  for (int i = 0; i < 22; ++i) points += (i ? "," : "") + std::to_string(i);
  auto tags = Parse(R"({"tags": [{"test": {"type": "proportional", "points": [)" + points + R"(]}},
                                  {"test": {"type": "proportional", "points": [1, 2], "num_points": 7}}]})");
  EXPECT_EQ(tags[0].test.Test.wNumTestPoints, 22);
  EXPECT_EQ(tags[0].test.Test.arTestPoint[20], 20.0f);
  EXPECT_EQ(tags[1].test.Test.wNumTestPoints, 7);
  EXPECT_EQ(tags[1].test.Test.arTestPoint[1], 2.0f);
}

TEST(TagFileTest, OtherRecordKindsAndNumericTypes) {
  // The first tag uses the named types with fields of their own. The second and third use bare
  // numbers for types, one of them a relation that is just the number 1, with no object around it.
  auto tags = Parse(R"({"tags": [{
      "comm": {"type": "hart", "block_id": 3, "poll_addr": 2, "uid": [1, 2, 255], "tag": "FT-1", "message": "hi"},
      "input": {"type": "tc", "lrv": -10, "urv": 300, "units": 32, "probe_type": 4, "cjc": 1, "manual_cjc": 21.5},
      "output": {"type": "switch", "contact_type": 1, "form": 2, "trip_direction": 1, "wet_contact_voltage": 24},
      "relation": {"type": "table", "input": [0, 50, 100], "output": [4, 12, 20], "interpolate": 1},
      "test": {"type": "switch", "trip_set_point": 50, "ramp_time": 10, "test_reset": true}},
     {"input": {"type": 42, "lrv": 1, "urv": 2, "units": 39},
      "output": {"type": "rtd", "lrv": 0, "urv": 100, "units": 32},
      "relation": 1, "test": {"type": 7, "power_source": 4}},
     {"relation": {"type": "sqrt", "break_point": 0.5}, "comm": {"type": 9}}]})");
  ASSERT_EQ(tags.size(), 3u);
  const auto& hart = tags[0].comm.HartData;
  EXPECT_EQ(tags[0].comm.CommType, FCI_COMMTYPE_HART);
  EXPECT_EQ(hart.cBlockId, 3);
  EXPECT_EQ(hart.cPollAddr, 2);
  EXPECT_EQ(hart.acUid[2], 255);
  // Only three uid bytes are given, so the rest of the array must be zero.
  EXPECT_EQ(hart.acUid[3], 0);
  // Just the four characters are compared, since this field is a byte array and the test makes no
  // claim about a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hart.acTag), 4), "FT-1");
  EXPECT_EQ(hart.acMessage[0], 'h');
  EXPECT_EQ(tags[0].input.DevType, FCI_BLKTYPE_TEMP_TC);
  EXPECT_EQ(tags[0].input.TempTcData.rLRV, -10.0f);
  EXPECT_EQ(tags[0].input.TempTcData.wProbeType, 4);
  EXPECT_EQ(tags[0].input.TempTcData.rManualCJC, 21.5f);
  EXPECT_EQ(tags[0].output.DevType, FCI_BLKTYPE_SWITCH);
  EXPECT_EQ(tags[0].output.Switch.wForm, 2);
  EXPECT_EQ(tags[0].output.Switch.rWetContactVoltage, 24.0f);
  EXPECT_EQ(tags[0].relation.RelType, FCI_RELTYPE_TABLE);
  EXPECT_EQ(tags[0].relation.TableData.wNumPoints, 3);
  EXPECT_EQ(tags[0].relation.TableData.rOutput[2], 20.0f);
  EXPECT_EQ(tags[0].relation.TableData.wInterpolate, 1);
  EXPECT_EQ(tags[0].test.TestType, FCI_TYPE_SWITCH);
  EXPECT_EQ(tags[0].test.SwitchTest.rRampTime, 10.0f);
  EXPECT_EQ(tags[0].test.SwitchTest.bTestReset, 1);

  // A numeric type is stored as it is, even one without a name such as 42, and its fields then
  // land in the generic block. In the same way test type 7 below fills the proportional test's
  // fields, and communication type 9 is kept unchanged.
  EXPECT_EQ(tags[1].input.DevType, 42);
  EXPECT_EQ(tags[1].input.GenericData.rURV, 2.0f);
  EXPECT_EQ(tags[1].output.DevType, FCI_BLKTYPE_TEMP_RTD);  // no such output block: the range fields only
  EXPECT_EQ(tags[1].output.GenericData.rURV, 100.0f);
  // The bare number 1 sets only the relation type, and here it equals FCI_RELTYPE_SQRT. The third
  // tag reaches the same type by name and can add a break point, which the short form has no place
  // for.
  EXPECT_EQ(tags[1].relation.RelType, FCI_RELTYPE_SQRT);
  EXPECT_EQ(tags[1].test.TestType, 7);
  EXPECT_EQ(tags[1].test.Test.wPowerSource, 4);

  EXPECT_EQ(tags[2].relation.SqrtData.rBreakPoint, 0.5f);
  EXPECT_EQ(tags[2].comm.CommType, 9);
}

struct Refusal {
  const char* name;
  std::string text;
  std::vector<std::string> said;  // parts of the message
};

class TagFileRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(TagFileRefusalTest, NamesFileTagAndField) {
  // The list starts with one tag in it, so that finding it empty afterwards proves that a refusal
  // clears the caller's list. A caller can then never go on with old tags or with the good ones
  // read before the bad one.
  std::vector<TagDefinition> tags(1);
  std::string error;
  EXPECT_FALSE(ParseTagFile(GetParam().text, "plant.json", tags, error));
  EXPECT_TRUE(tags.empty());
  // rfind with position 0 can match only at the very start, so the file name must open the
  // message. The other parts may stand anywhere in it and in any order.
  EXPECT_EQ(error.rfind("plant.json: ", 0), 0u) << error;
  for (const std::string& part : GetParam().said) EXPECT_NE(error.find(part), std::string::npos) << error;
}

// A valid tag put in front of a bad one. The error must then say "tag 1", which shows that tags
// are counted from 0 and that the number is the position in the list, not a fixed 0.
const std::string kGood = R"({"tag": "A", "input": {"type": "generic", "units": 39}})";

// Most limits are tried just beyond their edge: 256 for a byte, 31 table entries where 30 fit, 7
// characters where a HART tag takes 6, 0 days where 1 is the least. 1e39 is a valid double but
// above the largest float, about 3.4e38, so the field check refuses it; 1e400 is too large even
// for a double, so the JSON library fails first and the message says only "near field". The last
// case is 9 MiB of spaces, over the 8 MiB limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagFileRefusalTest,
    ::testing::Values(
        Refusal{"NotJson", R"({"tags": [)", {"not valid JSON"}}, Refusal{"NoTagList", R"({"tag": []})", {"\"tags\""}},
        Refusal{"TagNotObject", R"({"tags": [)" + kGood + R"(, 5]})", {"tag 1", "expected an object"}},
        Refusal{"TextOfWrongType", R"({"tags": [{"serial": 12}]})", {"tag 0", "\"serial\"", "expected a string"}},
        Refusal{"NumberAsText",
                R"({"tags": [)" + kGood + R"(, {"input": {"type": "pressure", "lrv": "0"}}]})",
                {"tag 1", "\"input.lrv\"", "expected a number"}},
        Refusal{"UnitsOutOfRange",
                R"({"tags": [{"output": {"type": "generic", "units": 70000}}]})",
                {"\"output.units\"", "0 to 65535"}},
        // Names are told apart by case: "mPa" is not "MPa".
        Refusal{"UnknownUnitName",
                R"({"tags": [{"input": {"type": "pressure", "units": "mPa"}}]})",
                {"\"input.units\"", "unknown unit \"mPa\"", "psi", "MPa", "mA", "degC", "or a unit code"}},
        Refusal{"UnitsNeitherNameNorCode",
                R"({"tags": [{"input": {"type": "pressure", "units": [6]}}]})",
                {"\"input.units\"", "a unit name or code"}},
        Refusal{"FractionalWord",
                R"({"tags": [{"test": {"type": "proportional", "power_source": 1.5}}]})",
                {"\"test.power_source\""}},
        Refusal{"BeyondSinglePrecision",
                R"({"tags": [{"input": {"type": "generic", "urv": 1e39}}]})",
                {"\"input.urv\"", "out of range"}},
        Refusal{"UnknownTypeName", R"({"tags": [{"relation": {"type": "cubic"}}]})", {"\"relation.type\"", "cubic"}},
        Refusal{"MissingType", R"({"tags": [{"output": {"units": 39}}]})", {"\"output.type\"", "missing"}},
        Refusal{"MisspelledField",
                R"({"tags": [{"input": {"type": "pressure", "pressure_typ": 1}}]})",
                {"\"input.pressure_typ\"", "unknown field"}},
        Refusal{"FieldOfAnotherBlock",
                R"({"tags": [{"input": {"type": "generic", "pressure_type": 1}}]})",
                {"\"input.pressure_type\""}},
        Refusal{"PointNotNumber",
                R"({"tags": [{"test": {"type": "proportional", "points": [1, "x"]}}]})",
                {"\"test.points\"", "[1]"}},
        Refusal{"TableTooLong",
                R"({"tags": [{"relation": {"type": "table", "input": [)" +
                    std::string("0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0") + R"(]}}]})",
                {"\"relation.input\"", "at most 30"}},
        Refusal{"HartTagTooLong",
                R"({"tags": [{"comm": {"type": "hart", "tag": "TOOLONG"}}]})",
                {"\"comm.tag\"", "at most 6"}},
        Refusal{"HartByteOutOfRange", R"({"tags": [{"comm": {"type": "hart", "uid": [256]}}]})", {"\"comm.uid\""}},
        // The library's own errors: a number beyond a double, text nested without end.
        Refusal{"NumberBeyondDouble",
                R"({"tags": [{"input": {"type": "generic", "lrv": 1e400}}]})",
                {"near field \"lrv\"", "1e400"}},
        Refusal{"NestedWithoutEnd",
                R"({"tags": )" + std::string(5000, '[') + std::string(5000, ']') + "}",
                {"nested deeper"}},
        Refusal{"NulInText", R"({"tags": [{"tag": "A\u0000B"}]})", {"tag 0", "\"tag\"", "NUL"}},
        Refusal{"NoInterval", R"({"tags": [{"interval_days": 0}]})", {"\"interval_days\"", "from 1 to 36525"}},
        Refusal{"LocationNotText", R"({"tags": [{"location": 3}]})", {"\"location\"", "expected a string"}},
        Refusal{"LargerThanATagsFile", std::string(9u << 20, ' '), {"larger than 8 MiB"}}),
    [](const ::testing::TestParamInfo<Refusal>& c) { return std::string(c.param.name); });

// The whole message is compared here, not parts of it. The test needs a Unix-like system, because
// it relies on /dev/zero.
TEST(TagFileTest, UnreadableFileIsRefusedByName) {
  std::vector<TagDefinition> tags;
  std::string error;
  EXPECT_FALSE(ReadTagFile("/nonexistent/tags.json", tags, error));
  EXPECT_EQ(error, "/nonexistent/tags.json: cannot be read");
  // A device that never ends is read only as far as a tags file may go.
  EXPECT_FALSE(ReadTagFile("/dev/zero", tags, error));
  // The message is about size and not about JSON, so the limit is applied before the text is
  // parsed.
  EXPECT_EQ(error, "/dev/zero: larger than 8 MiB; not a tags file");
}

}  // namespace
