/*
 * Opens a file or folder read-only just to get a descriptor for fsync, then closes it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_sync.h"

namespace platform {

bool SyncFileToDisk(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  // Read before close, which may overwrite errno.
  if (rc != 0) error = std::strerror(errno);
  ::close(fd);
  return rc == 0;
}

void SyncFolderToDisk(const std::string& folder) {
  // An empty folder name means the current directory.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace platform
