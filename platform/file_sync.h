// Making a finished file last: its bytes, and the name it was given, on the disk before a
// program says it wrote them, so that a crash or a power cut right after a replace leaves
// the old file or the new one, not an empty file under the new name.
#pragma once

#include <string>

namespace platform {

// Flushes the file's data to the disk; false, with the system's reason in `error`, when it
// cannot be opened or flushed.
bool SyncFileToDisk(const std::string& path, std::string& error);

// Flushes a folder's entries (a rename inside it); best effort, as some file systems refuse a
// folder flush and the rename itself has already happened.
void SyncFolderToDisk(const std::string& folder);

}  // namespace platform
