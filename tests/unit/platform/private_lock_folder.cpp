// Every test of this program takes its serial lock files in a folder of its own, not in the
// system's lock folder. Tests run as separate processes side by side, and a pseudo-terminal's
// number is given out again as soon as it is free: a lock file another test process still holds
// for a number it has let go of would otherwise make this process's new terminal of that number
// look busy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/uucp_lock.h"

namespace {

class PrivateLockFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/fci-test-locks-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    previous_ = platform::SetSerialLockFolder(folder_);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    platform::SetSerialLockFolder(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  std::string previous_;
};

[[maybe_unused]] const ::testing::Environment* const kPrivateLockFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateLockFolder);

}  // namespace
