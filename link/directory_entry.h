// One entry of the instrument's memory directory, as the link holds it.
#pragma once

#include <cstdint>

// The kind of a file, from the end of its name.
enum EntryKind : std::int32_t {
  EntryOther = 0,      // has a "." but none of the endings below; also an empty name
  EntryProcedure = 1,  // no "." at all
  EntryAsFound = 2,    // ends in ".1"
  EntryAsLeft = 3,     // ends in ".2"
  EntryIdFile = 4,     // ends in ".ID"
  EntrySnFile = 5,     // ends in ".SN"
};

struct DirectoryEntry {
  char name[25] = {};  // file name in the instrument's memory
  char second_column[15] = {};
  char third_column[10] = {};
  char fourth_column[15] = {};
  std::int32_t taken = 0;  // set once the upload has used the file
  std::int32_t kind = EntryOther;
};
