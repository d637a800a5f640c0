/*
 * Builds the limit book in one pass over the tags, filing under each named tag either its limits
 * or the reason it has none.
 */
#include "host/tags/tag_file_limits.h"

namespace host {

namespace {

LimitsLookup LimitsOf(const TagDefinition& tag) {
  // Asked first: without the key the record is still zeroed, so its TestType would say nothing.
  if (!tag.has_test) return {std::nullopt, "its test definition is missing"};
  if (tag.test.TestType != FCI_TYPE_PROPORTIONAL) return {std::nullopt, "its test is not proportional"};
  const tagFCI_TEST_PROPORTIONAL& test = tag.test.Test;
  return LimitsOfTest(test.rTestPointTolerance, test.rAdjustmentLimit, test.rMaxErrorLimit);
}

}  // namespace

TagLimitBook LimitBookOf(const std::vector<TagDefinition>& tags, std::string file_name) {
  TagLimitBook book(std::move(file_name));
  for (const TagDefinition& tag : tags) {
    if (tag.tag) book.Add(tag.display_name, LimitsOf(tag));
  }
  return book;
}

}  // namespace host
