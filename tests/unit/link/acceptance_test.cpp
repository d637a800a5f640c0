// Which identities a session accepts, and how a firmware version text reads as a revision.
#include "link/instrument_acceptance.h"

#include <gtest/gtest.h>

#include <cstring>

#include "link/calibrator_identity.h"

namespace {

struct RevisionCase {
  const char* version;
  Revision numbers;
  bool too_old;
};

TEST(RevisionTest, ReadNumberByNumberAndComparedInOrder) {
  const RevisionCase cases[] = {
      {"V2.30", {2, 30, 0}, false},
      {"V2.02.04", {2, 2, 4}, true},
      {"V2.1.9", {2, 1, 9}, true},
      {"V2.10", {2, 10, 0}, false},
      {"V2.2.5", {2, 2, 5}, false},
      {"V2.2.4", {2, 2, 4}, true},
      {"V1.9.9", {1, 9, 9}, true},
      {"V2.3.0", {2, 3, 0}, false},
      {"V3.00", {3, 0, 0}, false},
      {"Unknown", {0, 0, 0}, true},
      {"", {0, 0, 0}, true},
      {"V", {0, 0, 0}, true},
      {"1.00", {0, 0, 0}, true},      // the first character is always skipped
      {"V 2. 3", {2, 3, 0}, false},   // leading white space before a number
      {"V-2.9.9", {-2, 9, 9}, true},  // a sign is taken
      {"V2..7", {2, 0, 7}, true},     // an empty number is 0 and the reading moves on by one
      {"V99999999999.0", {2147483647, 0, 0}, false},
  };
  for (const RevisionCase& row : cases) {
    EXPECT_EQ(ReadRevision(row.version), row.numbers) << row.version;
    EXPECT_EQ(IsBelowMinimumRevision(row.version), row.too_old) << row.version;
  }
  EXPECT_EQ(ReadRevision(nullptr), (Revision{0, 0, 0}));
}

struct ModelCase {
  const char* manufacturer;
  const char* model;
  bool accepted;
};

TEST(AcceptedModelsTest, ManufacturerWithoutCaseModelBySubstring) {
  const ModelCase cases[] = {
      {"Varek", "HVC740", true},   {"VAREK", "HVC740-X", true},   {"varek", "HVC410", true},
      {"Varek", "HVC430", true},   {"Tormalind", "Q520IS", true}, {"Unknown", "HVC390", true},
      {"Varek", "hvc740", false},  {"Varek", "Q520", false},      {"Tormalind", "HVC740", false},
      {"Unknown", "XY100", false}, {"Unknown", "HVC740", false},  {"Varek", "HVC74", false},
      {"Varek ", "HVC740", false},
  };
  for (const ModelCase& row : cases) {
    CalibratorIdentity identity{};
    std::strcpy(identity.manufacturer, row.manufacturer);
    std::strcpy(identity.model, row.model);
    EXPECT_EQ(IsAcceptedModel(identity), row.accepted) << row.manufacturer << " " << row.model;
  }
}

TEST(AcceptedModelsTest, UnterminatedFieldsAreReadOnlyWithinThemselves) {
  CalibratorIdentity identity;
  std::memset(&identity, 'Q', sizeof identity);  // no NUL anywhere
  EXPECT_FALSE(IsAcceptedModel(identity));
}

}  // namespace
