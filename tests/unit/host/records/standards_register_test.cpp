// The register of reference standards in both databases: what it refuses, that its entries are
// kept unchanged and audited, which entry holds on a test date, and an upload judged with it:
// standards in date, past due or missing said for each tag, their uncertainty given to the
// decision rule, the device and the method taken from the procedure downloaded.
#include <gtest/gtest.h>

#include "host/records/upload_judgement.h"
#include "host/tags/tag_file_limits.h"
#include "tests/unit/host/records/records_fixture.h"

namespace {

// Adds only a helper for building entries. As a fixture of its own it forms a separate test suite,
// which needs its own instantiation at the end.
class StandardsTest : public RecordsTest {
 protected:
  // The kind is "calibrator" for every entry, also for the pressure module used further down. The
  // user is not set here, yet comes back as "tester" from the register, so the store fills it in.
  static host::RegisteredStandard Standard(const std::string& serial, const std::string& calibrated,
                                           const std::string& due, const std::string& certificate,
                                           const std::string& uncertainty = "") {
    host::RegisteredStandard standard;
    standard.serial = serial;
    standard.entry = {"calibrator", calibrated, due, certificate, uncertainty};
    return standard;
  }
};

TEST_P(StandardsTest, RefusesWhatCannotBeAnEntryAndKeepsWhatIs) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  // Today is handed in and not read from the clock, so the cases about future dates keep their
  // meaning whenever the test runs.
  const std::string today = "2026-12-22";
  ASSERT_TRUE(store->RegisterStandard(Standard("8812345", "2026-01-15", "2027-01-15", "C-4411", "0.02 %"), today))
      << store->error();
  // The duplicate cases build on the entry registered just above: for one serial number neither
  // the calibration date nor the certificate may repeat. Dates must have the full form and exist
  // in the calendar, and the due date must be later than the calibration date, not equal to it.
  struct Case {
    host::RegisteredStandard standard;
    const char* refused;
  } cases[] = {
      {Standard("8812345", "2026-13-01", "2027-01-15", "C-1"), "\"2026-13-01\" is not a date"},
      {Standard("8812345", "2026-02-30", "2027-01-15", "C-1"), "\"2026-02-30\" is not a date"},
      {Standard("8812345", "2026-1-15", "2027-01-15", "C-1"), "\"2026-1-15\" is not a date"},
      {Standard("8812345", "2026-03-01", "next year", "C-1"), "\"next year\" is not a date"},
      {Standard("8812345", "2026-12-23", "2027-12-23", "C-1"), "after today (2026-12-22)"},
      {Standard("8812345", "2026-03-01", "2026-03-01", "C-1"), "the due date 2026-03-01 is not after"},
      {Standard("8812345", "2026-03-01", "2025-03-01", "C-1"), "is not after the calibration date"},
      {Standard("8812345", "2026-01-15", "2028-01-15", "C-9"), "already holds a calibration of 8812345 on 2026-01-15"},
      {Standard("8812345", "2026-06-01", "2027-06-01", "C-4411"),
       "already holds a calibration of 8812345 with certificate C-4411"},
      {Standard("", "2026-03-01", "2027-03-01", "C-1"), "the serial number is empty"},
      {Standard("88\n12", "2026-03-01", "2027-03-01", "C-1"), "the serial number holds a control character"},
      {Standard("8812345", "2026-03-01", "2027-03-01", ""), "the certificate number is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    EXPECT_FALSE(store->RegisterStandard(c.standard, today));
    EXPECT_NE(store->error().find(c.refused), std::string::npos) << store->error();
  }
  // The same standard calibrated again, and another standard: entries of their own.
  ASSERT_TRUE(store->RegisterStandard(Standard("8812345", "2026-12-01", "2027-12-01", "C-5000"), today));
  // The certificate C-4411 is already held by 8812345, but under another serial number it is
  // accepted.
  ASSERT_TRUE(store->RegisterStandard(Standard("7712345", "2026-02-01", "2027-02-01", "C-4411"), today));
  std::vector<host::RegisteredStandard> standards;
  ASSERT_TRUE(store->Standards(standards)) << store->error();
  // The first entry and the two just added; none of the refused ones left a row. They come sorted
  // by serial number and then by calibration date, which the positions below rely on.
  ASSERT_EQ(standards.size(), 3u);
  EXPECT_EQ(standards[0].serial, "7712345");
  EXPECT_EQ(standards[1].entry.uncertainty, "0.02 %");
  EXPECT_EQ(standards[2].entry.certificate, "C-5000");
  EXPECT_EQ(standards[2].user, "tester");
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});

  // Entries are never changed, and one changed behind fci's back is named.
  auto db = Connect();
  EXPECT_FALSE(db->RunScript("UPDATE standards SET due = '2030-01-01'"));
  EXPECT_NE(db->error().find("append-only"), std::string::npos) << db->error();
  // The trigger goes first, or the update would be refused as above. Both conditions are needed
  // because the two standards share a certificate number; with the certificate alone two entries
  // would change and the count below would be 2.
  Behind((postgres() ? "DROP TRIGGER standards_append_only ON standards;" : "DROP TRIGGER standards_no_update;") +
         std::string("UPDATE standards SET due = '2030-01-01' WHERE certificate = 'C-4411' AND serial = '8812345';"));
  const std::vector<std::string> problems = Problems(*store);
  ASSERT_EQ(problems.size(), 1u);
  // Nothing else was recorded in this test, so the first standard is also audit entry 1.
  EXPECT_NE(problems[0].find("standards/1 (standard 8812345 calibrated 2026-01-15) is not as audit entry 1"),
            std::string::npos)
      << problems[0];
}

TEST_P(StandardsTest, TheEntryThatHeldOnTheTestDateIsFound) {
  auto store = OpenStore();
  ASSERT_TRUE(store->RegisterStandard(Standard("8812345", "2025-01-10", "2026-01-10", "C-1"), "2026-12-22"));
  ASSERT_TRUE(store->RegisterStandard(Standard("8812345", "2026-01-05", "2027-01-05", "C-2"), "2026-12-22"));
  // The two calibrations overlap from 5 to 10 January 2026, and there the newer one wins, from its
  // own calibration day on. On a day before the first calibration the earliest entry is returned
  // with after set, so a caller can tell it from one that held. An unknown serial number gives
  // nothing and leaves after false.
  struct Case {
    const char* serial;
    const char* day;
    const char* certificate;  // empty: none
    bool after;
  } cases[] = {
      {"8812345", "2025-06-01", "C-1", false}, {"8812345", "2026-01-05", "C-2", false},
      {"8812345", "2026-01-07", "C-2", false}, {"8812345", "2024-12-01", "C-1", true},
      {"7712345", "2026-01-07", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + " on " + c.day);
    bool after = false;
    const std::optional<host::RegisteredStandard> found = store->StandardOn(c.serial, c.day, after);
    // Finding no entry and failing to read both return nothing; only the error text tells them
    // apart.
    EXPECT_EQ(store->error(), "");
    EXPECT_EQ(found ? found->entry.certificate : "", c.certificate);
    EXPECT_EQ(after, c.after);
  }
}

TEST_P(StandardsTest, AnOlderSchemaGainsTheRegister) {
  ASSERT_NE(OpenStore(), nullptr);
  // Turns the database back into one of version 2, which takes both steps: the table goes, and the
  // version is lowered so that opening sees something to upgrade.
  Behind(postgres() ? "DROP TABLE standards; UPDATE fci_schema SET version = 2;"
                    : "DROP TABLE standards; PRAGMA user_version = 2;");
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  // Registering an entry shows that the table was created again and can be used, not just that the
  // version was raised.
  EXPECT_TRUE(store->RegisterStandard(Standard("8812345", "2026-01-15", "2027-01-15", "C-1"), "2026-12-22"))
      << store->error();
}

// Tested on 22/12/2026 with the calibrator 8812345 and the pressure module 7712345.
TEST_P(StandardsTest, AnUploadSaysWhichStandardsWereInDateAndTheirUncertaintyEntersTheRule) {
  host::DownloadToRecord download = Download("2026-12-21T16:00:00", {"PT-101"});
  // Gives the recorded procedure a make, model and range, which the device of PT-101 is checked
  // against at the end of each case.
  download.procedures[0].definition = R"({"tag":"PT-101","make":"Rosemount","model":"3051TG","range":"0 to 100 psi"})";
  const host::CalibratorIdentity calibrator{"Varek", "HVC740", "8812345", "1.07"};
  // As found 0.47 % of span high at mid-scale: within the limit of 0.5 %, within U of it.
  const std::vector<host::UploadedTag> tags = {TestedTag("PT-101", 7, 50, 0.47), TestedTag("FT-201", 8, 0)};
  std::vector<TagDefinition> definitions;
  std::string error;
  // Holds FT-201 only, and without a model, so that each tag has one source for its device and the
  // missing model must stay unset.
  ASSERT_TRUE(ParseTagFile(R"({"tags": [{"tag": "FT-201", "make": "Yokogawa", "range": "0 to 50 kPa",
      "test": {"type": "proportional", "points": [0, 50, 100], "tolerance": 0.5, "adjustment_limit": 0.5,
      "max_error": 1}}]})",
                           "tags.json", definitions, error))
      << error;
  host::Judgement judgement;
  // Only a pointer is kept, so definitions has to outlive the judgement. The store is set anew in
  // each round below.
  judgement.definitions = &definitions;
  judgement.tags_file = "tags.json";
  judgement.rule.kind = host::DecisionRule::Kind::kGuardedAcceptance;

  // Uncertainties combine as the root of the sum of squares: 0.03 and 0.04 give 0.05. Under
  // guarded acceptance 0.47 + 0.05 = 0.52 is over the limit of 0.5, so the verdict is conditional.
  // If one standard is missing or states its uncertainty in units such as uA, there is no combined
  // value, and the rule gives no verdict. A date out of order brings a warning but does not by
  // itself take the uncertainty away.
  struct Case {
    const char* name;
    std::vector<host::RegisteredStandard> register_;
    std::vector<std::string> warnings;  // of each tag, after its name
    std::optional<double> u;
    host::Verdict as_found;  // of PT-101
  } cases[] = {
      {"both in date",
       {Standard("8812345", "2026-01-15", "2027-01-15", "C-1", "0.03 %"),
        Standard("7712345", "2026-06-01", "2027-06-01", "P-1", "0.04 % of span")},
       {},
       0.05,
       host::Verdict::kConditional},
      {"the module past due, the calibrator's uncertainty in units",
       {Standard("8812345", "2026-01-15", "2027-01-15", "C-1", "0.02 % of reading + 2 uA"),
        Standard("7712345", "2025-06-01", "2026-06-01", "P-1", "0.04 %")},
       {": pressure module 7712345: past due on the test date 2026-12-22: its calibration was due on 2026-06-01"},
       std::nullopt,
       host::Verdict::kNone},
      {"the module not in the register",
       {Standard("8812345", "2026-01-15", "2027-01-15", "C-1", "0.03 %")},
       {": pressure module 7712345: not in the register of reference standards"},
       std::nullopt,
       host::Verdict::kNone},
      {"the calibrator registered only with a later calibration",
       {Standard("8812345", "2026-12-23", "2027-12-23", "C-1", "0.03 %"),
        Standard("7712345", "2026-06-01", "2027-06-01", "P-1", "0.04 %")},
       {": calibrator 8812345: registered only with a calibration after the test date 2026-12-22 (calibrated "
        "2026-12-23)"},
       0.05,
       host::Verdict::kConditional},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases register the same calibrations again, which the register would refuse as
    // duplicates if the records were kept.
    TearDown();  // fresh records for each case
    SetUp();
    auto store = OpenStore();
    ASSERT_TRUE(store->RecordDownload(download));
    // Registered as if on 2027-01-01, because the calibration of 2026-12-23 in the last case would
    // be refused as lying in the future on the test date itself.
    for (const host::RegisteredStandard& standard : c.register_)
      ASSERT_TRUE(store->RegisterStandard(standard, "2027-01-01")) << store->error();
    // The store of the round before was destroyed with its scope, so the pointer must be replaced
    // before judging.
    judgement.store = store.get();
    std::vector<std::string> warnings;
    const std::vector<host::CheckedTag> checked = host::JudgeUploadedTags(
        tags, host::ChooseLimits(store.get(), tags, host::LimitBookOf(definitions, "tags.json")), calibrator, judgement,
        warnings);
    ASSERT_EQ(checked.size(), 2u);
    const host::CheckedTag& pt = checked[0];
    ASSERT_TRUE(pt.standards);
    ASSERT_EQ(pt.standards->size(), 2u);
    EXPECT_EQ((*pt.standards)[0].role, "calibrator");
    EXPECT_EQ((*pt.standards)[1].serial, "7712345");
    std::vector<std::string> expected;
    // Both tags were tested with the same two standards, so each warning appears once for each
    // tag, in the order of the upload: one warning in the case makes two here.
    for (const char* tag : {"PT-101", "FT-201"}) {
      for (const std::string& warning : c.warnings) expected.push_back(tag + warning);
    }
    EXPECT_EQ(warnings, expected);
    // Where the case has no value, this holds only if the uncertainty is unset; an uncertainty of
    // 0 would not match.
    EXPECT_EQ(pt.check.rule.uncertainty, c.u);
    EXPECT_EQ(pt.check.rule.kind, host::DecisionRule::Kind::kGuardedAcceptance);
    EXPECT_EQ(pt.check.as_found.verdict, c.as_found);

    // The device and the method: from the procedure downloaded, else from the tags file.
    EXPECT_EQ(pt.device.make, "Rosemount");
    EXPECT_EQ(pt.device.range, "0 to 100 psi");
    ASSERT_TRUE(pt.method);
    EXPECT_EQ(pt.method->source, "download");
    EXPECT_EQ(pt.method->downloaded_at, "2026-12-21T16:00:00Z");
    // A SHA-256 digest written in hexadecimal has 64 characters.
    EXPECT_EQ(pt.method->definition_sha256->size(), 64u);
    // FT-201 was never downloaded, so its device and method come from the tags file.
    const host::CheckedTag& ft = checked[1];
    EXPECT_EQ(ft.device.make, "Yokogawa");
    EXPECT_FALSE(ft.device.model);
    ASSERT_TRUE(ft.method);
    EXPECT_EQ(ft.method->source, "tags file");
    EXPECT_EQ(ft.method->tags_file, "tags.json");
  }

  // No register consulted: no standards, no warnings, the rule without an uncertainty.
  judgement.store = nullptr;
  std::vector<std::string> warnings;
  const std::vector<host::CheckedTag> unchecked =
      host::JudgeUploadedTags(tags, host::ChooseLimits(nullptr, tags, host::LimitBookOf(definitions, "tags.json")),
                              calibrator, judgement, warnings);
  // Unset, not an empty list: this tells a register that was not consulted from one that was.
  EXPECT_FALSE(unchecked[0].standards);
  EXPECT_FALSE(unchecked[0].check.rule.uncertainty);
  EXPECT_TRUE(warnings.empty());
}

// Parameters belong to one suite and are not inherited from RecordsTest, so without this line none
// of the tests above would run.
INSTANTIATE_TEST_SUITE_P(BothStores, StandardsTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

}  // namespace
