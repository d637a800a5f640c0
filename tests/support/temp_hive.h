// Each test gets a hive file of its own in a fresh folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_hive.h"

class TempHive : public ::testing::Test {
 protected:
  void SetUp() override { hive_.emplace(); }
  void TearDown() override { hive_.reset(); }
  const std::string& dir() const { return hive_->dir(); }
  const std::string& file() const { return hive_->file(); }

 private:
  std::optional<testsupport::ScopedHive> hive_;
};
