// FlushFileBuffers needs a handle with write access. A folder needs no flush of its own here:
// the file system journals the rename.
#include <windows.h>

#include "platform/file_sync.h"
#include "platform/windows/system_message.h"

namespace platform {

bool SyncFileToDisk(const std::string& path, std::string& error) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "the system could not open it: " + win::SystemMessage(GetLastError());
    return false;
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  if (!flushed) error = "the system could not flush it: " + win::SystemMessage(GetLastError());
  CloseHandle(file);
  return flushed;
}

void SyncFolderToDisk(const std::string&) {}

}  // namespace platform
