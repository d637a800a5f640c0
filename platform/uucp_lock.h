// The lock file that the serial programs of this system agree on (the UUCP convention): a
// port is taken by creating LCK..<name> in the lock folder (/run/lock), holding the owner's
// process id as ten characters and a newline. flock and the exclusive tty flag keep out
// programs that lock as we do and every unprivileged open; the lock file is what terminal
// programs look at, and root ignores the tty flag. A lock whose process is gone is stale and
// is removed.
#pragma once

#include <memory>
#include <string>

namespace platform {

// The lock folder (for tests: one of their own); returns the previous one.
std::string SetSerialLockFolder(std::string folder);

// The lock file for a device path: the device's real path (symbolic links followed, so
// /dev/serial/by-id/... and /dev/ttyUSB0 share one) below /dev, with '/' as '_', after
// "LCK..": /dev/ttyUSB0 gives LCK..ttyUSB0, /dev/pts/4 gives LCK..pts_4.
std::string SerialLockPath(const std::string& device_path);

class SerialLock;

struct SerialLockResult {
  std::unique_ptr<SerialLock> lock;  // null when the port is held, or no lock could be made
  bool held_by_other = false;        // another live process holds the port
  long holder = 0;                   // that process
  std::string holder_name;           // its program name, when it can be read
  std::string lock_path;
};

// Takes the lock for `device_path`. A lock folder that is missing or not writable leaves the
// port unlocked (lock null, held_by_other false), as the other serial programs go on then.
SerialLockResult TakeSerialLock(const std::string& device_path);

// Releases the lock on destruction: the file goes if it still names this process.
class SerialLock {
 public:
  explicit SerialLock(std::string path) : path_(std::move(path)) {}
  ~SerialLock();
  SerialLock(const SerialLock&) = delete;
  SerialLock& operator=(const SerialLock&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace platform
