// The limits of each tag of a tags file, found by the tag name a result carries, and why a tag
// has none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/tags/tag_file_limits.h"

namespace {

// The tolerance and the adjustment limit are the same for each tag, so the cases differ only in
// name, maximum error and test type. The name is widened char by char into UTF-16, which is right
// for ASCII names only: a two-byte UTF-8 character would turn into two separate characters.
TagDefinition Definition(const char* name, float max_error, tagFCITESTTTYPE type = FCI_TYPE_PROPORTIONAL) {
  TagDefinition tag;
  tag.tag = std::u16string(name, name + std::char_traits<char>::length(name));
  tag.display_name = name;
  tag.has_test = true;
  tag.test.TestType = type;
  tag.test.Test = {};
  tag.test.Test.rTestPointTolerance = 0.25f;
  tag.test.Test.rAdjustmentLimit = 0.25f;
  tag.test.Test.rMaxErrorLimit = max_error;
  return tag;
}

TEST(TagLimits, FoundByExactTagNameOrNamedReason) {
  // SW-1 is filled with the same limits as a proportional tag, so only its type can lead to its
  // refusal. TWICE carries two different limits, 1.0 and 2.0, and neither may be picked.
  std::vector<TagDefinition> tags = {Definition("PT-101", 0.5f),
                                     Definition("FT-201", 1.0f),
                                     Definition("TWICE", 1.0f),
                                     Definition("TWICE", 2.0f),
                                     Definition("SW-1", 1.0f, FCI_TYPE_SWITCH),
                                     Definition("NEG", -1.0f)};
  TagDefinition no_test;
  no_test.tag = u"NOTEST";
  no_test.display_name = "NOTEST";
  tags.push_back(no_test);
  const host::TagLimitBook book = host::LimitBookOf(tags, "tags.json");
  struct Case {
    std::optional<std::string> tag;
    std::optional<double> max_error;
    std::string reason;
  } cases[] = {
      {"PT-101", 0.5, ""},
      {"FT-201", 1.0, ""},
      {"pt-101", std::nullopt, "it is not in tags.json"},
      {"PT-101 ", std::nullopt, "it is not in tags.json"},
      {"TWICE", std::nullopt, "it is named more than once in tags.json"},
      {"SW-1", std::nullopt, "its test is not proportional"},
      {"NEG", std::nullopt, "its maximum error limit is not a limit"},
      {"NOTEST", std::nullopt, "its test definition is missing"},
      {std::nullopt, std::nullopt, "the result names no tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.value_or("(none)"));
    const host::LimitsLookup found = book.Find(c.tag);
    // A found tag gives its limit and an empty reason, any other gives no limit and says why.
    // Exact comparison works because 0.5 and 1.0 pass from float to double unchanged.
    EXPECT_EQ(found.limits ? std::optional(found.limits->max_error) : std::nullopt, c.max_error);
    EXPECT_EQ(found.reason, c.reason);
  }
  EXPECT_EQ(host::TagLimitBook().Find("PT-101").reason, "no tags file was given");
}

}  // namespace
