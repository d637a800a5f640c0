#include "platform/uucp_lock.h"

#include "platform/serial_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

std::mutex g_folder_mutex;
std::string g_folder = "/run/lock";

std::string Folder() {
  std::lock_guard lock(g_folder_mutex);
  return g_folder;
}

// The process id a lock file names: ten characters of ASCII decimal (spaces allowed around),
// or 0 when the file holds anything else.
long ReadHolder(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char text[32] = {};
  file.read(text, sizeof text - 1);
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || pid <= 0) return 0;
  for (; *end != '\0'; ++end) {
    if (*end != '\n' && *end != ' ' && *end != '\r') return 0;
  }
  return pid;
}

bool IsAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::string ProgramName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Creates the lock file whole or not at all: a private file with our id is linked to the
// lock's name, which fails when that name exists.
enum class Made { Taken, Exists, Unlockable };
Made MakeLock(const std::string& path) {
  const std::string mine = path + "." + std::to_string(::getpid());
  const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Made::Unlockable;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
  const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  Made made = Made::Unlockable;
  if (written) {
    if (::link(mine.c_str(), path.c_str()) == 0) {
      made = Made::Taken;
    } else if (errno == EEXIST) {
      made = Made::Exists;
    }
  }
  ::unlink(mine.c_str());
  return made;
}

}  // namespace

std::string SetSerialLockFolder(std::string folder) {
  std::lock_guard lock(g_folder_mutex);
  return std::exchange(g_folder, std::move(folder));
}

std::string SerialLockPath(const std::string& device_path) {
  std::error_code error;
  std::string real = std::filesystem::canonical(device_path, error).string();
  if (error) real = device_path;
  std::string name = real.rfind("/dev/", 0) == 0 ? real.substr(5) : real;
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return Folder() + "/LCK.." + name;
}

SerialLockResult TakeSerialLock(const std::string& device_path) {
  SerialLockResult result;
  result.lock_path = SerialLockPath(device_path);
  // Twice at most: once more after a stale lock was removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (MakeLock(result.lock_path)) {
      case Made::Taken: result.lock = std::make_unique<SerialLock>(result.lock_path); return result;
      case Made::Unlockable: return result;
      case Made::Exists: break;
    }
    const long holder = ReadHolder(result.lock_path);
    if (holder != 0 && IsAlive(holder)) {
      result.held_by_other = true;
      result.holder = holder;
      result.holder_name = ProgramName(holder);
      return result;
    }
    ::unlink(result.lock_path.c_str());  // stale: its process is gone, or it names none
  }
  return result;
}

SerialLock::~SerialLock() {
  if (ReadHolder(path_) == static_cast<long>(::getpid())) ::unlink(path_.c_str());
}

}  // namespace platform

namespace platform::internal {
namespace {

// Closes the device before the lock goes, so no other program gets the port while we still
// hold it open.
class LockedDevice final : public ForwardingDevice {
 public:
  LockedDevice(std::unique_ptr<SerialDevice> inner, std::unique_ptr<SerialLock> lock)
      : ForwardingDevice(std::move(inner)), lock_(std::move(lock)) {}
  ~LockedDevice() override { inner_.reset(); }

 private:
  std::unique_ptr<SerialLock> lock_;
};

}  // namespace

std::unique_ptr<SerialDevice> WithSerialLock(std::unique_ptr<SerialDevice> device, std::unique_ptr<SerialLock> lock) {
  if (!device || !lock) return device;
  return std::make_unique<LockedDevice>(std::move(device), std::move(lock));
}

}  // namespace platform::internal
