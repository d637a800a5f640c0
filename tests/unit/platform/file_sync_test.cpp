// Flushing a finished file: a file that is there is flushed, one that is not says why.
#include "platform/file_sync.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Needs a folder of its own in the temporary directory. It is removed before use as well as after,
// so leftovers under the same name cannot make gone.json exist.
TEST(FileSync, AFileIsFlushedAndAMissingOneSaysWhy) {
  const fs::path dir = fs::temp_directory_path() /
                       ("fci-file-sync-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "done.json") << "{}\n";

  std::string error;
  EXPECT_TRUE(platform::SyncFileToDisk((dir / "done.json").string(), error)) << error;
  EXPECT_FALSE(platform::SyncFileToDisk((dir / "gone.json").string(), error));
#if defined(_WIN32)
  char words[256] = {};
  // Windows words its messages in the system's language, so the expected text is asked for instead
  // of written here. The trailing line break, blanks and full stop are cut off before the search.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0, words,
                 sizeof words, nullptr);
  const std::string missing = std::string(words).substr(0, std::string(words).find_last_not_of("\r\n. ") + 1);
#else
  const std::string missing = "No such file";
#endif
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  platform::SyncFolderToDisk(dir.string());  // best effort, nothing to report
  // A missing folder has to be tolerated: the call returns nothing to check, it just must come
  // back.
  platform::SyncFolderToDisk((dir / "gone").string());
  fs::remove_all(dir);
}

}  // namespace
