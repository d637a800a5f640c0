// The hive shared by processes: a writer killed in the middle of its changes leaves only
// whole changes behind, two writers at once lose nothing, a transaction reaches a reader
// whole, and a lock held too long is reported as busy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "tests/support/temp_hive.h"

namespace reg = platform::registry;
using reg::Root;
using reg::Status;

namespace {

// Large enough that one value spans many pages, so a kill often lands inside a commit.
constexpr std::uint32_t kBlobSize = 256 * 1024;

std::vector<std::uint8_t> Pattern(int n) {
  std::vector<std::uint8_t> blob(kBlobSize);
  for (std::uint32_t j = 0; j < kBlobSize; ++j) blob[j] = static_cast<std::uint8_t>(n * 31 + j * 7 + (j >> 9));
  return blob;
}

std::string Path(int round, int n) { return "Crash\\R" + std::to_string(round) + "\\K" + std::to_string(n); }
// A deep chain, so that making a key with its parents is a change of many rows.
const std::string kChain = "\\A\\B\\C\\D\\E\\F\\G\\H";

// Each step is three changes: a nested key (one change with its parents), its value, and
// the removal of the previous step's tree. Runs until killed.
[[noreturn]] void WriteUntilKilled(int round) {
  for (int n = 0;; ++n) {
    reg::Key key;
    if (reg::CreateKey(Root::CurrentUser, Path(round, n) + kChain, key) != Status::Ok) _exit(2);
    const std::vector<std::uint8_t> blob = Pattern(n);
    if (reg::SetValue(key, "blob", reg::kTypeBinary, blob.data(), kBlobSize) != Status::Ok) _exit(3);
    if (n > 0 && reg::DeleteTree(Root::CurrentUser, Path(round, n - 1)) != Status::Ok) _exit(4);
  }
}

int IndexOf(const std::string& name) { return std::stoi(name.substr(1)); }

std::vector<std::string> Subkeys(Root root, const std::string& path) {
  reg::Key key;
  std::vector<std::string> names;
  if (reg::OpenKey(root, path, reg::Access::Query, key) == Status::Ok) reg::ListSubkeys(key, names);
  return names;
}

void ExpectFileConsistent(const std::string& file) {
  reg::ResetHive();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  for (const char* check : {"PRAGMA integrity_check;", "PRAGMA foreign_key_check;"}) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, check, -1, &stmt, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      rows.push_back(text ? reinterpret_cast<const char*>(text) : "(null)");
    }
    sqlite3_finalize(stmt);
    if (std::string(check) == "PRAGMA integrity_check;") {
      EXPECT_EQ(rows, std::vector<std::string>{"ok"});
    } else {
      EXPECT_TRUE(rows.empty()) << rows.size() << " dangling references";
    }
  }
  sqlite3_close(db);
}

using RegistryProcessesTest = TempHive;

TEST_F(RegistryProcessesTest, WriterKilledMidChangeLeavesOnlyWholeChanges) {
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    reg::ResetHive();  // the child opens its own connection; none is inherited
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteUntilKilled(round);

    // Let it make progress, then kill it at a point that differs from round to round.
    const std::string parent = "Crash\\R" + std::to_string(round);
    for (int poll = 0; poll < 20000; ++poll) {
      const auto names = Subkeys(Root::CurrentUser, parent);
      if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return IndexOf(n) >= 3; })) break;
      usleep(1000);
    }
    reg::ResetHive();
    usleep(static_cast<useconds_t>(500 + round * 1700));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself with " << WEXITSTATUS(status);

    // What is left is the last step or two: each key whole with its chain, each value whole.
    const auto names = Subkeys(Root::CurrentUser, parent);
    ASSERT_FALSE(names.empty()) << "round " << round;
    ASSERT_LE(names.size(), 2u) << "round " << round;
    int highest = -1;
    for (const auto& name : names) highest = std::max(highest, IndexOf(name));
    ASSERT_GE(highest, 3);
    for (const auto& name : names) {
      const int n = IndexOf(name);
      EXPECT_TRUE(n == highest || n == highest - 1) << name;
      reg::Key leaf;
      ASSERT_EQ(reg::OpenKey(Root::CurrentUser, Path(round, n) + kChain, reg::Access::Query, leaf), Status::Ok) << name;
      std::vector<std::uint8_t> blob(kBlobSize + 1);
      std::uint32_t size = kBlobSize + 1;
      std::uint32_t type = 0;
      const Status got = reg::QueryValue(leaf, "blob", &type, blob.data(), size);
      if (n < highest) {
        ASSERT_EQ(got, Status::Ok) << name << ": an older step lost its value";
      }
      if (got == Status::NotFound) continue;  // killed between the key and its value
      ASSERT_EQ(got, Status::Ok) << name;
      EXPECT_EQ(type, reg::kTypeBinary);
      ASSERT_EQ(size, kBlobSize) << name;
      blob.resize(size);
      EXPECT_TRUE(blob == Pattern(n)) << name << ": value torn";
    }
  }
  ExpectFileConsistent(file());

  // The hive goes on working after the crashes.
  reg::Key key;
  EXPECT_EQ(reg::CreateKey(Root::CurrentUser, "After\\Crash", key), Status::Ok);
  EXPECT_EQ(reg::SetDword(key, "ok", 1), Status::Ok);
}

TEST_F(RegistryProcessesTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kKeys = 100;
  reg::ResetHive();
  // Both start on a file that does not exist yet, so they also race to create it.
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kKeys; ++i) {
        reg::Key key;
        const std::string path = "Shared\\W" + std::to_string(w) + "\\K" + std::to_string(i);
        if (reg::CreateKey(Root::LocalMachine, path, key) != Status::Ok) _exit(2);
        if (reg::SetDword(key, "n", static_cast<std::uint32_t>(i)) != Status::Ok) _exit(3);
        if (reg::SetString(key, "writer", std::to_string(w)) != Status::Ok) _exit(4);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer's call failed";
  }

  EXPECT_EQ(Subkeys(Root::LocalMachine, "Shared").size(), static_cast<std::size_t>(kWriters));
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(Subkeys(Root::LocalMachine, "Shared\\W" + std::to_string(w)).size(), static_cast<std::size_t>(kKeys));
    for (int i = 0; i < kKeys; ++i) {
      reg::Key key;
      const std::string path = "Shared\\W" + std::to_string(w) + "\\K" + std::to_string(i);
      ASSERT_EQ(reg::OpenKey(Root::LocalMachine, path, reg::Access::Query, key), Status::Ok) << path;
      std::uint32_t n = 0;
      std::uint32_t size = 4;
      EXPECT_EQ(reg::QueryValue(key, "n", nullptr, &n, size), Status::Ok);
      EXPECT_EQ(n, static_cast<std::uint32_t>(i));
      std::string writer;
      EXPECT_EQ(reg::GetString(key, "writer", writer), Status::Ok);
      EXPECT_EQ(writer, std::to_string(w));
    }
  }
  ExpectFileConsistent(file());
}

// A writer that makes and removes four keys, each time in one transaction, beside a reader
// that looks for each of them in one read transaction: the reader finds all four or none.
TEST_F(RegistryProcessesTest, TransactionReachesAReaderWhole) {
  constexpr int kKeys = 4;
  const auto path = [](int n) { return "Classes\\C" + std::to_string(n); };
  reg::Key parent;
  ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, "Classes", parent), Status::Ok);
  reg::ResetHive();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) {
      for (bool create : {true, false}) {
        reg::Transaction change(reg::Transaction::Kind::Change);
        for (int n = 0; n < kKeys; ++n) {
          reg::Key key;
          const Status done =
              create ? reg::CreateKey(Root::ClassesRoot, path(n), key) : reg::DeleteTree(Root::ClassesRoot, path(n));
          if (done != Status::Ok) _exit(2);
        }
        if (change.Commit() != Status::Ok) _exit(3);
      }
    }
  }
  int seen[kKeys + 1] = {};
  // Until the reader has seen both states a good many times, or for at most ten seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::min(seen[0], seen[kKeys]) < 100 && std::chrono::steady_clock::now() < end) {
    reg::Transaction snapshot(reg::Transaction::Kind::Read);
    int found = 0;
    for (int n = 0; n < kKeys; ++n) {
      reg::Key key;
      found += reg::OpenKey(Root::ClassesRoot, path(n), reg::Access::Query, key) == Status::Ok ? 1 : 0;
    }
    ++seen[found];
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped with " << WEXITSTATUS(status);
  for (int partly = 1; partly < kKeys; ++partly)
    EXPECT_EQ(seen[partly], 0) << partly << " of " << kKeys << " keys seen";
  EXPECT_GT(std::min(seen[0], seen[kKeys]), 0) << "the reader never saw the writer's work";
}

// Another program holding the write lock: a change waits for it, and one held longer than the
// busy wait is reported as busy (not as a hive that cannot be written); reading goes on.
TEST_F(RegistryProcessesTest, LockHeldLongerThanTheBusyWaitIsBusy) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Busy", key), Status::Ok);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

  const std::uint32_t saved = reg::SetBusyWaitMs(200);
  reg::ClearLastFailure();
  EXPECT_EQ(reg::SetDword(key, "n", 1), Status::Busy);
  EXPECT_NE(reg::LastFailure().find("is busy"), std::string::npos) << reg::LastFailure();
  EXPECT_EQ(reg::LastFailure().find("cannot be"), std::string::npos) << reg::LastFailure();
  EXPECT_EQ(reg::Transaction(reg::Transaction::Kind::Change).status(), Status::Busy);
  reg::Key again;
  EXPECT_EQ(reg::OpenKey(Root::CurrentUser, "Busy", reg::Access::Query, again), Status::Ok);

  // A lock released within the wait is waited for.
  reg::SetBusyWaitMs(5000);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(reg::SetDword(key, "n", 2), Status::Ok);
  release.join();
  sqlite3_close(other);
  reg::SetBusyWaitMs(saved);
  std::uint32_t n = 0;
  std::uint32_t size = sizeof n;
  EXPECT_EQ(reg::QueryValue(key, "n", nullptr, &n, size), Status::Ok);
  EXPECT_EQ(n, 2u);
}

}  // namespace
