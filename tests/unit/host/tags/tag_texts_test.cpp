// What of a tag fci validate judges without the driver, and fci download explains when the
// driver refuses it: the texts written into the procedure (the tag whole, the setup and cleanup
// instructions as far as the procedure carries them, never the serial number); and the file
// name each tag gives its procedure, so that two tags that would name one file are found.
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
  const std::string why = host::WhyTheTextsAreRefused(tag);
  const std::string field = c.field;
  // The tag is judged whole with its other characters; the download's explanation names it.
  if (field.empty() || field == "tag") {
    EXPECT_FALSE(refusal.has_value()) << refusal->field << ": " << refusal->problem;
    EXPECT_EQ(why.find("the device tag"), field.empty() ? std::string::npos : 0u) << why;
    if (field.empty()) {
      EXPECT_EQ(why, "");
    }
  } else {
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->field, field);
    EXPECT_NE(why.find("field \"" + field + "\""), std::string::npos) << why;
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
