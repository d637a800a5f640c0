// Keys, values and names of the hive within one process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sqlite3.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/failure_points.h"
#include "platform/registry.h"
#include "tests/support/listing_order.h"
#include "tests/support/temp_hive.h"

namespace reg = platform::registry;
using reg::Root;
using reg::Status;
using ::testing::ElementsAre;

namespace {

std::vector<std::string> Subkeys(const reg::Key& key) {
  std::vector<std::string> names;
  // A failed listing is recorded without stopping the caller, which then compares whatever names
  // were collected.
  EXPECT_EQ(reg::ListSubkeys(key, names), Status::Ok);
  return names;
}

std::vector<std::string> ValueNames(const reg::Key& key) {
  std::vector<reg::Value> values;
  EXPECT_EQ(reg::ListValues(key, values), Status::Ok);
  std::vector<std::string> names;
  for (const auto& value : values) names.push_back(value.name);
  return names;
}

std::uint32_t Dword(const reg::Key& key, const char* name) {
  std::uint32_t type = 0;
  std::uint32_t value = 0;
  // The size goes in as the room available and comes back as the stored length, so a value of
  // another length or type is caught here as well as a wrong number.
  std::uint32_t size = sizeof value;
  EXPECT_EQ(reg::QueryValue(key, name, &type, &value, size), Status::Ok);
  EXPECT_EQ(type, reg::kTypeDword);
  EXPECT_EQ(size, 4u);
  return value;
}

using RegistryTest = TempHive;

TEST_F(RegistryTest, NamesCompareWithoutAsciiCaseAndKeepTheirStoredCase) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Software\\MyApp", key), Status::Ok);
  ASSERT_EQ(reg::SetDword(key, "Count", 1), Status::Ok);

  reg::Key again;
  ASSERT_EQ(reg::OpenKey(Root::CurrentUser, "SOFTWARE\\myapp", reg::Access::Query, again), Status::Ok);
  // Equal ids show that the second spelling reached the same key and did not make another one.
  EXPECT_EQ(again.id(), key.id());
  EXPECT_EQ(Dword(again, "COUNT"), 1u);

  // Creating through another spelling reuses the keys and the value, keeping the first case.
  reg::Key child;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "software\\MYAPP\\Child", child), Status::Ok);
  ASSERT_EQ(reg::SetDword(child, "x", 0), Status::Ok);
  ASSERT_EQ(reg::SetDword(key, "count", 2), Status::Ok);
  reg::Key root;
  ASSERT_EQ(reg::OpenKey(Root::CurrentUser, "", reg::Access::Query, root), Status::Ok);
  // The key has been reached as Software, SOFTWARE and software by now; one entry in the first
  // spelling means that no duplicate was made and no rename took place.
  EXPECT_THAT(Subkeys(root), ElementsAre("Software"));
  EXPECT_THAT(Subkeys(key), ElementsAre("Child"));
  EXPECT_THAT(ValueNames(key), ElementsAre("Count"));
  EXPECT_EQ(Dword(key, "Count"), 2u);

  // Only ASCII letters fold; the roots are separate trees.
  reg::Key other;
  // The two names differ in a single byte outside ASCII, 0x84 against 0xA4. That is the same
  // distance of 0x20 that separates upper and lower case in ASCII, so folding applied to every
  // byte would wrongly find the key.
  EXPECT_EQ(reg::CreateKey(Root::CurrentUser, "\xC3\x84rger", other), Status::Ok);
  EXPECT_EQ(reg::OpenKey(Root::CurrentUser, "\xC3\xA4rger", reg::Access::Query, other), Status::NotFound);
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, "Software", reg::Access::Query, other), Status::NotFound);
}

TEST_F(RegistryTest, NamesAreDataWhateverCharactersTheyHold) {
  // Covers quotes that would end an SQL literal, the wildcards of LIKE and GLOB, and a line break.
  // None holds a backslash, because that separates the parts of a path. Each string serves as key
  // name, value name and data in turn.
  const std::string names[] = {"a'; DROP TABLE keys; --", "quote\"d", "%_*?", "with space", "x\ny"};
  for (const std::string& name : names) {
    reg::Key key;
    ASSERT_EQ(reg::CreateKey(Root::LocalMachine, "Odd\\" + name, key), Status::Ok) << name;
    ASSERT_EQ(reg::SetString(key, name, name), Status::Ok) << name;
  }
  reg::Key odd;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, "Odd", reg::Access::Query, odd), Status::Ok);
  EXPECT_THAT(Subkeys(odd), testsupport::InCreationOrderArray(names));
  for (const std::string& name : names) {
    reg::Key key;
    ASSERT_EQ(reg::OpenKey(Root::LocalMachine, "Odd\\" + name, reg::Access::Query, key), Status::Ok) << name;
    std::string text;
    EXPECT_EQ(reg::GetString(key, name, text), Status::Ok);
    EXPECT_EQ(text, name);
  }
}

TEST_F(RegistryTest, CreateMakesEveryMissingParentAndListsInCreationOrder) {
  reg::Key deep;
  ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, "CLSID\\{X}\\Data", deep), Status::Ok);
  // A handle from CreateKey can write without being opened again; the tests that follow rely on
  // this.
  EXPECT_EQ(deep.access(), reg::Access::Full);
  EXPECT_EQ(deep.path(), "CLSID\\{X}\\Data");
  for (const char* path : {"CLSID", "CLSID\\{X}", "CLSID\\{X}\\Data"}) {
    reg::Key key;
    EXPECT_EQ(reg::OpenKey(Root::ClassesRoot, path, reg::Access::Query, key), Status::Ok) << path;
  }
  reg::Key missing;
  EXPECT_EQ(reg::OpenKey(Root::ClassesRoot, "CLSID\\{Y}", reg::Access::Query, missing), Status::NotFound);
  EXPECT_FALSE(missing.IsOpen());

  reg::Key parent;
  ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, "Order", parent), Status::Ok);
  // The order is neither ascending nor descending by name, so a sorted listing cannot pass for
  // creation order. Subkeys and values get the same names, which also shows that the two lists are
  // kept apart.
  for (const char* name : {"Zulu", "Alpha", "Mike"}) {
    reg::Key key;
    ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, std::string("Order\\") + name, key), Status::Ok);
    ASSERT_EQ(reg::SetDword(parent, name, 0), Status::Ok);
  }
  EXPECT_THAT(Subkeys(parent), testsupport::InCreationOrder("Zulu", "Alpha", "Mike"));
  EXPECT_THAT(ValueNames(parent), testsupport::InCreationOrder("Zulu", "Alpha", "Mike"));
}

// Two handles stay open across the deletions: leaf loses its key through DeleteKey and top through
// DeleteTree, so both ways of removal are checked against a handle that outlives its key.
TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeTakesEverything) {
  reg::Key leaf;
  reg::Key top;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, "Top\\Mid\\Leaf", leaf), Status::Ok);
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, "Top", top), Status::Ok);
  ASSERT_EQ(reg::SetDword(leaf, "v", 7), Status::Ok);
  ASSERT_EQ(reg::SetDword(top, "v", 8), Status::Ok);

  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, "Top\\Mid"), Status::HasSubkeys);
  // The refused deletion must have touched nothing below Mid, so the value is still 7.
  EXPECT_EQ(Dword(leaf, "v"), 7u);
  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, "top\\mid\\leaf"), Status::Ok);
  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, "Top\\Mid\\Leaf"), Status::NotFound);

  // The open handle to the deleted key answers NotFound, also after the same path is made
  // again: that is a new key. (A key of the system registry of Windows is known by its path,
  // so there the handle names the new key once the path is made again: it is checked before.)
  reg::Key reborn;
#if !defined(_WIN32)
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, "Top\\Mid\\Leaf", reborn), Status::Ok);
  // A reused id would let the old handle reach the new key.
  EXPECT_NE(reborn.id(), leaf.id());
#endif
  std::uint32_t size = 4;
  std::uint32_t value = 0;
  std::vector<std::string> names;
  std::vector<reg::Value> values;
  // Leaf held v = 7 before the deletion. Reading, writing and both listings must each notice that
  // the key is gone, since each goes to the hive by its own call.
  EXPECT_EQ(reg::QueryValue(leaf, "v", nullptr, &value, size), Status::NotFound);
  EXPECT_EQ(reg::SetDword(leaf, "v", 1), Status::NotFound);
  EXPECT_EQ(reg::ListSubkeys(leaf, names), Status::NotFound);
  EXPECT_EQ(reg::ListValues(leaf, values), Status::NotFound);
#if defined(_WIN32)
  // From here on both platforms have the same chain of three keys again, which the DeleteTree
  // below needs.
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, "Top\\Mid\\Leaf", reborn), Status::Ok);
#endif
  // The value v of the deleted key must not turn up under the new one.
  EXPECT_THAT(ValueNames(reborn), ElementsAre());

  EXPECT_EQ(reg::DeleteTree(Root::LocalMachine, "TOP"), Status::Ok);
  for (const char* path : {"Top", "Top\\Mid", "Top\\Mid\\Leaf"}) {
    reg::Key key;
    EXPECT_EQ(reg::OpenKey(Root::LocalMachine, path, reg::Access::Query, key), Status::NotFound) << path;
  }
  // The handle had full access, so the answer is about the missing key and not about rights.
  EXPECT_EQ(reg::SetDword(top, "v", 1), Status::NotFound);
  EXPECT_EQ(reg::DeleteTree(Root::LocalMachine, "Top"), Status::NotFound);

#if !defined(_WIN32)  // a hive file; on Windows the keys are the system registry's
  // Nothing is left behind in the file: no orphan keys, no values of removed keys.
  reg::ResetHive();
  sqlite3* db = nullptr;
  // Reads the tables directly, because a leftover row with no parent could not be reached through
  // any path.
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Both counts come back in one row: a key left behind would raise the first above 3, a value
  // left behind the second above 0.
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM keys), (SELECT count(*) FROM vals);", -1, &stmt, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 3);  // the three roots
  EXPECT_EQ(sqlite3_column_int(stmt, 1), 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
#endif
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  };
  // Order matters: the checks below take the binary case as cases[4] and expect sz at position 2.
  // The binary data has zeros inside and at its end, so treating it as text would shorten it. The
  // last type is no known one and must be stored as given. All data fits the 16-byte buffer used
  // for reading.
  const Case cases[] = {
      {"", reg::kTypeString, {'d', 'e', 'f', 0}},  // the key's default value
      {"none", reg::kTypeNone, {}},
      {"sz", reg::kTypeString, {'a', 'b', 0}},
      {"expand", reg::kTypeExpandString, {'%', 'H', '%', 0}},
      {"binary", reg::kTypeBinary, {0, 0xFF, 0, 0x80, 0}},
      {"dword", reg::kTypeDword, {0x78, 0x56, 0x34, 0x12}},
      {"multi", reg::kTypeMultiString, {'a', 0, 'b', 0, 0}},
      {"qword", reg::kTypeQword, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"odd type", 0xDEADBEEF, {9}},
  };
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Values", key), Status::Ok);
  for (const Case& c : cases) {
    ASSERT_EQ(reg::SetValue(key, c.name, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())), Status::Ok)
        << c.name;
  }
  reg::ResetHive();  // read back from the file, not from anything cached
  reg::Key read;
  ASSERT_EQ(reg::OpenKey(Root::CurrentUser, "Values", reg::Access::Query, read), Status::Ok);
  for (const Case& c : cases) {
    std::uint8_t buffer[16];
    // The fill byte and the odd starting type make a result that QueryValue did not write show up
    // as a mismatch.
    std::memset(buffer, 0xCC, sizeof buffer);
    std::uint32_t type = 0xFFFF;
    std::uint32_t size = sizeof buffer;
    ASSERT_EQ(reg::QueryValue(read, c.name, &type, buffer, size), Status::Ok) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // The returned size sets the range compared, so a wrong length fails just as wrong bytes do.
    // For the value none, two empty vectors are compared.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + size), c.data) << c.name;
  }
  std::vector<reg::Value> values;
  ASSERT_EQ(reg::ListValues(read, values), Status::Ok);
  ASSERT_EQ(values.size(), std::size(cases));
  const auto listed = [&values](const char* name) {
    for (const reg::Value& value : values) {
      // Compares the exact spelling, unlike the hive's own lookup. A name that is not listed gives
      // a default Value, so the lambda has a result in every case.
      if (value.name == name) return value;
    }
    return reg::Value{};
  };
  EXPECT_EQ(listed("binary").type, reg::kTypeBinary);
  EXPECT_EQ(listed("binary").data, cases[4].data);

  // Setting a value again may change its type; it keeps its place (the hive's order: the
  // system registry of Windows lists values in an order of its own).
  ASSERT_EQ(reg::SetDword(key, "SZ", 5), Status::Ok);
  // Written as SZ through one handle and read as sz through the other. The three bytes of the old
  // string are replaced by a four-byte number, and Dword checks type and length too.
  EXPECT_EQ(Dword(read, "sz"), 5u);
#if !defined(_WIN32)
  EXPECT_EQ(ValueNames(read)[2], "sz");
#endif

  EXPECT_EQ(reg::DeleteValue(key, "Binary"), Status::Ok);
  // Even the stored spelling finds nothing now, so the first call removed the value although its
  // case differed.
  EXPECT_EQ(reg::DeleteValue(key, "binary"), Status::NotFound);
  std::uint32_t size = 0;
  // With no room and no buffer a value that still existed would give MoreData, so NotFound is a
  // clear sign of its absence.
  EXPECT_EQ(reg::QueryValue(read, "binary", nullptr, nullptr, size), Status::NotFound);
}

TEST_F(RegistryTest, SmallBufferGetsMoreDataAndTheSizeNeeded) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Buffers", key), Status::Ok);
  ASSERT_EQ(reg::SetString(key, "text", "hello"), Status::Ok);  // 6 bytes with its NUL

  struct Case {
    bool null_data;
    std::uint32_t room;
    Status status;
  };
  // The text needs 6 bytes: 5 and 0 are too few, 6 fits exactly and 7 leaves one to spare. A null
  // buffer gets MoreData even with 100 given as room, which is how a caller asks for the size.
  const Case cases[] = {{false, 5, Status::MoreData},
                        {false, 0, Status::MoreData},
                        {true, 100, Status::MoreData},
                        {false, 6, Status::Ok},
                        {false, 7, Status::Ok}};
  for (const Case& c : cases) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    std::uint32_t type = 0;
    std::uint32_t size = c.room;
    EXPECT_EQ(reg::QueryValue(key, "text", &type, c.null_data ? nullptr : buffer, size), c.status) << c.room;
    // The size is the stored length in every case, so a room of 7 also comes back as 6.
    EXPECT_EQ(size, 6u) << c.room;
    EXPECT_EQ(type, reg::kTypeString) << c.room;
    // Nothing is written past the room given, and nothing at all when it is too small.
    const std::size_t written = c.status == Status::Ok ? 6 : 0;
    // After a refusal the buffer holds eight # characters and no NUL, so it must not be compared
    // as a string.
    if (written != 0) {
      EXPECT_STREQ(buffer, "hello");
    }
    // With a room of 7 this checks bytes 6 and 7; after a refusal it checks all eight.
    for (std::size_t i = written; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << c.room << " at " << i;
  }

  // An empty value fits any buffer, even none.
  ASSERT_EQ(reg::SetValue(key, "empty", reg::kTypeBinary, nullptr, 0), Status::Ok);
  std::uint32_t size = 0;
  // A null buffer is no obstacle here, unlike for the text above, because 0 bytes are needed and 0
  // are offered.
  EXPECT_EQ(reg::QueryValue(key, "empty", nullptr, nullptr, size), Status::Ok);
  EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, QueryOnlyKeyRefusesEveryChange) {
  reg::Key full;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, "Locked", full), Status::Ok);
  ASSERT_EQ(reg::SetDword(full, "v", 1), Status::Ok);
  reg::Key query;
  // Access belongs to the handle and not to the key: full stays open and writable beside this one.
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, "Locked", reg::Access::Query, query), Status::Ok);
  const std::uint8_t byte = 2;
  EXPECT_EQ(reg::SetValue(query, "v", reg::kTypeBinary, &byte, 1), Status::AccessDenied);
  EXPECT_EQ(reg::SetDword(query, "v", 2), Status::AccessDenied);
  // The value w does not exist yet, so this covers adding a value, while the calls on v cover
  // changing one. The listing below shows that neither took effect.
  EXPECT_EQ(reg::SetString(query, "w", "x"), Status::AccessDenied);
  EXPECT_EQ(reg::DeleteValue(query, "v"), Status::AccessDenied);
  EXPECT_EQ(Dword(query, "v"), 1u);
  EXPECT_THAT(ValueNames(query), ElementsAre("v"));

  reg::Key opened_full;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, "Locked", reg::Access::Full, opened_full), Status::Ok);
  EXPECT_EQ(reg::SetDword(opened_full, "v", 3), Status::Ok);
  // The older handle sees the new number, so a handle reads the current state and not a copy from
  // when it was opened.
  EXPECT_EQ(Dword(query, "v"), 3u);

  // A closed handle reaches nothing.
  opened_full.Close();
  // The handle had full access before it was closed; a closed one is reported as a missing key,
  // not as a denied change.
  EXPECT_EQ(reg::SetDword(opened_full, "v", 4), Status::NotFound);
}

TEST_F(RegistryTest, MalformedPathsAreBadNames) {
  struct Case {
    const char* path;
    Status open;  // OpenKey and CreateKey
  };
  // A backslash at the start, at the end or doubled leaves an empty part in the path, which is
  // refused. The wholly empty path has no parts and stands for the root.
  const Case cases[] = {
      {"", Status::Ok},  // the root itself; it cannot be deleted
      {"\\", Status::BadName},
      {"\\A", Status::BadName},
      {"A\\", Status::BadName},
      {"A\\\\B", Status::BadName},
      {"A\\B\\", Status::BadName},
  };
  for (const Case& c : cases) {
    reg::Key key;
    EXPECT_EQ(reg::OpenKey(Root::CurrentUser, c.path, reg::Access::Query, key), c.open) << c.path;
    EXPECT_EQ(reg::CreateKey(Root::CurrentUser, c.path, key), c.open) << c.path;
    EXPECT_EQ(reg::DeleteKey(Root::CurrentUser, c.path), Status::BadName) << c.path;
    EXPECT_EQ(reg::DeleteTree(Root::CurrentUser, c.path), Status::BadName) << c.path;
  }
  reg::Key root;
  ASSERT_EQ(reg::OpenKey(Root::CurrentUser, "", reg::Access::Query, root), Status::Ok);
  EXPECT_THAT(Subkeys(root), ElementsAre());  // no refused path left a key behind

  reg::Key key;
  EXPECT_EQ(reg::CreateKey(static_cast<Root>(9), "A", key), Status::BadName);
  // The empty path is valid for a real root, so only the root number can be the reason for the
  // refusal.
  EXPECT_EQ(reg::OpenKey(static_cast<Root>(0), "", reg::Access::Query, key), Status::BadName);
}

TEST_F(RegistryTest, GetStringStopsAtTheNulAndTakesOnlyStrings) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Strings", key), Status::Ok);
  const char unterminated[] = {'a', 'b', 'c'};
  const char inner_nul[] = {'a', 0, 'b', 0};
  // The length is passed explicitly, so the stored value really has no NUL. GetString must end at
  // its 3 bytes; for inner it must end at the first NUL, giving a out of four bytes.
  ASSERT_EQ(reg::SetValue(key, "raw", reg::kTypeString, unterminated, 3), Status::Ok);
  ASSERT_EQ(reg::SetValue(key, "inner", reg::kTypeString, inner_nul, 4), Status::Ok);
  ASSERT_EQ(reg::SetDword(key, "number", 65), Status::Ok);
  // Starts with text in it to show that the result replaces the old content and is not appended.
  std::string text = "stale";
  EXPECT_EQ(reg::GetString(key, "raw", text), Status::Ok);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(reg::GetString(key, "inner", text), Status::Ok);
  EXPECT_EQ(text, "a");
  // The number 65 is the letter A in ASCII, so a missing type check could return text that looks
  // valid. The refusal also clears the a left from the call before.
  EXPECT_EQ(reg::GetString(key, "number", text), Status::NotFound);
  EXPECT_EQ(text, "");
  EXPECT_EQ(reg::GetString(key, "missing", text), Status::NotFound);
}

TEST_F(RegistryTest, ThreadsOfOneProcessShareTheHive) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while threads run. The
    // counter is shared by reference and outlives them, as they are joined before it goes out of
    // scope.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kKeys; ++i) {
        reg::Key key;
        // Every thread needs the parent Threads, so they race to create it, and then each works
        // below a key of its own.
        const std::string path = "Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
        if (reg::CreateKey(Root::CurrentUser, path, key) != Status::Ok ||
            reg::SetDword(key, "n", static_cast<std::uint32_t>(t * 100 + i)) != Status::Ok)
          ++failures;
      }
    });
  }
  // The joins must come before the counter is checked and the keys are read back, or work still
  // under way would be missed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) {
      reg::Key key;
      const std::string path = "Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
      ASSERT_EQ(reg::OpenKey(Root::CurrentUser, path, reg::Access::Query, key), Status::Ok) << path;
      // Since i stays below 25, t * 100 + i differs for each key: thread 3 with key 24 gives 324.
      // A value stored under another thread's key would therefore show.
      EXPECT_EQ(Dword(key, "n"), static_cast<std::uint32_t>(t * 100 + i));
    }
  }
}

bool KeyExists(const char* path) {
  reg::Key key;
  // Any status but Ok counts as absent, a failing hive included.
  return reg::OpenKey(Root::CurrentUser, path, reg::Access::Query, key) == Status::Ok;
}

// Runs in two stages: a transaction dropped without Commit, then one that survives a failed write,
// a refused deletion and an abandoned nested transaction, and is committed.
TEST_F(RegistryTest, TransactionKeepsItsChangesOnlyWithCommitAndAFailingCallUndoesOnlyItself) {
#if defined(_WIN32)
  GTEST_SKIP() << "transactions of the SQLite hive; the system registry applies each change alone";
#endif
  {
    reg::Transaction change(reg::Transaction::Kind::Change);
    ASSERT_EQ(change.status(), Status::Ok);
    reg::Key key;
    ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Gone\\A", key), Status::Ok);
    EXPECT_TRUE(KeyExists("Gone\\A")) << "the transaction sees its own change";
  }  // ended without Commit
  // The parent was made by the same CreateKey call as its child, so it has to vanish with it.
  EXPECT_FALSE(KeyExists("Gone"));

  reg::Transaction change(reg::Transaction::Kind::Change);
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Kept", key), Status::Ok);
  // Makes the next registry write fail once inside the open transaction. The key Kept, made just
  // before, and the write of n that follows must both survive this.
  platform::ArmFailure(platform::FailurePoint::RegistryWrite, 1, platform::FailureMode::Once);
  EXPECT_EQ(reg::SetDword(key, "failed", 1), Status::Failed);
  platform::DisarmFailures();
  EXPECT_EQ(reg::DeleteKey(Root::CurrentUser, "Kept\\Missing"), Status::NotFound);
  EXPECT_EQ(reg::SetDword(key, "n", 7), Status::Ok);
  {
    reg::Transaction nested(reg::Transaction::Kind::Change);
    ASSERT_EQ(nested.status(), Status::Ok);
    ASSERT_EQ(reg::SetDword(key, "nested", 1), Status::Ok);
  }  // the nested one alone is undone
  EXPECT_EQ(change.Commit(), Status::Ok);
  // Three values were attempted: failed was never stored, nested went with its own transaction,
  // and only n was left to commit.
  EXPECT_THAT(ValueNames(key), ElementsAre("n"));
  EXPECT_EQ(Dword(key, "n"), 7u);
  EXPECT_EQ(change.Commit(), Status::Failed) << "a transaction commits once";
}

TEST_F(RegistryTest, ReadTransactionChangesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "transactions of the SQLite hive; the system registry applies each change alone";
#endif
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Shown", key), Status::Ok);
  {
    reg::Transaction read(reg::Transaction::Kind::Read);
    ASSERT_EQ(read.status(), Status::Ok);
    // The handle has full access, so the refusal comes from the read transaction; it is Failed,
    // where a query-only handle would give AccessDenied.
    EXPECT_EQ(reg::SetDword(key, "n", 1), Status::Failed);
    // A change cannot be nested in a read either, and this is known from the status before
    // anything is written.
    EXPECT_EQ(reg::Transaction(reg::Transaction::Kind::Change).status(), Status::Failed);
    // The refused calls leave the read transaction usable: it can still look up keys and commit.
    EXPECT_TRUE(KeyExists("Shown"));
    EXPECT_EQ(read.Commit(), Status::Ok);
  }
  EXPECT_TRUE(ValueNames(key).empty());
  EXPECT_EQ(reg::SetDword(key, "n", 1), Status::Ok) << "changes go through again once it ended";
}

// Another thread's calls wait for the transaction to end instead of joining it.
TEST_F(RegistryTest, OtherThreadsWaitForATransaction) {
#if defined(_WIN32)
  GTEST_SKIP() << "transactions of the SQLite hive; the system registry applies each change alone";
#endif
  std::atomic<bool> written{false};
  // Declared outside the block so that it can be joined after the transaction has ended. A join
  // inside would never return, as the thread waits for that end.
  std::thread other;
  {
    reg::Transaction change(reg::Transaction::Kind::Change);
    other = std::thread([&] {
      reg::Key key;
      written = reg::CreateKey(Root::CurrentUser, "Other", key) == Status::Ok;
    });
    // Gives the thread time to reach its call. A thread that starts late cannot make the check
    // fail, because the flag is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written.load());
  }  // undone: the other thread's change is not part of it
  other.join();
  EXPECT_TRUE(written.load());
  EXPECT_TRUE(KeyExists("Other"));
}

// Where the hive lives when FCI_REGISTRY does not say.
class HiveLocationTest : public TempHive {
 protected:
  // Both variables are put back before the base class cleans up, so later tests in the process
  // find the environment as it was.
  void TearDown() override {
    Restore("XDG_DATA_HOME", xdg_);
    Restore("HOME", home_);
    TempHive::TearDown();
  }
  // No saved value means the variable was not set, and it is removed again; setting it to an empty
  // string would be a different state.
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      platform::SetEnvironment(name, *saved);
    } else {
      platform::UnsetEnvironment(name);
    }
  }
  static std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    // Copies the text, since the pointer from getenv may not stay valid once the variable is
    // changed.
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  // Taken as the fixture is constructed, which is before SetUp and the test body can change the
  // variables.
  std::optional<std::string> xdg_ = Saved("XDG_DATA_HOME");
  std::optional<std::string> home_ = Saved("HOME");
};

TEST_F(HiveLocationTest, FileIsFoundAndItsFoldersMadeOnFirstUse) {
#if defined(_WIN32)
  GTEST_SKIP() << "where the SQLite hive file lives; the Windows backend is the system registry";
#else
  struct Case {
    const char* registry;  // FCI_REGISTRY below the temp folder, or null
    const char* xdg;       // XDG_DATA_HOME below the temp folder; "rel" for a relative one
    const char* expected;  // below the temp folder
  };
  // The rows follow the order of precedence: FCI_REGISTRY wins even with XDG_DATA_HOME set, then
  // XDG_DATA_HOME, then the folder below HOME. The last row shows that a relative XDG_DATA_HOME is
  // passed over as if it were unset.
  const Case cases[] = {
      {"named/deeper/hive.db", "xdg", "named/deeper/hive.db"},
      {nullptr, "xdg", "xdg/fci/registry.sqlite"},
      {nullptr, nullptr, "home/.local/share/fci/registry.sqlite"},
      {nullptr, "rel", "home/.local/share/fci/registry.sqlite"},
  };
  for (const Case& c : cases) {
    // Drops the hive of the previous case first, so that the next call looks at the changed
    // variables.
    reg::ResetHive();
    // The index of the case, 0 to 3, gives each a base folder of its own, so a file left by an
    // earlier case cannot satisfy the existence check.
    const std::string base = dir() + "/" + std::to_string(&c - cases);
    if (c.registry) {
      setenv("FCI_REGISTRY", (base + "/" + c.registry).c_str(), 1);
    } else {
      unsetenv("FCI_REGISTRY");
    }
    if (c.xdg == nullptr) {
      unsetenv("XDG_DATA_HOME");
    } else if (std::string(c.xdg) == "rel") {
      setenv("XDG_DATA_HOME", "relative/data", 1);
    } else {
      setenv("XDG_DATA_HOME", (base + "/" + c.xdg).c_str(), 1);
    }
    setenv("HOME", (base + "/home").c_str(), 1);

    const std::string expected = base + "/" + c.expected;
    // Asked once before anything exists and once after the file is made; the answer must not
    // depend on the file being there.
    EXPECT_EQ(reg::HivePath(), expected);
    reg::Key key;
    // None of the folders below base has been made by the test, so this one call has to create
    // them along with the file.
    ASSERT_EQ(reg::CreateKey(Root::CurrentUser, "Here", key), Status::Ok) << expected;
    EXPECT_TRUE(std::filesystem::exists(expected)) << expected;
    EXPECT_EQ(reg::HivePath(), expected);
  }
  reg::ResetHive();

  // The journal is a write-ahead log, so readers in other processes never block a writer.
  sqlite3* db = nullptr;
  // This is the file of case 0. SQLite records write-ahead logging in the database file itself, so
  // a fresh connection reports the mode the hive chose.
  ASSERT_EQ(sqlite3_open((dir() + "/0/named/deeper/hive.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode;", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
#endif
}

TEST_F(RegistryTest, UnusableFileFailsEveryCall) {
#if defined(_WIN32)
  GTEST_SKIP() << "a hive file that cannot be made; the Windows backend is the system registry";
#endif
  // Without this, a hive that is already open could go on serving the calls below.
  reg::ResetHive();
  // A regular file where a folder should be: the hive cannot be made.
  const std::string blocker = dir() + "/blocker";
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  platform::SetEnvironment("FCI_REGISTRY", blocker + "/hive.sqlite");
  reg::Key key;
  EXPECT_EQ(reg::CreateKey(Root::CurrentUser, "A", key), Status::Failed);
  // An unusable hive must not look like a missing key, which would be NotFound; callers can tell
  // the two apart.
  EXPECT_EQ(reg::OpenKey(Root::CurrentUser, "A", reg::Access::Query, key), Status::Failed);
  EXPECT_EQ(reg::DeleteTree(Root::CurrentUser, "A"), Status::Failed);
  EXPECT_FALSE(key.IsOpen());

  // Once the file can be made again, the next call opens it.
  platform::SetEnvironment("FCI_REGISTRY", file());
  // There is no ResetHive before this call, so the earlier failure must not be remembered.
  EXPECT_EQ(reg::CreateKey(Root::CurrentUser, "A", key), Status::Ok);
}

}  // namespace
