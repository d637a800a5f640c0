// A registry hive file of its own in a fresh temporary folder for the lifetime of the object,
// so that a test or a benchmark never touches the user's hive; removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/process.h"
#include "platform/registry.h"

namespace testsupport {

class ScopedHive {
 public:
  ScopedHive() {
    std::random_device random;
    for (int attempt = 0; attempt < 16 && dir_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("fci-registry-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) dir_ = candidate.string();
    }
    if (dir_.empty()) throw std::runtime_error("no temporary folder for the hive");
    file_ = dir_ + "/hive.sqlite";
    if (!platform::SetEnvironment("FCI_REGISTRY", file_)) throw std::runtime_error("cannot name the hive");
    platform::registry::ResetHive();
  }
  ~ScopedHive() {
    platform::registry::ResetHive();
    platform::UnsetEnvironment("FCI_REGISTRY");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScopedHive(const ScopedHive&) = delete;
  ScopedHive& operator=(const ScopedHive&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& file() const { return file_; }

 private:
  std::string dir_;
  std::string file_;
};

}  // namespace testsupport
