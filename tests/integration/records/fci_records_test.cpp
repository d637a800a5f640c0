// The calibration records as fci keeps them, through the real module against hvcsim over a
// pty, in real time, in an SQLite file and on a PostgreSQL server of the test's own: uploading
// twice loses nothing and the verdicts follow the limits sent to the field; two uploads at once
// store every result once; an upload whose recording fails erases nothing and leaves the
// records as they were; the devices due are downloaded again from their recorded procedures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/records/sql_connection.h"
#include "tests/support/postgres_server.h"
#include "tests/support/programs.h"

namespace {

enum class Store { kSqlite, kPostgres };

// Two transmitters; PT-101 is calibrated every 30 days, FT-7 every year.
std::string TagsFile(double max_error) {
  nlohmann::json tags = nlohmann::json::array();
  for (const auto& [name, interval] : {std::pair{"PT-101", 30}, std::pair{"FT-7", 365}}) {
    tags.push_back({
        {"tag", name},
        {"serial", std::string("SN-") + name},
        {"location", "unit 3"},
        {"make", "Rosemount"},
        {"interval_days", interval},
        {"comm", {{"type", "none"}}},
        {"input", {{"type", "pressure"}, {"lrv", 0}, {"urv", 100}, {"units", 6}, {"pressure_type", 1}}},
        {"output", {{"type", "generic"}, {"lrv", 4}, {"urv", 20}, {"units", 39}}},
        {"relation", {{"type", "linear"}}},
        {"test",
         {{"type", "proportional"},
          {"power_source", 2},
          {"cal_source_input", 0},
          {"cal_read_input", 0},
          {"cal_measure_output", 0},
          {"points", {0, 50, 100}},
          {"tolerance", 0.25},
          {"adjustment_limit", 0.25},
          {"max_error", max_error}}},
    });
  }
  return nlohmann::json({{"tags", tags}}).dump();
}

class FciRecords : public RegisteredModuleTest, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    RegisteredModuleTest::SetUp();
    if (GetParam() == Store::kPostgres) {
      PostgresServer& server = PostgresServer::Shared();
      ASSERT_EQ(server.failure(), "");
      std::string error;
      url_ = server.NewDatabase(error);
      ASSERT_FALSE(url_.empty()) << error;
    }
  }

  // fci with the records of this test: the file of ProgramTest, or the server's database.
  ProgramRun Run(const std::string& arguments, const std::string& link = "", bool disk_full = false) {
    const ProgramRun run = Fci((url_.empty() ? "" : "--records " + ShellWord(url_) + " ") + arguments, link, disk_full);
    if (!url_.empty()) {
      // Whatever fci says, the password is not in it.
      const std::string password = PostgresServer::Shared().password();
      EXPECT_EQ(run.out.find(password), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
    }
    return run;
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  void FieldRun() {
    ASSERT_EQ(
        std::system(
            (ShellWord(FCI_SIMULATOR) + " field-run --memory " + ShellWord(memory_) + " --seed 7 >/dev/null").c_str()),
        0);
  }

  nlohmann::json Json(const ProgramRun& run) {
    const nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << run.out << run.err;
    return parsed;
  }

  std::string url_;
};

TEST_P(FciRecords, UploadingTwiceLosesNothingAndTheDownloadedLimitsGiveTheVerdict) {
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const ProgramRun download = Run("download " + ShellWord(Write("tags.json", TagsFile(0.5))), link);
  ASSERT_EQ(download.status, 0) << download.out << download.err;
  EXPECT_NE(download.out.find("recorded 2 procedures"), std::string::npos) << download.out;
  ASSERT_NO_FATAL_FAILURE(FieldRun());

  // The tags file was tightened after the download: the verdicts stay those of the limits the
  // technician worked to, and the upload says that the two differ.
  const std::string tight = Write("tight.json", TagsFile(0.0001));
  const std::string upload = "upload --tags " + ShellWord(tight) + " --json " + ShellWord(dir() + "/day.json") +
                             " --csv " + ShellWord(dir() + "/day.csv") + " --clear-after";
  const ProgramRun first = Run(upload, link);
  ASSERT_TRUE(first.status == 0 || first.status == 3) << first.out << first.err;
  EXPECT_NE(first.err.find("differ from those downloaded to the field"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("recorded 2 calibrations"), std::string::npos) << first.err;
  EXPECT_EQ(Run("count", link).out, "0\n") << "erased once recorded";
  const std::string json = ReadAll(dir() + "/day.json"), csv = ReadAll(dir() + "/day.csv");
  for (const auto& tag : nlohmann::json::parse(json)["tags"]) EXPECT_EQ(tag["limits"]["max_error_pct_span"], 0.5);

  // The same command again: the files of the first are kept, the records too.
  const ProgramRun again = Run(upload, link);
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_NE(again.err.find("exists and holds data"), std::string::npos) << again.err;
  EXPECT_EQ(ReadAll(dir() + "/day.json"), json);
  EXPECT_EQ(ReadAll(dir() + "/day.csv"), csv);

  // The certificate is noted in the records, and says that the instrument recorded another
  // serial number than the one the device has (the simulated technician enters one of his own).
  const std::string certificate = dir() + "/certificate.html";
  const ProgramRun report = Run("report " + ShellWord(dir() + "/day.json") + " --html " + ShellWord(certificate));
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.out.find("recorded 2 certificates"), std::string::npos) << report.out;
  EXPECT_NE(ReadAll(certificate).find("the records have SN-PT-101 for this device"), std::string::npos);

  const ProgramRun plot = Run("history PT-101 --plot " + ShellWord(dir() + "/drift.svg"));
  EXPECT_EQ(plot.status, 0) << plot.err;
  EXPECT_NE(ReadAll(dir() + "/drift.svg").find("class=\"limit-band\""), std::string::npos);

  const nlohmann::json history = Json(Run("history PT-101 --json"));
  ASSERT_EQ(history["calibrations"].size(), 1u);
  const nlohmann::json& calibration = history["calibrations"][0];
  EXPECT_EQ(calibration["limits_source"], "download");
  EXPECT_EQ(calibration["limits"]["max_error_pct_span"], 0.5);
  EXPECT_EQ(calibration["tags_file_limits"]["max_error_pct_span"], 0.0001);
  EXPECT_EQ(calibration["certificate"], certificate);
  EXPECT_EQ(calibration["device_serial"], "SN-PT-101");
  EXPECT_EQ(history["device"]["location"], "unit 3");
  EXPECT_EQ(history["device"]["interval_days"], 30);

  const nlohmann::json exported = Json(Run("export --json -"));
  ASSERT_EQ(exported["calibrations"].size(), 2u);
  EXPECT_EQ(exported["calibrations"][0]["as_found"]["points"].size(), 3u);
  const ProgramRun verify = Run("records verify");
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;

  // PT-101 falls due within 30 days: downloaded again from its recorded procedure.
  const nlohmann::json due = Json(Run("due --json --within 31"));
  ASSERT_EQ(due["devices"].size(), 1u);
  EXPECT_EQ(due["devices"][0]["tag"], "PT-101");
  const ProgramRun again_due = Run("download --due --within 31", link);
  EXPECT_EQ(again_due.status, 0) << again_due.out << again_due.err;
  EXPECT_NE(again_due.out.find("PT-101: stored in the calibrator as PT-101"), std::string::npos) << again_due.out;
  EXPECT_EQ(again_due.out.find("FT-7"), std::string::npos) << again_due.out;
}

TEST_P(FciRecords, TwoUploadsAtOnceStoreEveryResultOnce) {
  // Two calibrators with the same memory, on two ports, uploaded into one store at once.
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  ASSERT_EQ(Run("download " + ShellWord(Write("tags.json", TagsFile(0.5))), link).status, 0);
  ASSERT_NO_FATAL_FAILURE(FieldRun());
  FILE* second = popen(("echo $$; exec " + ShellWord(FCI_SIMULATOR) + " --no-pacing --link " +
                        ShellWord(dir() + "/sim2") + " --memory " + ShellWord(memory_))
                           .c_str(),
                       "r");
  ASSERT_NE(second, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, second), nullptr);
  const long second_pid = std::atol(line);
  ASSERT_NE(std::fgets(line, sizeof line, second), nullptr);
  const std::string records = url_.empty() ? "" : "--records " + ShellWord(url_) + " ";
  const std::string both = "export FCI_REGISTRY=" + ShellWord(hive()) + " FCI_RECORDS=" + ShellWord(this->records()) +
                           " FCI_COM1=" + ShellWord(link) + " FCI_COM2=" + ShellWord(dir() + "/sim2") + "; " +
                           ShellWord(FCI_PROGRAM) + " " + records + "upload --port 1 >/dev/null 2>" +
                           ShellWord(dir() + "/one") + " & " + ShellWord(FCI_PROGRAM) + " " + records +
                           "upload --port 2 >/dev/null 2>" + ShellWord(dir() + "/two") + " & wait";
  EXPECT_EQ(std::system(both.c_str()), 0);
  std::system(("kill -TERM " + std::to_string(second_pid)).c_str());
  pclose(second);
  const std::string said = ReadAll(dir() + "/one") + ReadAll(dir() + "/two");
  EXPECT_NE(said.find("recorded 2 calibrations"), std::string::npos) << said;
  EXPECT_NE(said.find("recorded 0 calibrations in"), std::string::npos) << said;
  EXPECT_NE(said.find("2 already recorded"), std::string::npos) << said;
  const nlohmann::json summary = Json(Run("records --json"));
  EXPECT_EQ(summary["uploads"], 2);
  EXPECT_EQ(summary["calibrations"], 2);
  EXPECT_EQ(summary["results"], 4);
  EXPECT_EQ(Run("records verify").status, 0);
}

std::string StoreName(const ::testing::TestParamInfo<Store>& store) {
  return store.param == Store::kSqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(BothStores, FciRecords, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

class FciRecordsFailing : public RegisteredModuleTest {
 protected:
  nlohmann::json Summary() {
    const ProgramRun run = Fci("records --json");
    return nlohmann::json::parse(run.out, nullptr, false);
  }
};

TEST_F(FciRecordsFailing, AnUploadNotRecordedErasesNothingAndLeavesTheRecordsAsTheyWere) {
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const std::string tags = dir() + "/tags.json";
  std::ofstream(tags) << TagsFile(0.5);
  ASSERT_EQ(Fci("download " + ShellWord(tags), link).status, 0);
  ASSERT_EQ(
      std::system((ShellWord(FCI_SIMULATOR) + " field-run --memory " + ShellWord(memory_) + " >/dev/null").c_str()), 0);
  const nlohmann::json before = Summary();
  ASSERT_EQ(before["procedures"], 2);

  // A full disk: the records cannot even be opened, so the instrument is not asked.
  const ProgramRun full = Fci("upload --clear-after", link, true);
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_NE(full.err.find("nothing was read from the instrument"), std::string::npos) << full.err;

  // A disk that fills up as the results are recorded: the transaction is rolled back.
  {
    std::string error;
    auto db = host::OpenSqlite(records(), error);
    ASSERT_NE(db, nullptr) << error;
    ASSERT_TRUE(
        db->RunScript("CREATE TRIGGER full BEFORE INSERT ON points BEGIN SELECT RAISE(ABORT, 'database or "
                      "disk is full'); END;"))
        << db->error();
  }
  const ProgramRun cut = Fci("upload --clear-after", link);
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_NE(cut.err.find("the results were not recorded"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("database or disk is full"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("--clear-after: the memory was not erased"), std::string::npos) << cut.err;
  EXPECT_EQ(Fci("count", link).out, "2\n");
  EXPECT_EQ(Summary(), before);
  EXPECT_EQ(Fci("records verify").status, 0);

  // With room again, the same upload records everything and erases.
  {
    std::string error;
    auto db = host::OpenSqlite(records(), error);
    ASSERT_TRUE(db->RunScript("DROP TRIGGER full;")) << db->error();
  }
  const ProgramRun whole = Fci("upload --clear-after", link);
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(Fci("count", link).out, "0\n");
  EXPECT_EQ(Summary()["calibrations"], 2);
}

}  // namespace
