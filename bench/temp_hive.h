// A registry hive file of its own in a fresh temporary folder for the lifetime of the object,
// so that a benchmark never touches the user's hive; removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/process.h"
#include "platform/registry.h"

namespace benchdata {

class TempHive {
 public:
  TempHive() {
    std::random_device random;
    for (int attempt = 0; attempt < 16 && dir_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("fci-bench-hive-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) dir_ = candidate;
    }
    if (dir_.empty()) throw std::runtime_error("no temporary folder for the hive");
    const std::string file = (dir_ / "hive.sqlite").string();
    if (!platform::SetEnvironment("FCI_REGISTRY", file)) throw std::runtime_error("cannot name the hive");
    platform::registry::ResetHive();
  }
  ~TempHive() {
    platform::registry::ResetHive();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempHive(const TempHive&) = delete;
  TempHive& operator=(const TempHive&) = delete;

 private:
  std::filesystem::path dir_;
};

}  // namespace benchdata
