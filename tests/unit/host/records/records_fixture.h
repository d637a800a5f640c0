// The records of one test, in both stores: a new SQLite file in a folder of the test's own, or
// a new database on the test program's PostgreSQL server. Uploads and downloads are made the
// way fci makes them: uploaded tags checked with the limits chosen for them, then turned into
// what an upload records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/records/records_store.h"
#include "host/records/upload_records.h"
#include "tests/support/postgres_server.h"
#include "tests/support/uploaded_result.h"

enum class Store { kSqlite, kPostgres };

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::kSqlite ? "Sqlite" : "Postgres";
}

inline const host::RecordsActor kActor{"tester", "9.9.9"};

// A transmitter tag tested on 22/12/2026 at `hour`:`minute`, found `error` % of span off at
// mid-scale and left within 0.01 %.
inline host::UploadedTag TestedTag(const std::string& name, int hour, int minute, double error = 0.1) {
  const double off = error * 16 / 100;
  host::UploadedTag tag =
      TransmitterResult(name, {{0, 4}, {50, 12 + off}, {100, 20}}, {{0, 4}, {50, 12.0016}, {100, 20}});
  tag.as_found->test_date.wHour = static_cast<WORD>(hour);
  tag.as_found->test_date.wMinute = static_cast<WORD>(minute);
  tag.as_left->test_date = tag.as_found->test_date;
  tag.as_left->test_date.wMinute = static_cast<WORD>(minute + 5);
  return tag;
}

// Procedures of `tags` with a maximum error limit of `max_error`, downloaded at `local_time`
// on this PC's clock, for devices with the serial number and interval given.
inline host::DownloadToRecord Download(const std::string& local_time, const std::vector<std::string>& tags,
                                       double max_error = 0.5, const std::string& serial = "TX1",
                                       std::optional<std::int64_t> interval_days = 180) {
  host::DownloadToRecord download;
  download.downloaded_at = local_time + "Z";
  download.downloaded_local = local_time;
  download.instrument = {"Varek", "HVC740", "8812345", "1.07"};
  for (const std::string& tag : tags) {
    host::ProcedureToRecord procedure;
    procedure.device = {tag, serial, "unit 3, north", "Rosemount", "3051", interval_days};
    procedure.definition = "{\"tag\":\"" + tag + "\"}";
    procedure.limits = host::CalibrationLimits{0.25, 0.25, max_error};
    procedure.location = tag;
    download.procedures.push_back(procedure);
  }
  return download;
}

// What the audit check finds wrong with the records; nothing when they match their log.
inline std::vector<std::string> Problems(host::RecordsStore& store) {
  host::AuditVerification verification;
  EXPECT_TRUE(store.Verify(verification)) << store.error();
  return verification.problems;
}

class RecordsTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fci-records-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    if (GetParam() == Store::kPostgres) {
      PostgresServer& server = PostgresServer::Shared();
      ASSERT_EQ(server.failure(), "") << "the PostgreSQL server of these tests did not start";
      std::string error;
      location_ = server.NewDatabase(error);
      ASSERT_FALSE(location_.empty()) << error;
    } else {
      location_ = dir_ + "/records.sqlite";
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  bool postgres() const { return GetParam() == Store::kPostgres; }

  std::unique_ptr<host::RecordsStore> OpenStore() {
    std::string error;
    std::unique_ptr<host::RecordsStore> store = host::RecordsStore::Open(location_, kActor, error);
    EXPECT_NE(store, nullptr) << error;
    return store;
  }

  // A connection of the test's own, past the store.
  std::unique_ptr<host::SqlConnection> Connect() {
    std::string error;
    std::unique_ptr<host::SqlConnection> db =
        postgres() ? host::OpenPostgres(location_, error) : host::OpenSqlite(location_, error);
    EXPECT_NE(db, nullptr) << error;
    return db;
  }

  // Runs `sql` on the records behind fci's back.
  void Behind(const std::string& sql) {
    std::unique_ptr<host::SqlConnection> db = Connect();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->RunScript(sql)) << db->error() << "\n" << sql;
  }

  // SQL that lets `table` be changed and cut, as someone who works on the database by hand would.
  std::string Unlocked(const std::string& table) const {
    if (postgres()) return "DROP TRIGGER IF EXISTS " + table + "_append_only ON " + table + ";";
    return "DROP TRIGGER IF EXISTS " + table + "_no_update; DROP TRIGGER IF EXISTS " + table + "_no_delete;";
  }

  // What fci records of an upload of `tags` from the calibrator `serial`, their limits chosen
  // from `store` (when given) and `book`.
  host::UploadToRecord Upload(std::vector<host::UploadedTag> tags, const std::string& serial = "8812345",
                              host::RecordsStore* store = nullptr, const host::TagLimitBook& book = {}) {
    host::ResultsDocument document;
    document.calibrator = {"Varek", "HVC740", serial, "1.07"};
    document.uploaded_at = "2026-12-22T09:00:00Z";
    const std::vector<host::LimitsChoice> choices = host::ChooseLimits(store, tags, book);
    document.tags = host::CheckWithChoices(std::move(tags), choices);
    host::UploadAccount account;
    account.listed = static_cast<std::int32_t>(document.tags.size());
    account.whole = document.tags.size();
    std::vector<std::string> not_recordable;
    host::UploadToRecord upload = host::UploadToRecordOf(document, account, choices, std::nullopt, not_recordable);
    EXPECT_TRUE(not_recordable.empty());
    return upload;
  }

  std::string dir_;
  std::string location_;
};
