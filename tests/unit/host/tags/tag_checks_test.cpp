// The checks fci validate makes that the driver makes only when it stores a tag: the device tag
// and serial number, instructions shown cut short, and with a model named, its loop power.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/tags/tag_checks.h"
#include "tests/support/case_name.h"

namespace {

using testsupport::PrintTo;

struct Texts {
  const char* name;
  std::u16string tag, serial, setup;
  WORD power_source;
  const char* model;  // empty: no --model
  tagFCISTATUS status;
  const char* said;  // in the problems or notes; empty: none
};

class TagTextTest : public ::testing::TestWithParam<Texts> {};

TEST_P(TagTextTest, RefusesWhatTheDownloadWouldRefuse) {
  const Texts& c = GetParam();
  TagDefinition tag;
  tag.tag = c.tag;
  tag.serial = c.serial;
  tag.setup = c.setup;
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
        Texts{"Fits", u"PT-10123456789012345", u"SN-00000000000000000001", u"Isolate valve", 2, "", FCI_OK, ""},
        Texts{"TagOf21", u"PT-101234567890123456", u"", u"", 0, "", FCI_ERR_TAGLENGTH, "at most 20"},
        Texts{"TagWithSolidus", u"PT/101", u"", u"", 0, "", FCI_ERR_TAG, "does not take"},
        Texts{"SerialOf25", u"A", u"1234567890123456789012345", u"", 0, "", FCI_ERR_SNLENGTH, "at most 24"},
        // The tag is the procedure's name, written whole: a character the instrument cannot
        // carry is refused, as the driver refuses it.
        Texts{"TagBeyondLatin1", u"PT\u20AC1", u"", u"", 0, "", FCI_ERR_TAG, "beyond U+00FF"},
        Texts{"SetupBeyondLatin1", u"A", u"", u"Vent \u20AC first", 0, "", FCI_OK,
              "the setup instructions hold a character beyond U+00FF; the instrument's text stops there"},
        Texts{"SerialBeyondLatin1", u"A", u"S\u20AC", u"", 0, "", FCI_OK, ""},
        Texts{"LongSetupIsCut", u"A", u"", u"Isolate the valve and vent it", 0, "", FCI_OK,
              "only the first 20: \"Isolate the valve an\""},
        Texts{"SetupOf22IsCutToo", u"A", u"", u"Isolate valve V-12, th", 0, "", FCI_OK,
              "have 22 characters; the instrument shows only the first 20: \"Isolate valve V-12, \""},
        Texts{"SetupOf20Fits", u"A", u"", u"Isolate valve V-12, ", 0, "", FCI_OK, ""},
        Texts{"LoopPowerOnSafeModel", u"A", u"", u"", 2, "HVC740IS", FCI_ERR_POWER, "supplies no loop power"},
        Texts{"ExternalPowerOnSafeModel", u"A", u"", u"", 4, "Q520IS", FCI_OK, ""},
        Texts{"LoopPowerOnPoweredModel", u"A", u"", u"", 3, "HVC740", FCI_OK, ""}),
    [](const ::testing::TestParamInfo<Texts>& c) { return std::string(c.param.name); });

TEST(TagTextTest, AMissingTagIsRefused) {
  TagDefinition tag;
  EXPECT_EQ(host::CheckTagTexts(tag, std::nullopt).status, FCI_ERR_TAG);
}

}  // namespace
