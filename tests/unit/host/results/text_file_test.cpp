// Output files: a new text replaces the old one whole or not at all, and a command learns
// before any instrument traffic that its output could not be written.
#include "host/results/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fci-text-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(std::istream& in) {
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(TextFileTest, AReaderOfTheOldFileStillReadsItWholeAfterTheNewOneIsWritten) {
  const std::string path = (dir_ / "results.json").string();
  ASSERT_TRUE(host::WriteTextFile(path, "old results\n"));
  std::ifstream reader(path);  // opened before the new text lands
  std::string error;
  ASSERT_TRUE(host::WriteTextFile(path, "new results\n", &error)) << error;
  // Truncating in place would leave this reader an empty or mixed file.
  EXPECT_EQ(Read(reader), "old results\n");
  std::ifstream fresh(path);
  EXPECT_EQ(Read(fresh), "new results\n");
  EXPECT_EQ(FilesInFolder(), 1u) << "nothing left beside it";
}

TEST_F(TextFileTest, ALinkStaysALinkAndTheFileKeepsItsPermissions) {
  const fs::path real = dir_ / "real.json";
  const fs::path link = dir_ / "results.json";
  ASSERT_TRUE(host::WriteTextFile(real.string(), "old\n"));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real.filename(), link);
  std::string error;
  ASSERT_TRUE(host::WriteTextFile(link.string(), "new\n", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream through(link);
  EXPECT_EQ(Read(through), "new\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesInFolder(), 2u) << "nothing left beside them";
}

TEST_F(TextFileTest, AFileThatCannotBeReplacedIsLeftAsItWasWithNothingBesideIt) {
  // A folder stands where the file should go: the rename fails after the text was written.
  fs::create_directories(dir_ / "results.json" / "inner");
  std::string error;
  EXPECT_FALSE(host::WriteTextFile((dir_ / "results.json").string(), "new", &error));
  EXPECT_NE(error.find("results.json"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(dir_ / "results.json" / "inner"));
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(TextFileTest, WritabilityIsKnownBeforehandAndTheProbeLeavesNothing) {
  std::string error;
  EXPECT_TRUE(host::CanWriteFile((dir_ / "out.csv").string(), error)) << error;
  EXPECT_EQ(FilesInFolder(), 0u);
  struct Case {
    fs::path path;
    const char* said;
  };
  for (const Case& c : {Case{dir_ / "missing" / "out.csv", "does not exist"}, Case{dir_, "names a folder"}}) {
    EXPECT_FALSE(host::CanWriteFile(c.path.string(), error)) << c.path;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
