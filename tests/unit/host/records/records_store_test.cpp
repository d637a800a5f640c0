// The records store against both databases: what is recorded comes back as it was, a result
// uploaded twice is stored once, uploads at once lose nothing, a recording that fails anywhere
// leaves nothing behind, a change behind fci's back is named by the audit check, and a newer
// schema is refused untouched.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "host/records/audit_chain.h"
#include "host/records/schema.h"
#include "host/tags/tag_file_limits.h"
#include "tests/unit/host/records/records_fixture.h"

namespace {

using host::RecordsStore;

// Reads in binary mode so that two readings can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A failed read is reported without ending the test, because gtest's ASSERT macros return without
// a value and so cannot stand in a function that returns one. The caller then goes on with a
// default summary.
host::RecordsSummary SummaryOf(RecordsStore& store) {
  host::RecordsSummary summary;
  EXPECT_TRUE(store.Summary(summary)) << store.error();
  return summary;
}

// Compares row counts only. A value altered in place would pass here, which is why the caller also
// runs Problems on the same store.
void ExpectSameSummary(const host::RecordsSummary& a, const host::RecordsSummary& b) {
  EXPECT_EQ(a.devices, b.devices);
  EXPECT_EQ(a.procedures, b.procedures);
  EXPECT_EQ(a.uploads, b.uploads);
  EXPECT_EQ(a.calibrations, b.calibrations);
  EXPECT_EQ(a.results, b.results);
  EXPECT_EQ(a.audit_entries, b.audit_entries);
}

TEST_P(RecordsTest, GivesBackWhatWasRecordedWithItsLimitsAndTheirSource) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  std::vector<std::int64_t> procedures;
  ASSERT_TRUE(store->RecordDownload(Download("2026-12-21T16:00:00", {"PT-101"}), &procedures)) << store->error();
  ASSERT_EQ(procedures.size(), 1u);

  // A tag text made to break a statement spliced together from its parts.
  const std::string hostile = "FT'); DROP TABLE devices; --";
  std::vector<host::CalibrationOutcome> outcomes;
  // The download has to be recorded before this call: Upload is given the store, and PT-101 gets
  // its limits from that download, while the second tag, never downloaded, ends with no limits at
  // all.
  const host::UploadToRecord upload =
      Upload({TestedTag("PT-101", 7, 50, 0.3), TestedTag(hostile, 8, 10)}, "8812345", store.get());
  ASSERT_TRUE(store->RecordUpload(upload, outcomes)) << store->error();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].already_recorded);

  std::vector<host::StoredCalibration> history;
  ASSERT_TRUE(store->History("PT-101", history)) << store->error();
  ASSERT_EQ(history.size(), 1u);
  const host::StoredCalibration& stored = history[0];
  const host::RecordedCalibration& sent = upload.calibrations[0];
  EXPECT_EQ(stored.calibrator.serial, "8812345");
  EXPECT_EQ(stored.calibrator.firmware, "1.07");
  EXPECT_EQ(stored.procedure_downloaded_at, "2026-12-21T16:00:00Z");
  const host::RecordedCalibration& got = stored.calibration;
  EXPECT_EQ(got.tag, "PT-101");
  EXPECT_EQ(got.technician, "JMILLER");
  // The tag was found 0.3 % off against the downloaded limit of 0.5 %, hence PASS.
  EXPECT_EQ(got.verdict, "PASS");
  EXPECT_EQ(got.limits_source, host::LimitsSource::kDownload);
  EXPECT_EQ(got.procedure_id, procedures[0]);
  ASSERT_TRUE(got.limits);
  EXPECT_EQ(got.limits->max_error, 0.5);
  EXPECT_EQ(got.as_found.test_time, "2026-12-22T07:50");
  EXPECT_EQ(got.as_found.aux_serial, "7712345");
  EXPECT_EQ(got.as_found.ambient_temperature, 23.5);
  ASSERT_TRUE(got.as_left);
  EXPECT_EQ(got.as_left->test_time, "2026-12-22T07:55");
  // The loop indexes both lists with one i, so their lengths must agree first. The comparisons
  // inside are exact, with no tolerance, so a store that rounded its numbers would fail.
  ASSERT_EQ(got.as_found.points.size(), sent.as_found.points.size());
  for (std::size_t i = 0; i < got.as_found.points.size(); ++i) {
    SCOPED_TRACE(i);
    // Every digit comes back: the measured value, the expected one, the error.
    EXPECT_EQ(got.as_found.points[i].measured, sent.as_found.points[i].measured);
    EXPECT_EQ(got.as_found.points[i].expected, sent.as_found.points[i].expected);
    EXPECT_EQ(got.as_found.points[i].error_pct_span, sent.as_found.points[i].error_pct_span);
    EXPECT_EQ(got.as_found.points[i].within, sent.as_found.points[i].within);
  }
  EXPECT_EQ(got.as_found.worst_error, sent.as_found.worst_error);

  // The hostile tag is a tag like any other, and every table is still there.
  ASSERT_TRUE(store->History(hostile, history)) << store->error();
  // The vector still held the PT-101 entry from the call above, so a size of 1 also shows that
  // History replaces what it is given and does not append to it.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].calibration.limits_source, host::LimitsSource::kNone);
  EXPECT_NE(history[0].calibration.limits_reason.find("no download of it was recorded"), std::string::npos);
  const host::RecordsSummary summary = SummaryOf(*store);
  // One device comes from the download and one from the upload, which adds a device for a tag it
  // has not met before. Four results are two calibrations, each with an as-found and an as-left
  // record.
  EXPECT_EQ(summary.devices, 2);
  EXPECT_EQ(summary.procedures, 1);
  EXPECT_EQ(summary.uploads, 1);
  EXPECT_EQ(summary.calibrations, 2);
  EXPECT_EQ(summary.results, 4);
  // device, procedure, upload, the second device, two calibrations
  EXPECT_EQ(summary.audit_entries, 6);
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});

  // Only the second bound is set, and it cuts by test time: PT-101 at 07:50 lies before 08:00 and
  // is dropped, the other tag at 08:10 stays.
  std::vector<host::StoredCalibration> exported;
  ASSERT_TRUE(store->Export(std::nullopt, "2026-12-22T08:00", exported)) << store->error();
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].calibration.tag, hostile);
}

// A result is known again by its tag, its test time and the calibrator's serial number together.
// The three uploads vary one of these at a time: nothing for PT-101, then the time for FT-7, then
// the calibrator.
TEST_P(RecordsTest, AResultUploadedAgainIsRecognisedAndNotStoredTwice) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  std::vector<host::CalibrationOutcome> first, again, other;
  ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50), TestedTag("FT-7", 8, 0)}), first));
  ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50), TestedTag("FT-7", 8, 30)}), again));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(again[0].already_recorded);
  // The outcome of a repeated result points at the row stored the first time, so a caller can use
  // the id without caring which upload created it.
  EXPECT_EQ(again[0].calibration_id, first[0].calibration_id);
  EXPECT_EQ(again[0].recorded_at, "2026-12-22T09:00:00Z");
  EXPECT_FALSE(again[1].already_recorded) << "a later test of the same tag is a calibration of its own";
  // The same tag and time from another calibrator is another result.
  ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50)}, "9900001"), other));
  EXPECT_FALSE(other[0].already_recorded);
  // Two from the first upload, one from the second (FT-7 at 08:30) and one from the other
  // calibrator; the repeated PT-101 adds none.
  EXPECT_EQ(SummaryOf(*store).calibrations, 4);
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});
}

TEST_P(RecordsTest, TwoUploadsAtOnceLoseNothingAndStoreNothingTwice) {
  // Each side uploads overlapping memories: tags 0..11 and 6..17, each tested once.
  constexpr int kTags = 18, kEach = 12, kOffset = 6;
  // A fatal gtest assertion inside a thread would only leave that thread's function, so the
  // threads report through this flag and the main thread asserts on it after joining them.
  std::atomic<bool> failed{false};
  const auto side = [&](int first) {
    std::string error;
    // Each thread opens a store of its own, so the two meet only in the database, as two separate
    // programs would.
    auto store = RecordsStore::Open(location_, kActor, error);
    if (store == nullptr) {
      failed = true;
      return;
    }
    // Four uploads of three tags for each side. Side a starts at 0, 3, 6 and 9, side b at 6, 9, 12
    // and 15, so the groups 6 to 8 and 9 to 11 are sent by both.
    for (int i = first; i < first + kEach; i += 3) {
      std::vector<host::UploadedTag> tags;
      // The test time is worked out from the tag number alone (tag 17 gives 07:07), so both sides
      // send the same result for a shared tag and the second one to arrive must be recognised as a
      // repeat.
      for (int t = i; t < i + 3; ++t) tags.push_back(TestedTag("T-" + std::to_string(t), 6 + t / 10, t % 10));
      std::vector<host::CalibrationOutcome> outcomes;
      if (!store->RecordUpload(Upload(std::move(tags)), outcomes)) failed = true;
    }
  };
  // The store exists (schema made) before both start, as after the first fci command.
  ASSERT_NE(OpenStore(), nullptr);
  std::thread a(side, 0), b(side, kOffset);
  a.join();
  b.join();
  ASSERT_FALSE(failed);

  auto store = OpenStore();
  std::vector<host::StoredCalibration> all;
  ASSERT_TRUE(store->Export(std::nullopt, std::nullopt, all)) << store->error();
  std::set<std::string> tags;
  for (const host::StoredCalibration& stored : all) tags.insert(stored.calibration.tag);
  // The two counts work together: 18 rows with 18 different tags means that no tag was lost and
  // none stored twice. A lost tag and a doubled one could hide each other if only the rows were
  // counted.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kTags));
  EXPECT_EQ(tags.size(), static_cast<std::size_t>(kTags));
  // Four from each side. An upload is counted even when every result in it was already recorded,
  // as happens to whichever side comes second with a shared group.
  EXPECT_EQ(SummaryOf(*store).uploads, 8);
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});
}

// A connection that dies at its Nth statement, as the program would if it were killed there
// or the disk filled up: that statement and every later one fail, and nothing is rolled back
// before the connection is dropped.
class DyingConnection final : public host::SqlConnection {
 public:
  explicit DyingConnection(std::unique_ptr<host::SqlConnection> inner) : inner_(std::move(inner)) {}
  // Counting starts with the next call, so DieAt(1) makes that call fail. The initial 0 means that
  // the connection never dies.
  void DieAt(int nth) { countdown_ = nth; }
  bool died() const { return dead_; }

  host::SqlDialect dialect() const override { return inner_->dialect(); }
  bool Run(const std::string& sql, const std::vector<host::SqlValue>& values,
           std::vector<host::SqlRow>* rows) override {
    // Step comes first and short-circuits, so the statement it dies at never reaches the database.
    // The other counted calls below work the same way.
    return Step() && inner_->Run(sql, values, rows);
  }
  bool RunScript(const std::string& sql) override { return Step() && inner_->RunScript(sql); }
  bool BeginWrite() override { return Step() && inner_->BeginWrite(); }
  bool BeginRead() override { return Step() && inner_->BeginRead(); }
  bool Commit() override { return Step() && inner_->Commit(); }
  // Not counted as a statement, and ignored once dead: a killed program could not roll back
  // either, so undoing the open transaction is left to the database when the connection goes away.
  void Rollback() override {
    if (!dead_) inner_->Rollback();
  }
  const std::string& error() const override { return dead_ ? died_ : inner_->error(); }

 private:
  // With a countdown of 2 the first call brings it to 1 and passes, the second brings it to 0 and
  // dies. Testing for more than 0 first keeps an unset countdown from ever firing, and dead_ is
  // never cleared, so every later call fails too.
  bool Step() {
    if (dead_ || (countdown_ > 0 && --countdown_ == 0)) dead_ = true;
    return !dead_;
  }
  std::unique_ptr<host::SqlConnection> inner_;
  int countdown_ = 0;
  bool dead_ = false;
  std::string died_ = "the program died here";
};

// Moves the point of death forward by one statement each round until the recording gets through,
// so every statement of it has been the failing one once, the commit included. The number of
// statements need not be known here.
TEST_P(RecordsTest, ARecordingCutShortAnywhereLeavesTheRecordsAsTheyWere) {
  {
    auto store = OpenStore();
    std::vector<host::CalibrationOutcome> outcomes;
    ASSERT_TRUE(store->RecordDownload(Download("2026-12-21T16:00:00", {"PT-101"})));
    ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 6, 0)}), outcomes));
  }
  const host::RecordsSummary before = SummaryOf(*OpenStore());
  bool recorded = false;
  // The bound only stops the loop if the recording never succeeds; the check after the loop then
  // reports it.
  for (int nth = 1; nth < 200 && !recorded; ++nth) {
    SCOPED_TRACE("dies at statement " + std::to_string(nth));
    {
      // The store takes ownership of the connection, so a plain pointer is kept to arm and
      // question it. It is valid only while the store lives, that is, inside this block.
      auto dying = std::make_unique<DyingConnection>(Connect());
      DyingConnection* connection = dying.get();
      std::string error;
      auto store = RecordsStore::OpenOn(std::move(dying), "test", kActor, error);
      ASSERT_NE(store, nullptr) << error;
      // Armed after OpenOn, so the statements that open the store and check its schema do not
      // count. Whatever Upload asks the store while the argument is being built does count, as it
      // runs before RecordUpload.
      connection->DieAt(nth);
      std::vector<host::CalibrationOutcome> outcomes;
      recorded = store->RecordUpload(
          Upload({TestedTag("PT-101", 7, 50), TestedTag("FT-7", 8, 0)}, "8812345", store.get()), outcomes);
      // Fails in both directions: a recording reported as done although the connection died, and
      // one reported as failed although it did not.
      EXPECT_EQ(recorded, !connection->died());
      if (!recorded) {
        EXPECT_NE(store->error().find("the program died here"), std::string::npos) << store->error();
      }
    }
    // Leaves before the comparison below, which would fail once the two new calibrations are
    // stored.
    if (recorded) break;
    // The block above has ended, so the dying connection is closed by now and its unfinished
    // transaction is gone. Looking through a new connection shows only what was really committed.
    auto store = OpenStore();
    ExpectSameSummary(SummaryOf(*store), before);
    EXPECT_EQ(Problems(*store), std::vector<std::string>{});
  }
  EXPECT_TRUE(recorded) << "the recording never got through";
  EXPECT_EQ(SummaryOf(*OpenStore()).calibrations, before.calibrations + 2);
}

// One way of altering the records past the store, and the text that the audit check must give for
// it.
struct Tampering {
  const char* name;
  std::vector<std::string> tables;  // unlocked first
  const char* sql;
  const char* named;  // in the first problem
};

TEST_P(RecordsTest, AChangeBehindFcisBackIsNamedByTheAuditCheck) {
  // The row and entry numbers are fixed by the setup in the loop: the download writes audit
  // entries 1 (device) and 2 (procedure), the upload writes 3 (upload) and 4 (calibration). Result
  // 2 is the as-left record of that calibration. ADeviceAdded unlocks nothing because adding a row
  // is allowed; only the missing audit entry gives it away.
  const Tampering cases[] = {
      {"AMeasuredValueChanged",
       {"points"},
       "UPDATE points SET measured = measured + 0.001 WHERE idx = 1",
       "calibrations/1 (calibration of PT-101 tested 2026-12-22T07:50) is not as audit entry 4 recorded it"},
      {"AnAsLeftResultRemoved",
       {"points", "results"},
       "DELETE FROM points WHERE result_id = 2; DELETE FROM results WHERE record = 'as_left'",
       "calibrations/1 (calibration of PT-101 tested 2026-12-22T07:50) is not as audit entry 4"},
      {"AnEntryRemoved", {"audit_log"}, "DELETE FROM audit_log WHERE seq = 2", "audit entry 2 is missing"},
      {"AnEntryChanged",
       {"audit_log"},
       "UPDATE audit_log SET user_name = 'someone else' WHERE seq = 3",
       "audit entry 3 (upload recorded, uploads/1) was changed after it was written"},
      {"ADeviceAdded",
       {},
       "INSERT INTO devices (tag, added_at) VALUES ('PT-999', '2026-12-22T10:00:00Z')",
       "devices/2 (device PT-999) is in the records without an entry in the audit log"},
      {"ALimitLoosened", {"calibrations"}, "UPDATE calibrations SET max_error = 5", "calibrations/1"},
  };
  for (const Tampering& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once for the whole test, not once for each case, so it is done by hand.
    // Without it the rows of earlier cases would shift the numbers expected above and leave their
    // own problems behind.
    TearDown();  // fresh records for each case
    SetUp();
    {
      auto store = OpenStore();
      std::vector<host::CalibrationOutcome> outcomes;
      ASSERT_TRUE(store->RecordDownload(Download("2026-12-21T16:00:00", {"PT-101"})));
      ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50)}, "8812345", store.get()), outcomes));
      // The records must check out before the change, so that a problem found afterwards can only
      // come from the change.
      ASSERT_EQ(Problems(*store), std::vector<std::string>{});
    }
    std::string sql;
    // The unlocking statements go in front of the change in the same script. With no tables listed
    // the script is the change alone.
    for (const std::string& table : c.tables) sql += Unlocked(table);
    Behind(sql + c.sql + ";");
    auto store = OpenStore();
    const std::vector<std::string> problems = Problems(*store);
    ASSERT_FALSE(problems.empty());
    // Only the first problem is compared, and as a part of its text, since one change may lead to
    // several problems.
    EXPECT_NE(problems[0].find(c.named), std::string::npos) << problems[0];
  }
}

TEST_P(RecordsTest, WhatIsRecordedCannotBeChangedThroughTheDatabase) {
  {
    auto store = OpenStore();
    std::vector<host::CalibrationOutcome> outcomes;
    ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50)}), outcomes));
  }
  // A plain connection without the store on top, so a refusal here comes from the database itself
  // and holds for any other program that writes to it.
  auto db = Connect();
  // The upload has put rows into each table named here: the device, its results and points, and
  // the audit entries. So there is something for each statement to change.
  for (const char* sql : {"UPDATE points SET measured = 0", "DELETE FROM results", "DELETE FROM audit_log",
                          "UPDATE audit_log SET user_name = 'x'", "DELETE FROM devices"}) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(db->RunScript(sql));
    EXPECT_NE(db->error().find("append-only"), std::string::npos) << db->error();
  }
}

TEST_P(RecordsTest, ANewerSchemaIsRefusedAndLeftAsItIs) {
  // Creates the schema first, so that the version set below is the only thing that sets these
  // records apart from usable ones.
  ASSERT_NE(OpenStore(), nullptr);
  const int newer = host::kRecordsSchemaVersion + 1;
  // PostgreSQL keeps the version in a table of its own, SQLite in the user_version field of the
  // file header.
  Behind(postgres() ? "UPDATE fci_schema SET version = " + std::to_string(newer)
                    : "PRAGMA user_version = " + std::to_string(newer));
  // Taken after the version was raised, since that write changes the file too. For PostgreSQL
  // there is no file to read, so the version is read back further down instead.
  const std::string bytes = postgres() ? "" : FileBytes(location_);
  std::string error;
  EXPECT_EQ(RecordsStore::Open(location_, kActor, error), nullptr);
  EXPECT_NE(error.find("its schema is version " + std::to_string(newer) + ", newer than this fci knows"),
            std::string::npos)
      << error;
  if (postgres()) {
    auto db = Connect();
    std::vector<host::SqlRow> rows;
    ASSERT_TRUE(db->Run("SELECT version FROM fci_schema", {}, &rows)) << db->error();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Integer(0), newer);
  } else {
    // Comparing the whole file also catches a change that leaves the version alone, such as a
    // table added before the refusal.
    EXPECT_EQ(FileBytes(location_), bytes);
  }
}

TEST_P(RecordsTest, ReopeningKeepsEverythingAndChangesNothing) {
  {
    auto store = OpenStore();
    std::vector<host::CalibrationOutcome> outcomes;
    ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50)}), outcomes));
  }
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(SummaryOf(*store).calibrations, 1);
  EXPECT_EQ(SummaryOf(*store).schema_version, host::kRecordsSchemaVersion);
}

TEST_P(RecordsTest, TheVerdictUsesTheLimitsDownloadedLastBeforeTheTestTime) {
  auto store = OpenStore();
  ASSERT_TRUE(store->RecordDownload(Download("2026-12-20T10:00:00", {"PT-101"}, 0.5)));
  // Downloaded 40 seconds into the minute, while test times are kept to the minute. A test at
  // 07:50 therefore counts as made with these limits, and one at 07:49 does not.
  ASSERT_TRUE(store->RecordDownload(Download("2026-12-22T07:50:40", {"PT-101"}, 0.2)));
  struct Case {
    const char* name;
    int day, hour, minute;
    double max_error;  // of the limits used
  };
  // A test on 19 December is older than both downloads. It still gets limits, those of the
  // earliest download, rather than none.
  const Case cases[] = {
      {"BeforeEveryDownloadTakesTheFirst", 19, 12, 0, 0.5},
      {"BetweenTheTwo", 22, 7, 49, 0.5},
      {"InTheMinuteOfTheLast", 22, 7, 50, 0.2},
      {"AfterBoth", 23, 9, 0, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::UploadedTag tag = TestedTag("PT-101", c.hour, c.minute);
    // Only the as-found record is moved; the as-left one stays on 22 December. That the first case
    // still gets 0.5 shows that the as-found time decides.
    tag.as_found->test_date.wDay = static_cast<WORD>(c.day);
    // The limit book is empty, so the recorded downloads are the only source the limits can come
    // from.
    const std::vector<host::LimitsChoice> choices = host::ChooseLimits(store.get(), {tag}, host::TagLimitBook{});
    ASSERT_EQ(choices.size(), 1u);
    ASSERT_TRUE(choices[0].lookup.limits);
    EXPECT_EQ(choices[0].lookup.limits->max_error, c.max_error);
    EXPECT_EQ(choices[0].source, host::LimitsSource::kDownload);
  }
}

TEST_P(RecordsTest, ATagsFileIsTheFallbackAndWhereItDiffersBothAreKept) {
  auto store = OpenStore();
  ASSERT_TRUE(store->RecordDownload(Download("2026-12-21T16:00:00", {"PT-101"}, 0.5, "TX1")));
  // The tags file tightened PT-101 after the download, and also holds FT-7, never downloaded.
  std::vector<TagDefinition> definitions(2);
  for (std::size_t i = 0; i < 2; ++i) {
    TagDefinition& definition = definitions[i];
    definition.tag = i == 0 ? u"PT-101" : u"FT-7";
    definition.display_name = i == 0 ? "PT-101" : "FT-7";
    definition.has_test = true;
    definition.test.TestType = FCI_TYPE_PROPORTIONAL;
    // These are floats, and 0.2f widened to double is about 0.200000003. The exact comparison with
    // 0.2 below holds only because LimitBookOf gives back the decimal value.
    definition.test.Test.rMaxErrorLimit = 0.2f;
    definition.test.Test.rAdjustmentLimit = 0.2f;
    definition.test.Test.rTestPointTolerance = 0.25f;
  }
  const host::TagLimitBook book = host::LimitBookOf(definitions, "tight.json");
  // Found 0.3 % off: PASS against the downloaded 0.5 %, FAIL against the tags file's 0.2 %;
  // and a device with another serial number than the one recorded.
  host::UploadedTag pt = TestedTag("PT-101", 7, 50, 0.3);
  pt.serial = "TX9";
  const std::vector<host::LimitsChoice> choices = host::ChooseLimits(store.get(), {pt, TestedTag("FT-7", 8, 0)}, book);
  ASSERT_EQ(choices.size(), 2u);
  // Both sources know PT-101: the download decides, and the limits of the tags file are kept
  // beside it so that the difference can be seen later.
  EXPECT_EQ(choices[0].source, host::LimitsSource::kDownload);
  ASSERT_TRUE(choices[0].tags_file_limits);
  EXPECT_EQ(choices[0].tags_file_limits->max_error, 0.2);
  EXPECT_EQ(choices[0].recorded_serial, "TX1");
  // The notes are read by position: first the differing limits, then the serial number.
  ASSERT_EQ(choices[0].notes.size(), 2u);
  EXPECT_NE(choices[0].notes[0].find("differ from those downloaded"), std::string::npos) << choices[0].notes[0];
  EXPECT_NE(choices[0].notes[1].find("the instrument recorded serial number TX9, the records have TX1"),
            std::string::npos)
      << choices[0].notes[1];
  EXPECT_EQ(choices[1].source, host::LimitsSource::kTagsFile);

  std::vector<host::CalibrationOutcome> outcomes;
  ASSERT_TRUE(store->RecordUpload(Upload({pt, TestedTag("FT-7", 8, 0)}, "8812345", store.get(), book), outcomes));
  std::vector<host::StoredCalibration> history;
  ASSERT_TRUE(store->History("PT-101", history));
  ASSERT_EQ(history.size(), 1u);
  // Judged by the downloaded 0.5 %, even though the stricter limits are stored in the same row.
  EXPECT_EQ(history[0].calibration.verdict, "PASS");
  ASSERT_TRUE(history[0].calibration.tags_file_limits);
  EXPECT_EQ(history[0].calibration.tags_file_limits->max_error, 0.2);
  // The serial number from the download and the one the instrument reported are kept in separate
  // fields, so neither overwrites the other.
  EXPECT_EQ(history[0].calibration.device_serial, "TX1");
  EXPECT_EQ(history[0].calibration.serial, "TX9");
}

TEST_P(RecordsTest, DueListsDevicesPastTheirIntervalOldestFirst) {
  auto store = OpenStore();
  // Intervals: PT-101 and FT-7 180 days from the download, PG-3 the default (365).
  ASSERT_TRUE(store->RecordDownload(Download("2026-01-01T08:00:00", {"PT-101", "FT-7", "NEVER"})));
  // With no interval in the download the device falls back to the default, which default_interval
  // reports below.
  ASSERT_TRUE(store->RecordDownload(Download("2026-01-01T08:00:00", {"PG-3"}, 0.5, "TX1", std::nullopt)));
  std::vector<host::CalibrationOutcome> outcomes;
  host::UploadedTag pt = TestedTag("PT-101", 9, 0);  // passed 2026-12-22
  host::UploadedTag ft = TestedTag("FT-7", 9, 0);
  // The SYSTEMTIME fields run year, month, day of the week, day, hour. The third value is the
  // weekday, left at 0, and the day is the fourth.
  ft.as_found->test_date = {2026, 6, 0, 1, 9, 0, 0, 0};  // passed 2026-06-01: due 2026-11-28
  ft.as_left->test_date = ft.as_found->test_date;
  host::UploadedTag pg = TestedTag("PG-3", 9, 0);
  pg.as_found->test_date = {2026, 3, 0, 1, 9, 0, 0, 0};  // no interval of its own: due 2027-03-01
  pg.as_left->test_date = pg.as_found->test_date;
  host::UploadedTag never = TestedTag("NEVER", 9, 0, 3.0);  // failed as found and as left
  // TestedTag brings its own as-left record, so it is replaced by the failing as-found one. With 3
  // % against a limit of 0.5 % the device then has no pass at all.
  never.as_left = never.as_found;
  ASSERT_TRUE(store->RecordUpload(Upload({pt, ft, pg, never}, "8812345", store.get()), outcomes));

  std::vector<host::DueDevice> due;
  // Looks no days ahead. PT-101 passed on this very day and is due 180 days later, PG-3 on
  // 2027-03-01, so neither is listed. A device that never passed has no due date to sort by and
  // comes first.
  ASSERT_TRUE(store->Due("2026-12-22", 0, due)) << store->error();
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].tag, "NEVER");
  EXPECT_FALSE(due[0].last_pass);
  EXPECT_EQ(due[1].tag, "FT-7");
  EXPECT_EQ(due[1].due_date, "2026-11-28");
  EXPECT_EQ(due[1].days_overdue, 24);
  EXPECT_EQ(due[1].interval_days, 180);

  // Seventy days ahead reaches 2027-03-02, just past the due date of PG-3, but not PT-101 in June
  // 2027.
  ASSERT_TRUE(store->Due("2026-12-22", 70, due));
  ASSERT_EQ(due.size(), 3u);
  EXPECT_EQ(due[2].tag, "PG-3");
  EXPECT_TRUE(due[2].default_interval);
  EXPECT_EQ(due[2].due_date, "2027-03-01");
  // Negative while the due date is still to come: 69 days from 22 December to 1 March.
  EXPECT_EQ(due[2].days_overdue, -69);
}

TEST_P(RecordsTest, HistoryIsNewestFirstWithTheCertificateIssued) {
  auto store = OpenStore();
  std::vector<host::CalibrationOutcome> outcomes;
  ASSERT_TRUE(store->RecordUpload(Upload({TestedTag("PT-101", 7, 50, 0.1)}), outcomes));
  // Uses the id from the first upload, so it has to come before outcomes is filled again by the
  // second.
  ASSERT_TRUE(store->RecordCertificate(outcomes[0].calibration_id, "/certs/pt101.html", "2026-12-22T10:00:00Z"));
  host::UploadedTag later = TestedTag("PT-101", 8, 0, 0.2);
  later.as_found->test_date.wDay = 23;
  ASSERT_TRUE(store->RecordUpload(Upload({later}), outcomes));
  std::vector<host::StoredCalibration> history;
  ASSERT_TRUE(store->History("PT-101", history));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].calibration.as_found.test_time, "2026-12-23T08:00");
  EXPECT_FALSE(history[0].certificate);
  EXPECT_EQ(history[1].certificate, "/certs/pt101.html");
  // Issuing a certificate adds to the records after the calibration was written, and the audit
  // check must still find everything in order.
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});
}

// Runs each RecordsTest once for each database, with StoreName giving the name of the variant.
INSTANTIATE_TEST_SUITE_P(BothStores, RecordsTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

// A disk that fills up while the upload is recorded: SQLite gives up at the page it cannot
// add, and the file holds what it held before.
TEST(SqliteRecords, AFullDiskLeavesTheRecordsAsTheyWere) {
  // mkdtemp writes the name it chose into this buffer, so it must be an array that can be changed,
  // not a pointer to a literal.
  char pattern[] = "/tmp/fci-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/records.sqlite";
  std::string error;
  {
    // Opened once without a limit, so that the tables exist before pages are counted. Otherwise
    // creating them could be what hits the limit.
    auto store = RecordsStore::Open(path, kActor, error);
    ASSERT_NE(store, nullptr) << error;
  }
  auto db = host::OpenSqlite(path, error);
  ASSERT_NE(db, nullptr) << error;
  std::vector<host::SqlRow> pages;
  ASSERT_TRUE(db->Run("PRAGMA page_count", {}, &pages));
  // Leaves room for two more pages. SQLite keeps max_page_count for the connection and not in the
  // file, so this same connection has to be handed to OpenOn.
  ASSERT_TRUE(db->RunScript("PRAGMA max_page_count = " + std::to_string(pages[0].IntegerOr(0) + 2) + ";"));
  auto store = RecordsStore::OpenOn(std::move(db), path, kActor, error);
  ASSERT_NE(store, nullptr) << error;
  std::vector<host::UploadedTag> tags;
  // Sixty tags one minute apart, from 06:00 to 06:59, each with its own points: more than two
  // pages can hold.
  for (int i = 0; i < 60; ++i) tags.push_back(TestedTag("T-" + std::to_string(i), 6 + i / 60, i % 60));
  host::ResultsDocument document;
  document.tags = host::CheckUploadedTags(tags, host::TagLimitBook{});
  std::vector<std::string> not_recordable;
  std::vector<host::CalibrationOutcome> outcomes;
  EXPECT_FALSE(store->RecordUpload(host::UploadToRecordOf(document, {}, {}, std::nullopt, not_recordable), outcomes));
  EXPECT_NE(store->error().find("full"), std::string::npos) << store->error();
  // Closes the limited connection, so that the check below reads what is on disk through a new
  // one.
  store.reset();
  auto reopened = RecordsStore::Open(path, kActor, error);
  ASSERT_NE(reopened, nullptr) << error;
  const host::RecordsSummary summary = SummaryOf(*reopened);
  EXPECT_EQ(summary.uploads, 0);
  EXPECT_EQ(summary.calibrations, 0);
  // Not even an audit entry is left, so the log does not speak of an upload that is not there.
  EXPECT_EQ(summary.audit_entries, 0);
  std::filesystem::remove_all(pattern);
}

TEST(SqliteRecords, AnotherProgramsDatabaseIsRefusedAndLeftAsItIs) {
  char pattern[] = "/tmp/fci-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/other.sqlite";
  std::string error;
  {
    // The scope closes the connection, so everything is in the file before its bytes are taken.
    auto db = host::OpenSqlite(path, error);
    ASSERT_TRUE(db->RunScript("CREATE TABLE orders (id INTEGER);"));
  }
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(RecordsStore::Open(path, kActor, error), nullptr);
  EXPECT_NE(error.find("a database of another program"), std::string::npos) << error;
  // Refusing must come before any write: creating a table or setting a version would already
  // change these bytes.
  EXPECT_EQ(FileBytes(path), bytes);
  std::filesystem::remove_all(pattern);
}

}  // namespace
