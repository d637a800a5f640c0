// Text scanning on NUL-terminated 8-bit text, used to take apart reply lines, directory lines
// and result files. A cursor is a character pointer moved in place. `last` and `first` name the
// last and first character a scan may look at: a scan that finds nothing stops one past `last`
// (or one before `first`) without reading there. A null cursor or bound makes a scan do nothing.
#pragma once

#include <cstddef>

// Moves the cursor to the first `c` at or after it; one past `last` when there is none.
void ScanForward(char*& cursor, char c, const char* last);
void ScanForward(const char*& cursor, char c, const char* last);
// Moves the cursor to the first `c` at or before it; one before `first` when there is none.
void ScanBackward(char*& cursor, char c, const char* first);
void ScanBackward(const char*& cursor, char c, const char* first);
// Moves the cursor to the first carriage return or line feed; one past `last` when there is none.
void ScanToLineEnd(char*& cursor, const char* last);
void ScanToLineEnd(const char*& cursor, const char* last);
// Moves the cursor forward over spaces, at most to one past `last`.
void SkipSpacesForward(char*& cursor, const char* last);
void SkipSpacesForward(const char*& cursor, const char* last);
// Moves the cursor backward over spaces, at most to one before `first`.
void SkipSpacesBackward(char*& cursor, const char* first);
void SkipSpacesBackward(const char*& cursor, const char* first);

// Copies `first`..`last` (both included, stopping early at a NUL) into `buffer` as terminated
// text. The buffer is cleared first; false, with the buffer empty, unless the range holds at
// least one and fewer than `capacity` characters.
bool CopyRange(char* buffer, std::size_t capacity, const char* first, const char* last);

// Removes leading space, tab, line feed, vertical tab, form feed and carriage return in place.
void TrimLeadingSpace(char* text);

// Appends spaces until the text is width - 1 characters long; a longer text is left alone.
// The text's buffer holds at least `width` bytes.
void PadWithSpaces(char* text, int width);

// Makes the text a field of exactly width - 1 characters that shows at most its first
// calibrators::kShownInstructionLength (20) characters, the rest spaces. The text's buffer holds at least `width`
// bytes.
void PadField(char* text, int width);
