// Flushing a finished file: a file that is there is flushed, one that is not says why.
#include "platform/file_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FileSync, AFileIsFlushedAndAMissingOneSaysWhy) {
  const fs::path dir = fs::temp_directory_path() /
                       ("fci-file-sync-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "done.json") << "{}\n";

  std::string error;
  EXPECT_TRUE(platform::SyncFileToDisk((dir / "done.json").string(), error)) << error;
  EXPECT_FALSE(platform::SyncFileToDisk((dir / "gone.json").string(), error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  platform::SyncFolderToDisk(dir.string());  // best effort, nothing to report
  platform::SyncFolderToDisk((dir / "gone").string());
  fs::remove_all(dir);
}

}  // namespace
