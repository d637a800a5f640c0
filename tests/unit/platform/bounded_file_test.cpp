// Reading a file bounded by a limit: what is there comes whole, a longer file is refused, and
// neither an endless device nor a huge file is read to its end to find that out.
#include "platform/bounded_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::FileRead;
using platform::ReadBoundedFile;

class BoundedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: CTest runs these tests side by side, and one test's TearDown
    // must never remove the folder another is reading from.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("fci-bounded-file-" + std::string(test->name()) + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Made(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(BoundedFile, ReadsWhatIsThereAndRefusesWhatIsLonger) {
  struct Case {
    std::string bytes;
    std::size_t limit;
    FileRead expected;
  };
  const Case cases[] = {
      {"", 10, FileRead::Read},
      {"0123456789", 10, FileRead::Read},                    // exactly the limit
      {"0123456789A", 10, FileRead::TooLarge},               // one byte over
      {std::string(200'000, 'x'), 200'000, FileRead::Read},  // more than one chunk
      {std::string(200'001, 'x'), 200'000, FileRead::TooLarge},
  };
  for (const Case& c : cases) {
    const std::string path = Made("file", c.bytes);
    std::string text = "left from before";
    EXPECT_EQ(ReadBoundedFile(path, c.limit, text), c.expected) << c.bytes.size() << " bytes, limit " << c.limit;
    EXPECT_EQ(text, c.expected == FileRead::Read ? c.bytes : "") << c.bytes.size() << " bytes";
  }
}

TEST_F(BoundedFile, AMissingFileOrAFolderCannotBeOpened) {
  std::string text;
  EXPECT_EQ(ReadBoundedFile((dir_ / "gone.json").string(), 100, text), FileRead::CannotOpen);
  EXPECT_EQ(ReadBoundedFile(dir_.string(), 100, text), FileRead::CannotOpen);
}

TEST_F(BoundedFile, AHugeFileIsRefusedByItsSizeWithoutBeingRead) {
  // A sparse file of 64 GiB: read to its end it would take minutes and the memory it names.
  const fs::path path = dir_ / "huge";
  std::ofstream(path, std::ios::binary).put('x');
  std::error_code error;
  fs::resize_file(path, std::uintmax_t{64} << 30, error);
  if (error) GTEST_SKIP() << "this file system holds no sparse file of 64 GiB: " << error.message();
  std::string text;
  EXPECT_EQ(ReadBoundedFile(path.string(), 8u << 20, text), FileRead::TooLarge);
  EXPECT_EQ(text.capacity() < (1u << 20), true) << "memory taken for a refused file: " << text.capacity();
}

#if !defined(_WIN32)
TEST_F(BoundedFile, AnEndlessDeviceIsReadOnlyOneBytePastTheLimit) {
  std::string text;
  EXPECT_EQ(ReadBoundedFile("/dev/zero", 100'000, text), FileRead::TooLarge);
  EXPECT_TRUE(text.empty());
}
#endif

}  // namespace
