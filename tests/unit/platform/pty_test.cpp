// The simulator's side of a pty: the exclusive flag a client set stays while that client holds
// the port, and goes once the client is gone without clearing it (killed).
#include "platform/pty.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/serial_device.h"
#include "platform/uucp_lock.h"

namespace {

bool Exclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  int exclusive = 0;
  const bool known = fd >= 0 && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
  if (fd >= 0) ::close(fd);
  return known && exclusive != 0;
}

TEST(Pty, ExclusiveFlagOfAKilledClientIsClearedAndALiveOnesKept) {
  std::string error;
  std::unique_ptr<platform::Pty> pty = platform::Pty::Create(error);
  ASSERT_NE(pty, nullptr) << error;
  // The lock file the killed client leaves goes into a folder of the test's own.
  char folder[] = "/tmp/fci-pty-locks-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t client = fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    // Opens the port as the driver does (lock and exclusive flag), says so, and holds it.
    platform::SetSerialLockFolder(folder);
    std::unique_ptr<platform::SerialDevice> port = platform::OpenSerialDevicePath(pty->slave_path());
    const char said = port ? 'y' : 'n';
    static_cast<void>(::write(ready[1], &said, 1));
    for (;;) ::pause();
  }
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(said, 'y') << "the client could not open the port";
  EXPECT_TRUE(Exclusive(pty->slave_path()));
  EXPECT_FALSE(pty->ClearAbandonedExclusive()) << "the flag of a client that holds the port";
  EXPECT_TRUE(Exclusive(pty->slave_path()));

  ::kill(client, SIGKILL);
  ::waitpid(client, nullptr, 0);
  EXPECT_TRUE(pty->ClearAbandonedExclusive());
  EXPECT_FALSE(Exclusive(pty->slave_path()));
  EXPECT_FALSE(pty->ClearAbandonedExclusive()) << "nothing left to clear";
  std::filesystem::remove_all(folder);
}

}  // namespace
