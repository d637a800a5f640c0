// Which command a mistyped one was meant to be, and which command a failure run with --json names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/json_failure.h"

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

// The values of the program's own options (--trace FILE, --records FILE) are not the command.
TEST(JsonCommand, IsTheFirstWordThatIsNoOptionNorItsValue) {
  struct Case {
    std::vector<const char*> argv;
    const char* command;
  } cases[] = {
      {{"fci", "history", "PT-101", "--json"}, "history"},
      {{"fci", "--records", "/tmp/r.sqlite", "standards", "--json"}, "standards"},
      {{"fci", "--trace", "t.log", "--records", "r.sqlite", "id", "--json"}, "id"},
      {{"fci", "--records", "r.sqlite", "history", "PT-101"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::JsonCommandOf(static_cast<int>(c.argv.size()), c.argv.data()), c.command) << c.argv[1];
  }
}

}  // namespace
