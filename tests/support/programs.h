// Running fci and hvcsim as a user would, each test in a fresh hive of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The text as one shell word.
inline std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fci-com-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    StopSimulator();
    std::filesystem::remove_all(dir_);
  }

  // Runs fci with `arguments` (already shell words) against this test's hive and records, with COM1
  // mapped to `com1` when given. With `disk_full` no file of fci's may grow, as on a full
  // disk; its messages then come through the pipe with its output.
  ProgramRun Fci(const std::string& arguments, const std::string& com1 = "", bool disk_full = false) {
    const std::string err_file = dir_ + "/stderr";
    std::string command = "env FCI_REGISTRY=" + ShellWord(hive()) + " FCI_RECORDS=" + ShellWord(records());
    if (!com1.empty()) command += " FCI_COM1=" + ShellWord(com1);
    command += " " + ShellWord(FCI_PROGRAM) + " " + arguments;
    if (disk_full) {
      command = "trap '' XFSZ; ulimit -f 0; " + command + " 2>&1";
    } else {
      command += " 2>" + ShellWord(err_file);
    }
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = disk_full ? run.out : ReadAll(err_file);
    return run;
  }

  // Runs fci with `arguments` as Fci does, and sends it SIGINT `seconds` after it started, as a
  // user pressing Ctrl-C would. Its output and messages are in dir/out and dir/err.
  ProgramRun FciInterrupted(const std::string& arguments, const std::string& com1, int seconds) {
    const std::string command = "env FCI_REGISTRY=" + ShellWord(hive()) + " FCI_RECORDS=" + ShellWord(records()) +
                                " FCI_COM1=" + ShellWord(com1) + " " + ShellWord(FCI_PROGRAM) + " " + arguments + " >" +
                                ShellWord(dir_ + "/out") + " 2>" + ShellWord(dir_ + "/err") + " & pid=$!; sleep " +
                                std::to_string(seconds) + "; kill -INT $pid; wait $pid; echo $?";
    ProgramRun run;
    FILE* shell = popen(command.c_str(), "r");
    if (shell == nullptr) return run;
    char line[32] = {};
    if (std::fgets(line, sizeof line, shell) != nullptr) run.status = std::atoi(line);
    pclose(shell);
    run.out = ReadAll(dir_ + "/out");
    run.err = ReadAll(dir_ + "/err");
    return run;
  }

  std::string hive() const { return dir_ + "/hive.sqlite"; }
  // The calibration records of the test: never the user's.
  std::string records() const { return dir_ + "/records.sqlite"; }

  // Starts hvcsim with `options` on a pty linked at dir/sim and waits for its "ready" line.
  std::string StartSimulator(const std::string& options = "") {
    const std::string link = dir_ + "/sim";
    const std::string command =
        "echo $$; exec " + ShellWord(FCI_SIMULATOR) + " --link " + ShellWord(link) + " " + options;
    simulator_ = popen(command.c_str(), "r");
    if (simulator_ == nullptr) return {};
    char line[512];
    if (std::fgets(line, sizeof line, simulator_) == nullptr) return {};
    simulator_pid_ = std::atol(line);
    if (std::fgets(line, sizeof line, simulator_) == nullptr) return {};
    EXPECT_EQ(std::string(line), "ready " + link + "\n");
    return link;
  }

  void StopSimulator() {
    if (simulator_ == nullptr) return;
    if (simulator_pid_ > 0) std::system(("kill -TERM " + std::to_string(simulator_pid_)).c_str());
    pclose(simulator_);
    simulator_ = nullptr;
    simulator_pid_ = 0;
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  FILE* simulator_ = nullptr;
  long simulator_pid_ = 0;
};

// The driver module registered in the test's hive, and a folder for the simulator's memory.
// These tests are about what the driver does, not how long it waits, so the driver is paced
// by the replies; FCI_INTEGRATION_PACING=fixed runs them with the fixed waits instead, to show
// that both modes give the same results.
class RegisteredModuleTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
    const char* pacing = std::getenv("FCI_INTEGRATION_PACING");
    if (pacing == nullptr || std::string(pacing) != "fixed") {
      ASSERT_EQ(Fci("settings set ReplyDriven 1").status, 0);
    }
    memory_ = dir() + "/memory";
    std::filesystem::create_directories(memory_);
  }

  std::string memory_;  // hvcsim --memory
};
