// The calibration records at the size of a site: 10 000 devices, each with its procedure
// downloaded and five calibrations uploaded (as found and as left, five points each): 100 000
// stored results, in an SQLite file and on a PostgreSQL server that waits for its disk as a
// site's would. Filled once per store through the store itself (so the audit chain is whole),
// then timed: recording one upload of 21 tags with the choice of their limits, the history of
// one device, the devices due, and the size of the store per result.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/records/record_calendar.h"
#include "host/records/records_store.h"
#include "host/records/upload_records.h"
#include "tests/support/postgres_server.h"
#include "tests/support/uploaded_result.h"

namespace {

constexpr int kDevices = 10000;
constexpr int kCalibrationsPerDevice = 5;  // two results each
constexpr int kTagsPerUpload = 21;
constexpr int kFillBatch = 100;  // calibrations per upload while filling

const host::RecordsActor kActor{"bench", "bench"};

std::string Tag(int device) { return "PT-" + std::to_string(10000 + device); }

// A test of `device` on day `day` since 1970 at `minute` past midnight, `error` % of span off.
host::UploadedTag Tested(int device, std::int64_t day, int minute, double error) {
  host::UploadedTag tag =
      TransmitterResult(Tag(device), {{0, 4}, {25, 8}, {50, 12 + error * 0.16}, {75, 16}, {100, 20}},
                        {{0, 4}, {25, 8}, {50, 12.001}, {75, 16}, {100, 20}});
  const std::string date = host::DateOfDay(day);
  SYSTEMTIME when{};
  when.wYear = static_cast<WORD>(std::stoi(date.substr(0, 4)));
  when.wMonth = static_cast<WORD>(std::stoi(date.substr(5, 2)));
  when.wDay = static_cast<WORD>(std::stoi(date.substr(8, 2)));
  when.wHour = static_cast<WORD>(minute / 60 % 24);
  when.wMinute = static_cast<WORD>(minute % 60);
  tag.as_found->test_date = when;
  tag.as_left->test_date = when;
  return tag;
}

host::UploadToRecord UploadOf(host::RecordsStore& store, std::vector<host::UploadedTag> tags) {
  host::ResultsDocument document;
  document.calibrator = {"Varek", "HVC740", "8812345", "1.07"};
  document.uploaded_at = host::UtcTimestampNow();
  const std::vector<host::LimitsChoice> choices = host::ChooseLimits(&store, tags, host::TagLimitBook{});
  document.tags = host::CheckWithChoices(std::move(tags), choices);
  host::UploadAccount account;
  account.listed = static_cast<std::int32_t>(document.tags.size());
  account.whole = document.tags.size();
  std::vector<std::string> not_recordable;
  return host::UploadToRecordOf(document, account, choices, std::nullopt, not_recordable);
}

struct Filled {
  std::unique_ptr<host::RecordsStore> store;
  std::string location;
  std::string failure;
  std::int64_t next_day = 0;  // for the uploads the benchmark records
};

// Fills the store at filled.location; on failure filled.failure says why.
void Fill(Filled& filled) {
  std::string error;
  filled.store = host::RecordsStore::Open(filled.location, kActor, error);
  if (filled.store == nullptr) {
    filled.failure = error;
    return;
  }
  host::RecordsStore& store = *filled.store;
  // The procedures, downloaded on 2019-12-01, with intervals of 90 to 720 days.
  for (int first = 0; first < kDevices; first += kFillBatch) {
    host::DownloadToRecord download;
    download.downloaded_at = "2019-12-01T08:00:00Z";
    download.downloaded_local = "2019-12-01T08:00:00";
    download.instrument = {"Varek", "HVC740", "8812345", "1.07"};
    for (int device = first; device < first + kFillBatch; ++device) {
      host::ProcedureToRecord procedure;
      procedure.device = {Tag(device),  "TX1",        "unit " + std::to_string(device % 40),
                          std::nullopt, std::nullopt, 90 * (1 + device % 8)};
      procedure.definition = "{\"tag\":\"" + Tag(device) + "\"}";
      procedure.limits = host::CalibrationLimits{0.25, 0.25, 0.5};
      procedure.location = Tag(device);
      download.procedures.push_back(procedure);
    }
    if (!store.RecordDownload(download)) {
      filled.failure = store.error();
      return;
    }
  }
  // Five calibrations of every device, a year apart, from 2020 on.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> found_error(-0.7, 0.7);
  const std::int64_t start = *host::DayNumber("2020-01-01");
  std::vector<host::UploadedTag> batch;
  for (int round = 0; round < kCalibrationsPerDevice; ++round) {
    for (int device = 0; device < kDevices; ++device) {
      batch.push_back(Tested(device, start + round * 365 + device % 300, device % 1440, found_error(random)));
      if (batch.size() < static_cast<std::size_t>(kFillBatch)) continue;
      std::vector<host::CalibrationOutcome> outcomes;
      if (!store.RecordUpload(UploadOf(store, std::move(batch)), outcomes)) {
        filled.failure = store.error();
        return;
      }
      batch.clear();
    }
  }
  filled.next_day = start + kCalibrationsPerDevice * 365 + 400;
}

// The store of each kind, as it is.
Filled& Slot(bool postgres) {
  static Filled stores[2];
  return stores[postgres ? 1 : 0];
}

// The store of each kind, filled on first use.
Filled& Store(bool postgres) {
  Filled& filled = Slot(postgres);
  if (filled.store != nullptr || !filled.failure.empty()) return filled;
  if (postgres) {
    PostgresServer& server = PostgresServer::Durable();
    if (!server.failure().empty()) {
      filled.failure = "no PostgreSQL server: " + server.failure();
      return filled;
    }
    std::string error;
    filled.location = server.NewDatabase(error);
    if (filled.location.empty()) {
      filled.failure = error;
      return filled;
    }
  } else {
    const char* folder = std::getenv("TMPDIR");
    filled.location = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/fci-records-bench-" +
                      std::to_string(::getpid()) + ".sqlite";
  }
  Fill(filled);
  return filled;
}

bool Ready(benchmark::State& state, Filled& filled) {
  if (filled.store != nullptr && filled.failure.empty()) return true;
  state.SkipWithError(("the store could not be filled: " + filled.failure).c_str());
  return false;
}

// Not a time: the bytes the store takes per result, as a counter (one iteration).
void BM_StoreSizePerResult(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  Filled& filled = Store(postgres);
  if (!Ready(state, filled)) return;
  double bytes = 0;
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<host::SqlConnection> db =
        postgres ? host::OpenPostgres(filled.location, error) : host::OpenSqlite(filled.location, error);
    std::vector<host::SqlRow> rows;
    if (db == nullptr ||
        !db->Run(postgres ? "SELECT pg_database_size(current_database())"
                          : "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size",
                 {}, &rows) ||
        rows.empty()) {
      state.SkipWithError("the size could not be read");
      return;
    }
    bytes = static_cast<double>(rows[0].IntegerOr(0));
  }
  host::RecordsSummary summary;
  if (!filled.store->Summary(summary) || summary.results == 0) {
    state.SkipWithError("no results");
    return;
  }
  state.counters["results"] = static_cast<double>(summary.results);
  state.counters["bytes_per_result"] = bytes / static_cast<double>(summary.results);
}
BENCHMARK(BM_StoreSizePerResult)->ArgName("postgres")->Arg(0)->Arg(1)->Iterations(1);

void BM_HistoryOfOneDevice(benchmark::State& state) {
  Filled& filled = Store(state.range(0) == 1);
  if (!Ready(state, filled)) return;
  int device = 0;
  std::size_t calibrations = 0;
  for (auto _ : state) {
    std::vector<host::StoredCalibration> history;
    if (!filled.store->History(Tag(device), history) || history.empty()) {
      state.SkipWithError("no history");
      break;
    }
    calibrations = history.size();
    device = (device + 7919) % kDevices;
  }
  state.counters["calibrations"] = static_cast<double>(calibrations);
}
BENCHMARK(BM_HistoryOfOneDevice)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DueOver10000Devices(benchmark::State& state) {
  Filled& filled = Store(state.range(0) == 1);
  if (!Ready(state, filled)) return;
  std::size_t due_count = 0;
  for (auto _ : state) {
    std::vector<host::DueDevice> due;
    if (!filled.store->Due("2025-06-01", 30, due)) {
      state.SkipWithError(filled.store->error().c_str());
      break;
    }
    due_count = due.size();
  }
  state.counters["due"] = static_cast<double>(due_count);
}
BENCHMARK(BM_DueOver10000Devices)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Last: it adds to the store.
// fci upload's work with the records for one upload of 21 tags: the limits of each from the
// procedure downloaded before its test, then the one transaction that records them all.
void BM_RecordAnUploadOf21Tags(benchmark::State& state) {
  Filled& filled = Store(state.range(0) == 1);
  if (!Ready(state, filled)) return;
  int device = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<host::UploadedTag> tags;
    for (int i = 0; i < kTagsPerUpload; ++i, ++device)
      tags.push_back(Tested(device % kDevices, filled.next_day, i, 0.1));
    ++filled.next_day;
    state.ResumeTiming();
    std::vector<host::CalibrationOutcome> outcomes;
    if (!filled.store->RecordUpload(UploadOf(*filled.store, std::move(tags)), outcomes) ||
        outcomes.size() != static_cast<std::size_t>(kTagsPerUpload) || outcomes[0].already_recorded) {
      state.SkipWithError(("the upload was not recorded: " + filled.store->error()).c_str());
      break;
    }
  }
}
BENCHMARK(BM_RecordAnUploadOf21Tags)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The SQLite store of this run goes; the server's goes with the server.
  Filled& sqlite = Slot(false);
  if (!sqlite.location.empty()) {
    sqlite.store.reset();
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(sqlite.location + suffix, ignored);
  }
  return 0;
}
