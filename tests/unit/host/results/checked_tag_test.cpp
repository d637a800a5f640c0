// An uploaded result as the verdict rule reads it: the relationship code of the record becomes
// the rule's own relationship, and markers for what was not read become empty values.
#include <gtest/gtest.h>

#include <optional>

#include "host/results/checked_tag.h"
#include "tests/support/uploaded_result.h"

namespace {

using Kind = host::Relationship::Kind;

TEST(CalibrationRecordOf, TheRelationshipCodeBecomesTheRulesRelationship) {
  struct Case {
    std::int32_t code;
    std::optional<Kind> kind;
    int kept_code;
  } cases[] = {
      {FCI_RELTYPE_LINEAR, Kind::kLinear, 0},
      {FCI_RELTYPE_SQRT, Kind::kSquareRoot, 0},
      {FCI_RELTYPE_TABLE, Kind::kOther, FCI_RELTYPE_TABLE},
      {230, Kind::kOther, 230},
      {252, std::nullopt, 0},  // the driver's marker: not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    host::UploadedTag tag = TransmitterResult("PT-101", {{50, 12}}, {});
    tag.as_found->relationship = c.code;
    const host::CalibrationRecord record = host::CalibrationRecordOf(*tag.as_found);
    ASSERT_EQ(record.relationship.has_value(), c.kind.has_value());
    if (!c.kind) continue;
    EXPECT_EQ(record.relationship->kind, *c.kind);
    if (*c.kind == Kind::kOther) {
      EXPECT_EQ(record.relationship->code, c.kept_code);
    }
  }
  // A square-root record is computed as one: 25 % of the input span gives half the output span.
  host::UploadedTag tag = TransmitterResult("FT-201", {{25, 12}}, {});
  tag.as_found->relationship = FCI_RELTYPE_SQRT;
  const host::RecordCheck check = host::CheckRecord(host::CalibrationRecordOf(*tag.as_found), std::nullopt);
  ASSERT_TRUE(check.points[0].expected.has_value());
  EXPECT_DOUBLE_EQ(*check.points[0].expected, 12.0);
}

}  // namespace
