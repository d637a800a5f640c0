// The lock file of a serial port, taken and honoured as the serial programs of this system do,
// over a real pty and a lock folder of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/serial_device.h"
#include "platform/uucp_lock.h"
#include "pty_pair.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class SerialLockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    char pattern[] = "/tmp/fci-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = platform::SetSerialLockFolder(folder_);
    lock_path_ = platform::SerialLockPath(pty_.slave_path());
  }
  void TearDown() override {
    platform::SetSerialLockFolder(previous_);
    fs::remove_all(folder_);
  }

  serial_test::PtyPair pty_;
  std::string folder_;
  std::string previous_;
  std::string lock_path_;
};

TEST_F(SerialLockFile, NamedAfterTheRealDeviceAndHeldWhileOpen) {
  // /dev/pts/N gives LCK..pts_N; a link to the device gives the same lock.
  const std::string number = pty_.slave_path().substr(pty_.slave_path().rfind('/') + 1);
  EXPECT_EQ(lock_path_, folder_ + "/LCK..pts_" + number);
  const std::string link = folder_ + "/calibrator";
  fs::create_symlink(pty_.slave_path(), link);
  EXPECT_EQ(platform::SerialLockPath(link), lock_path_);

  std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevicePath(link);
  ASSERT_NE(device, nullptr) << platform::DescribeOpenFailure(platform::LastOpenFailure());
  char expected[16];
  std::snprintf(expected, sizeof expected, "%10ld\n", static_cast<long>(getpid()));
  EXPECT_EQ(Contents(lock_path_), expected);
  device.reset();
  EXPECT_FALSE(fs::exists(lock_path_));
}

TEST_F(SerialLockFile, LiveHolderKeepsThePortAndStaleLocksAreRemoved) {
  struct Case {
    const char* lock;  // what the lock file holds before the open
    bool opens;
  } cases[] = {
      {"         1\n", false},  // a live process (the first of the system)
      {"  99999999\n", true},   // above any process id: that process is gone
      {"1 and more", true},     // names no process: a broken lock
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    std::ofstream(lock_path_, std::ios::binary) << c.lock;
    std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevicePath(pty_.slave_path());
    EXPECT_EQ(device != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(std::stol(Contents(lock_path_)), static_cast<long>(getpid()));
    } else {
      const platform::OpenFailure& failure = platform::LastOpenFailure();
      EXPECT_EQ(failure.error, platform::OpenError::Busy);
      const std::string message = platform::DescribeOpenFailure(failure);
      EXPECT_NE(message.find("held by process 1"), std::string::npos) << message;
      EXPECT_NE(message.find(lock_path_), std::string::npos) << message;
      EXPECT_EQ(Contents(lock_path_), c.lock);  // another's lock is left alone
    }
    device.reset();
    fs::remove(lock_path_);
  }
}

TEST_F(SerialLockFile, WithoutALockFolderThePortStillOpens) {
  platform::SetSerialLockFolder(folder_ + "/missing");
  std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevicePath(pty_.slave_path());
  EXPECT_NE(device, nullptr);
}

}  // namespace
