// What of a tag fci validate judges without the driver, and fci download explains when the
// driver refuses it: the checks the driver makes only when it stores a tag (characters and
// lengths of tag and serial number, instructions shown cut short, loop power by model); the
// texts written into the procedure (the tag whole, the setup and cleanup instructions as far as
// the procedure carries them, never the serial number); and the file name each tag gives its
// procedure, so that two tags that would name one file are found.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/tags/procedure_names.h"
#include "host/tags/tag_checks.h"
#include "host/tags/tag_texts.h"
#include "tests/support/case_name.h"

namespace {

using testsupport::PrintTo;

TagDefinition Texts(const std::u16string& tag, const std::u16string& serial, const std::u16string& setup,
                    const std::u16string& cleanup = u"") {
  TagDefinition definition;
  definition.tag.emplace(tag);
  definition.serial.emplace(serial);
  definition.setup.emplace(setup);
  definition.cleanup.emplace(cleanup);
  return definition;
}

// The checks the driver makes only when it stores a tag, which fci validate makes without it.
struct Checked {
  const char* name;
  std::u16string tag, serial, setup;
  WORD power_source;
  const char* model;  // empty: no --model
  tagFCISTATUS status;
  const char* said;  // in the problems or notes; empty: none
};

class TagTextTest : public ::testing::TestWithParam<Checked> {};

TEST_P(TagTextTest, RefusesWhatTheDownloadWouldRefuse) {
  const Checked& c = GetParam();
  TagDefinition tag = Texts(c.tag, c.serial, c.setup);
  tag.has_test = true;
  tag.test.TestType = FCI_TYPE_PROPORTIONAL;
  tag.test.Test.wPowerSource = c.power_source;
  const host::TagTextCheck check =
      host::CheckTagTexts(tag, *c.model == '\0' ? std::nullopt : std::optional<std::string>(c.model));
  EXPECT_EQ(check.status, c.status);
  std::string all;
  for (const std::string& line : check.problems) all += line + "\n";
  for (const std::string& line : check.notes) all += line + "\n";
  if (*c.said == '\0') {
    EXPECT_EQ(all, "");
  } else {
    EXPECT_NE(all.find(c.said), std::string::npos) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagTextTest,
    ::testing::Values(
        Checked{"Fits", u"PT-10123456789012345", u"SN-00000000000000000001", u"Isolate valve", 2, "", FCI_OK, ""},
        Checked{"TagOf21", u"PT-101234567890123456", u"", u"", 0, "", FCI_ERR_TAGLENGTH, "at most 20"},
        Checked{"TagWithSolidus", u"PT/101", u"", u"", 0, "", FCI_ERR_TAG, "does not take"},
        Checked{"SerialOf25", u"A", u"1234567890123456789012345", u"", 0, "", FCI_ERR_SNLENGTH, "at most 24"},
        // The tag is the procedure's name, written whole: a character the instrument cannot
        // carry is refused, as the driver refuses it.
        Checked{"TagBeyondLatin1", u"PT\u20AC1", u"", u"", 0, "", FCI_ERR_TAG, "beyond U+00FF"},
        Checked{"SetupBeyondLatin1", u"A", u"", u"Vent \u20AC first", 0, "", FCI_OK,
                "the setup instructions hold a character beyond U+00FF; the instrument's text stops there"},
        Checked{"SerialBeyondLatin1", u"A", u"S\u20AC", u"", 0, "", FCI_OK, ""},
        Checked{"LongSetupIsCut", u"A", u"", u"Isolate the valve and vent it", 0, "", FCI_OK,
                "only the first 20: \"Isolate the valve an\""},
        Checked{"SetupOf22IsCutToo", u"A", u"", u"Isolate valve V-12, th", 0, "", FCI_OK,
                "have 22 characters; the instrument shows only the first 20: \"Isolate valve V-12, \""},
        Checked{"SetupOf20Fits", u"A", u"", u"Isolate valve V-12, ", 0, "", FCI_OK, ""},
        Checked{"LoopPowerOnSafeModel", u"A", u"", u"", 2, "HVC740IS", FCI_ERR_POWER, "supplies no loop power"},
        Checked{"ExternalPowerOnSafeModel", u"A", u"", u"", 4, "Q520IS", FCI_OK, ""},
        Checked{"LoopPowerOnPoweredModel", u"A", u"", u"", 3, "HVC740", FCI_OK, ""}),
    [](const ::testing::TestParamInfo<Checked>& c) { return std::string(c.param.name); });

TEST(TagTextTest, AMissingTagIsRefused) {
  TagDefinition tag;
  EXPECT_EQ(host::CheckTagTexts(tag, std::nullopt).status, FCI_ERR_TAG);
}

struct Written {
  const char* name;
  std::u16string tag, serial, setup, cleanup;
  const char* field;  // the field refused; empty: none
};

class ProcedureTextTest : public ::testing::TestWithParam<Written> {};

TEST_P(ProcedureTextTest, RefusesOnlyWhatIsWrittenIntoTheProcedure) {
  const Written& c = GetParam();
  const TagDefinition tag = Texts(c.tag, c.serial, c.setup, c.cleanup);
  const std::optional<host::TextRefusal> refusal = host::TextTheProcedureCannotCarry(tag);
  if (*c.field == '\0') {
    EXPECT_FALSE(refusal.has_value()) << refusal->field << ": " << refusal->problem;
    EXPECT_EQ(host::WhyTheTextsAreRefused(tag), "");
  } else {
    ASSERT_TRUE(refusal.has_value());
    EXPECT_STREQ(refusal->field, c.field);
    // The download's explanation names the field: the device tag, or the tags file's key.
    const std::string named = std::string(c.field) == "tag" ? "the device tag" : std::string("\"") + c.field + "\"";
    EXPECT_NE(host::WhyTheTextsAreRefused(tag).find(named), std::string::npos) << host::WhyTheTextsAreRefused(tag);
  }
}

// 20 characters: what a TM= message of the procedure shows of an instruction.
const std::u16string k20 = u"Isolate valve V-12, ";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcedureTextTest,
    ::testing::Values(Written{"Plain", u"PT-101", u"TX123456", u"Isolate valve", u"Close valve", ""},
                      Written{"QuoteInTag", u"PT\"1", u"", u"", u"", "tag"},
                      Written{"ReturnInTag", u"PT\r1", u"", u"", u"", "tag"},
                      // The serial number is never written into the procedure as it is.
                      Written{"QuoteInSerial", u"A", u"TX\"123", u"", u"", ""},
                      Written{"TabInSerial", u"A", u"TX123\t", u"", u"", ""},
                      Written{"QuoteInSetup", u"A", u"", u"Isolate \"A\"", u"", "setup"},
                      Written{"ReturnLastOfTheCarriedCleanup", u"A", u"", u"", k20.substr(0, 19) + u"\r", "cleanup"},
                      // Past the 20 characters nothing of an instruction is sent.
                      Written{"QuotePastTheCarriedSetup", u"A", u"", k20 + u"\"A\"", u"", ""},
                      Written{"ControlPastTheCarriedCleanup", u"A", u"", u"", k20 + u"\r#MW=A", ""},
                      // Nor past a character the instrument cannot carry, where the text stops.
                      Written{"QuoteAfterACharacterNotCarried", u"A", u"", u"Vent \u20AC \"x\"", u"", ""}),
    [](const ::testing::TestParamInfo<Written>& c) { return std::string(c.param.name); });

TEST(ProcedureTextTest, TheTagIsJudgedBeforeTheInstructionsAndAMissingOneIsNamed) {
  TagDefinition tag = Texts(u"", u"", u"x\"");
  tag.tag.reset();
  EXPECT_NE(host::WhyTheTextsAreRefused(tag).find("the device tag is missing"), std::string::npos);
  tag.tag = u"PT/101";
  EXPECT_NE(host::WhyTheTextsAreRefused(tag).find("the device tag \"PT/101\""), std::string::npos);
  tag.tag = u"PT-101";
  EXPECT_NE(host::WhyTheTextsAreRefused(tag).find("\"setup\""), std::string::npos);
}

std::vector<TagDefinition> Tags(const std::vector<std::optional<std::u16string>>& names) {
  std::vector<TagDefinition> tags(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    tags[i].tag = names[i];
    if (names[i]) tags[i].display_name = host::InstrumentFileName(*names[i]);
  }
  return tags;
}

TEST(ProcedureNames, TheFileNameIsTheTagAsTheInstrumentCarriesIt) {
  EXPECT_EQ(host::InstrumentFileName(u"PT-101"), "PT-101");
  EXPECT_EQ(host::InstrumentFileName(u"Dr\u00FCck"),
            "Dr\xC3\xBC"
            "ck");                                                  // U+00FC is carried
  EXPECT_EQ(host::InstrumentFileName(u"PT-101\u20AC2"), "PT-101");  // the NM: line stops there
  EXPECT_EQ(host::InstrumentFileName(u"PT-1012345678901234567"), "PT-10123456789012345");
}

TEST(ProcedureNames, TagsThatWouldNameOneFileAreFound) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::u16string>> tags;
    std::vector<std::vector<std::size_t>> clashes;  // the tags of each clash
    std::vector<std::string> said;                  // in the sentences, in order
  } cases[] = {
      {"Distinct", {u"PT-101", u"FT-201", u"pt-101"}, {}, {}},
      {"NamedTwice", {u"PT-101", u"FT-201", u"PT-101"}, {{0, 2}}, {"the tag \"PT-101\" is named twice (tags 0 and 2)"}},
      {"DifferOnlyPastTheCharacterSet",
       {u"PT-101\u20AC", u"PT-101\u20AD"},
       {{0, 1}},
       {"tags 0 and 1 would both be stored as the procedure \"PT-101\""}},
      {"ThreeAndTwo",
       {u"A", u"B", u"A", u"B", u"A", std::nullopt, std::nullopt},
       {{0, 2, 4}, {1, 3}},
       {"\"A\" is named 3 times (tags 0, 2 and 4)", "\"B\" is named twice (tags 1 and 3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<host::FileClash> clashes = host::TagsNamingOneFile(Tags(c.tags));
    ASSERT_EQ(clashes.size(), c.clashes.size());
    for (std::size_t i = 0; i < clashes.size(); ++i) {
      EXPECT_EQ(clashes[i].tags, c.clashes[i]);
      EXPECT_NE(clashes[i].sentence.find(c.said[i]), std::string::npos) << clashes[i].sentence;
      EXPECT_NE(clashes[i].sentence.find("the second would replace the first"), std::string::npos)
          << clashes[i].sentence;
    }
  }
}

}  // namespace
