// A pseudo-terminal pair for the serial tests: the device under test opens the slave by its
// path, the test plays the instrument on the master. Real time; reads wait at most a bound.
#pragma once

#include <cstdint>
#include <string>

namespace serial_test {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }
  // Sends bytes to the device's input.
  void Send(const std::string& bytes);
  // What the device wrote, collected until `count` bytes came or `wait_ms` passed.
  std::string Receive(std::size_t count, int wait_ms = 2000);
  // The instrument goes away: the line hangs up.
  void CloseMaster();
  // Whether the line holds the device's output while CTS is low (CRTSCTS), as the line
  // itself reports it.
  bool HoldsOutputForCts() const;

 private:
  int master_ = -1;
  std::string slave_path_;
};

// The name of the group that owns a file, for messages that must name it.
std::string GroupOwning(const std::string& path);

// A scratch file name in the test's temporary folder; removed again by the destructor.
class TempFile {
 public:
  explicit TempFile(const std::string& stem);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string Contents() const;

 private:
  std::string path_;
};

// Sets (or with nullptr, removes) an environment variable for one scope; restores the
// previous value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace serial_test
