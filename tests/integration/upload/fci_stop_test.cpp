// A stop signal to fci upload on a line that never falls silent: fci ends within moments, the
// instrument is back in local mode and the port is free, whichever of the signals a user or
// the system sends, in both pacings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/serial_device.h"
#include "platform/uucp_lock.h"
#include "tests/support/programs.h"

namespace {

using Clock = std::chrono::steady_clock;

class FciStop : public RegisteredModuleTest {
 protected:
  // Starts fci with `arguments` against the test's hive and COM1, in the background.
  pid_t StartFci(const std::string& arguments, const std::string& com1) {
    const std::string command = "exec env FCI_REGISTRY=" + ShellWord(hive()) + " FCI_RECORDS=" + ShellWord(records()) +
                                " FCI_COM1=" + ShellWord(com1) + " " + ShellWord(FCI_PROGRAM) + " " + arguments + " >" +
                                ShellWord(dir() + "/out") + " 2>" + ShellWord(dir() + "/err");
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  // The exit code of `pid` once it ended within `limit`; -1 (and the program killed) if not.
  static int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What the instrument answers a listing request now, read for half a second.
  static std::string AskForTheListing(const std::string& port) {
    std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevicePath(port);
    if (!device)
      return "(the port cannot be opened: " + platform::DescribeOpenFailure(platform::LastOpenFailure()) + ")";
    platform::Timeouts timeouts;
    timeouts.read_total_constant = 500;
    timeouts.read_total_multiplier = 0;
    device->SetTimeouts(timeouts);
    std::uint32_t written = 0;
    device->Write("#ML?\r", 5, written);
    char answer[4096] = {};
    std::uint32_t received = 0;
    device->Read(answer, sizeof answer - 1, received);
    return std::string(answer, received);
  }
};

TEST_F(FciStop, SignalEndsAnUploadOnAChatteringLineAtOnceAndLeavesTheInstrumentLocal) {
  // A result file to ask for: in either pacing the transfer that follows never ends by itself.
  std::ofstream(memory_ + "/PT-101.1") << std::string(300, 'x') << "\r\n";
  struct Case {
    int signal_number;
    const char* name;
    bool reply_driven;
  } const cases[] = {
      {SIGINT, "SIGINT", false},
      {SIGTERM, "SIGTERM", true},
      {SIGHUP, "SIGHUP", false},
      {SIGQUIT, "SIGQUIT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.reply_driven ? ", paced by the replies" : ", fixed waits"));
    ASSERT_EQ(Fci(std::string("settings set ReplyDriven ") + (c.reply_driven ? "1" : "0")).status, 0);
    const std::string link = StartSimulator("--no-pacing --fault chatter=20 --memory " + ShellWord(memory_));
    ASSERT_FALSE(link.empty());
    const std::string lock = platform::SerialLockPath(link);
    const std::string trace = dir() + "/trace.txt";
    std::filesystem::remove(trace);

    const pid_t fci = StartFci("--trace " + ShellWord(trace) + " upload", link);
    ASSERT_GT(fci, 0);
    // Once the listing was asked for, the upload is soon caught in a transfer that never ends.
    for (int poll = 0; poll < 1000 && ReadAll(trace).find("#ML?") == std::string::npos; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(std::filesystem::exists(lock)) << lock;

    const auto sent = Clock::now();
    ASSERT_EQ(kill(fci, c.signal_number), 0);
    const int status = WaitFor(fci, std::chrono::seconds(10));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    const std::string err = ReadAll(dir() + "/err");
    EXPECT_EQ(status, 130) << err;
    // The call in progress ends within a second of the stop; the bound leaves room for closing the
    // session on a loaded machine while still telling it from a transfer left to run its course.
    EXPECT_LT(took.count(), 5000) << "fci ended " << took.count() << " ms after the signal";
    EXPECT_NE(err.find("fci: stopped; the session was closed"), std::string::npos) << err;
    // What was not read is said to be so because of the stop, not blamed on the cable.
    EXPECT_NE(err.find("the upload was stopped"), std::string::npos) << err;
    EXPECT_EQ(err.find("check the cable"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(lock)) << lock << " was left behind";
    // The instrument took the KM=L: in local mode it refuses the listing.
    const std::string answer = AskForTheListing(link);
    EXPECT_NE(answer.find("RE=10\r\n"), std::string::npos) << answer;
    StopSimulator();
    if (HasFailure()) return;
  }
}

}  // namespace
