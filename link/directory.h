// The memory directory as the link holds it: an ordered list of owned entries, walked from the
// start. A position is the entry's own address, which stays valid until the list is emptied
// (by the next directory read or the link's destruction).
#pragma once

#include "link/directory_entry.h"

using DirectoryPosition = DirectoryEntry*;

// The kind of a file from the end of its name (letters compared exactly, upper case).
EntryKind ClassifyFileName(const char* name);
