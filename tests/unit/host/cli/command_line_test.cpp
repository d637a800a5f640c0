// Which command a mistyped one was meant to be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/command_line.h"

namespace {

TEST(NearestCommand, NamesASlipAndNothingForAnotherWord) {
  const std::vector<std::string> names = {"upload", "download", "count", "clear", "validate", "doctor", "id"};
  struct Case {
    const char* typed;
    const char* nearest;
  };
  for (const Case& c : {Case{"uplod", "upload"}, Case{"downlaod", "download"}, Case{"cont", "count"},
                        Case{"docter", "doctor"}, Case{"frobnicate", ""}, Case{"xy", ""}}) {
    EXPECT_EQ(host::NearestCommand(c.typed, names), c.nearest) << c.typed;
  }
}

}  // namespace
