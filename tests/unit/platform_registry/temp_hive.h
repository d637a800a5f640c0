// Each test gets a hive file of its own in a fresh folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"

class TempHive : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fci-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/hive.sqlite";
    setenv("FCI_REGISTRY", file_.c_str(), 1);
    platform::registry::ResetHive();
  }
  void TearDown() override {
    platform::registry::ResetHive();
    unsetenv("FCI_REGISTRY");
    std::filesystem::remove_all(dir_);
  }
  const std::string& dir() const { return dir_; }
  const std::string& file() const { return file_; }

 private:
  std::string dir_;
  std::string file_;
};
