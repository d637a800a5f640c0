/*
 * Exercises a file store kept in a real host directory: which names it takes, that bytes survive
 * unchanged, and which directory entries it leaves alone. The name rule is tested by itself in a
 * table. The other tests use a fixture whose root directory is cleared before and after each one,
 * and place files around the store with plain stream and filesystem calls, so that the store is
 * checked against the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "sim/directory_store.h"

namespace {
namespace fs = std::filesystem;

TEST(SimNames, OnlyOrdinaryNamesCanBeStored) {
  const struct {
    const char* name;
    bool storable;
  } cases[] = {
      {"PT-101", true},
      {"PT-101.1", true},
      {"UNIT.ID", true},
      {"A B", true},
      {"", false},
      {".hidden", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {" lead", false},
      {"trail ", false},
      {"CON", false},
      {"nul.1", false},
      {"COM1", false},
      {"COM10", true},
      {"LPT9.2", false},
      {"tab\tname", false},
      {"quote\"", false},
      {"x:y", false},
      {"\xE9t\xE9", false},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", true},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", false},
  };
  // The last two rows fix the length limit: 24 letters pass, 25 do not. Host device names are
  // refused even with an extension (nul.1), while COM10 passes because only one digit makes a
  // device name.
  for (const auto& c : cases) EXPECT_EQ(sim::IsStorableName(c.name), c.storable) << c.name;
}

struct SimDirectoryStore : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep tests running in parallel out of each other's
    // directory.
    root = fs::temp_directory_path() / ("sim-store-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  fs::path root;
};

TEST_F(SimDirectoryStore, KeepsEachFileAsAHostFileWithItsExactBytes) {
  sim::DirectoryStore store(root / "memory");
  ASSERT_TRUE(store.ok());  // created when missing
  // The length is given because the text holds a NUL: without it the string would end after 11
  // bytes instead of 18.
  const std::string bytes("\"NM:PT-101\r\0TA=1\r\"", 18);
  ASSERT_TRUE(store.Write("PT-101", bytes, {}));
  std::ifstream in(root / "memory" / "PT-101", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  EXPECT_EQ(store.Read("PT-101"), bytes);
  // From root/memory this name would land on root/escape, the path checked next.
  EXPECT_FALSE(store.Write("../escape", "x", {}));
  EXPECT_FALSE(fs::exists(root / "escape"));
}

TEST_F(SimDirectoryStore, SeesFilesAUserPutsThereButNothingElse) {
  fs::create_directories(root / "memory" / "SUBDIR");
  Put(root / "memory" / "PT-7.1", "result");
  Put(root / "memory" / ".hidden", "x");
  Put(root / "outside", "secret");
  fs::create_symlink(root / "outside", root / "memory" / "LINK");
  sim::DirectoryStore store(root / "memory");
  const auto entries = store.List();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "PT-7.1");
  EXPECT_EQ(entries[0].size, 6u);
  EXPECT_FALSE(store.Read("LINK").has_value());
  EXPECT_FALSE(store.Write("LINK", "x", {}));

  ASSERT_TRUE(store.EraseAll());
  EXPECT_TRUE(store.List().empty());
  EXPECT_TRUE(fs::exists(root / "memory" / ".hidden"));  // not an instrument file: left alone
  EXPECT_TRUE(fs::exists(root / "outside"));
}

TEST_F(SimDirectoryStore, AFileLargerThanAnyMemoryIsNotReadWhole) {
  // Sparse, so that it costs no disk: read whole it would take minutes and the memory it names.
  fs::create_directories(root / "memory");
  Put(root / "memory" / "HUGE.1", "x");
  // With an error code a refused resize leads to a skip instead of an exception.
  std::error_code error;
  fs::resize_file(root / "memory" / "HUGE.1", std::uintmax_t{64} << 30, error);
  if (error) GTEST_SKIP() << "this file system holds no sparse file of 64 GiB: " << error.message();
  sim::DirectoryStore store(root / "memory");
  EXPECT_FALSE(store.Read("HUGE.1").has_value());
}

}  // namespace
