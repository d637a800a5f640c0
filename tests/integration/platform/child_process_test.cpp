// Starting, reading, stopping and waiting for real child processes (the system's shell).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result. The pointer may
// therefore be null, and callers must check it before use.
std::unique_ptr<platform::ChildProcess> Shell(const std::string& script) {
  std::string error;
  auto child = platform::ChildProcess::Start("/bin/sh", {"-c", script}, error);
  EXPECT_NE(child, nullptr) << error;
  return child;
}

// ReadLine returns false both at the end of output and on a timeout, here 10 seconds per line. The
// check of ended() tells the two apart, so a stalled child is not taken for a finished one.
std::vector<std::string> AllLines(platform::ChildProcess& child) {
  std::vector<std::string> lines;
  std::string line;
  while (child.ReadLine(line, 10000)) lines.push_back(line);
  EXPECT_TRUE(child.ended());
  return lines;
}

TEST(ChildProcess, HandsOutEveryLineAndTheExitCode) {
  // The cases cover a stripped carriage return, a kept empty line, a last line without a newline,
  // and death by a signal, reported as 128 plus its number: 128 + 9 = 137.
  struct Case {
    const char* script;
    std::vector<std::string> lines;
    int exit_code;
  } cases[] = {
      {"printf 'ready /tmp/x\\nsecond\\r\\n'; exit 0", {"ready /tmp/x", "second"}, 0},
      {"printf 'one\\n\\nlast without end'; exit 3", {"one", "", "last without end"}, 3},
      {"exit 1", {}, 1},
      {"kill -KILL $$", {}, 128 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = Shell(c.script);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(AllLines(*child), c.lines);
    EXPECT_EQ(child->Wait(), c.exit_code);
  }
}

TEST(ChildProcess, CutsLinesThatNeverEnd) {
  auto child = Shell("head -c 70000 /dev/zero | tr '\\0' a");
  ASSERT_NE(child, nullptr);
  const std::vector<std::string> lines = AllLines(*child);
  ASSERT_EQ(lines.size(), 2u);
  // A line is cut at 65536 bytes and the rest is handed out as the next one: 70000 - 65536 = 4464.
  // No byte is lost.
  EXPECT_EQ(lines[0], std::string(64 * 1024, 'a'));
  EXPECT_EQ(lines[1].size(), 70000u - 64 * 1024);
}

TEST(ChildProcess, ReadTimesOutWhileTheChildIsSilentAndStopEndsIt) {
  // exec replaces the shell with sleep, so the signal reaches the sleeping process itself and no
  // grandchild is left holding the pipe.
  auto child = Shell("echo started; exec sleep 30");
  ASSERT_NE(child, nullptr);
  std::string line;
  ASSERT_TRUE(child->ReadLine(line, 10000));
  EXPECT_EQ(line, "started");
  // A timeout also returns false but leaves the child running, as ended() shows.
  EXPECT_FALSE(child->ReadLine(line, 50));
  EXPECT_FALSE(child->ended());
  EXPECT_TRUE(child->Stop());
  // SIGTERM is enough here: 128 + 15 = 143.
  EXPECT_EQ(child->Wait(), 128 + 15);
  EXPECT_TRUE(child->Stop());  // once it has ended, again is harmless
}

TEST(ChildProcess, KillsAChildThatIgnoresTheRequestToEnd) {
  // An ignored signal stays ignored across exec, so sleep inherits the trap. Reading "ready" first
  // guarantees that the trap is set before Stop is called.
  auto child = Shell("trap '' TERM; echo ready; exec sleep 30");
  ASSERT_NE(child, nullptr);
  std::string line;
  ASSERT_TRUE(child->ReadLine(line, 10000));
  // False says the child did not end within the 200 ms and had to be killed, hence 137 below.
  EXPECT_FALSE(child->Stop(200));
  EXPECT_EQ(child->Wait(), 128 + 9);
}

TEST(ChildProcess, AProgramThatCannotRunIsRefusedWithTheReason) {
  std::string error;
  EXPECT_EQ(platform::ChildProcess::Start("/nonexistent/hvcsim", {"--link", "x"}, error), nullptr);
  EXPECT_NE(error.find("/nonexistent/hvcsim"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(ChildProcess, ChildrenSeeTheEnvironmentThisProcessSets) {
  ASSERT_TRUE(platform::SetEnvironment("FCI_PROCESS_TEST", "a b=c"));
  EXPECT_FALSE(platform::SetEnvironment("", "x"));
  // A name containing = would be ambiguous, since an environment entry splits at its first one. In
  // a value it is allowed, as "a b=c" shows.
  EXPECT_FALSE(platform::SetEnvironment("A=B", "x"));
  auto child = Shell("echo \"[$FCI_PROCESS_TEST]\"");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{"[a b=c]"});
  EXPECT_EQ(child->Wait(), 0);
}

}  // namespace
