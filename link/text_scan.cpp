/*
 * Moves cursors through bounded text, copies inclusive ranges, and trims or pads text in place.
 * Each exported scan exists for writable and for read-only text, and both forms hand over to one
 * template, so a change there reaches both. The cursor, passed by reference, is itself the result:
 * comparing it with the bound tells a miss from a find.
 */
#include "link/text_scan.h"

#include <cstring>

#include "calibrators/procedure_texts.h"

namespace {

// Each scan tests the bound before it reads, so a cursor that runs out stops one past (or
// before) the range without touching the byte there.
template <typename Char>
void ForwardTo(Char*& cursor, char c, const char* last) {
  // A NUL does not end the scan unless it is the character sought, so `last` must lie inside the
  // buffer.
  if (cursor == nullptr || last == nullptr) return;
  while (cursor <= last && *cursor != c) ++cursor;
}

template <typename Char>
void BackwardTo(Char*& cursor, char c, const char* first) {
  if (cursor == nullptr || first == nullptr) return;
  while (cursor >= first && *cursor != c) --cursor;
}

template <typename Char>
void ForwardToLineEnd(Char*& cursor, const char* last) {
  if (cursor == nullptr || last == nullptr) return;
  while (cursor <= last && *cursor != '\r' && *cursor != '\n') ++cursor;
}

template <typename Char>
void ForwardOverSpaces(Char*& cursor, const char* last) {
  if (cursor == nullptr || last == nullptr) return;
  while (cursor <= last && *cursor == ' ') ++cursor;
}

template <typename Char>
void BackwardOverSpaces(Char*& cursor, const char* first) {
  if (cursor == nullptr || first == nullptr) return;
  while (cursor >= first && *cursor == ' ') --cursor;
}

// NUL is not in this set, which is what ends the loop in TrimLeadingSpace on blank text.
bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void ScanForward(char*& cursor, char c, const char* last) { ForwardTo(cursor, c, last); }
void ScanForward(const char*& cursor, char c, const char* last) { ForwardTo(cursor, c, last); }
void ScanBackward(char*& cursor, char c, const char* first) { BackwardTo(cursor, c, first); }
void ScanBackward(const char*& cursor, char c, const char* first) { BackwardTo(cursor, c, first); }
void ScanToLineEnd(char*& cursor, const char* last) { ForwardToLineEnd(cursor, last); }
void ScanToLineEnd(const char*& cursor, const char* last) { ForwardToLineEnd(cursor, last); }
void SkipSpacesForward(char*& cursor, const char* last) { ForwardOverSpaces(cursor, last); }
void SkipSpacesForward(const char*& cursor, const char* last) { ForwardOverSpaces(cursor, last); }
void SkipSpacesBackward(char*& cursor, const char* first) { BackwardOverSpaces(cursor, first); }
void SkipSpacesBackward(const char*& cursor, const char* first) { BackwardOverSpaces(cursor, first); }

bool CopyRange(char* buffer, std::size_t capacity, const char* first, const char* last) {
  if (buffer == nullptr || capacity == 0) return false;
  std::memset(buffer, 0, capacity);
  if (first == nullptr || last == nullptr || last < first) return false;
  // Both ends count: a `last` four past `first` means 5 characters, which need a capacity of at
  // least 6 for the terminator.
  const auto count = static_cast<std::size_t>(last - first) + 1;
  if (count >= capacity) return false;
  std::size_t i = 0;
  for (; i < count && first[i] != '\0'; ++i) buffer[i] = first[i];
  buffer[i] = '\0';
  return true;
}

void TrimLeadingSpace(char* text) {
  if (text == nullptr) return;
  std::size_t skip = 0;
  while (IsLeadingSpace(text[skip])) ++skip;
  // Source and destination overlap, hence memmove; the extra 1 carries the terminator along.
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void PadWithSpaces(char* text, int width) {
  if (text == nullptr || width < 1) return;
  // One byte of the width is the terminator's: with width 6, "AB" gets 3 spaces and the NUL goes
  // to index 5.
  const auto field = static_cast<std::size_t>(width - 1);
  std::size_t length = std::strlen(text);
  if (length >= field) return;
  std::memset(text + length, ' ', field - length);
  text[field] = '\0';
}

void PadField(char* text, int width) {
  if (text == nullptr || width < 1) return;
  PadWithSpaces(text, width);
  // Cuts a text that PadWithSpaces left alone because it was already too long.
  text[width - 1] = '\0';
  // The calibrator shows only the first characters of the field; the rest is blank.
  constexpr int kShown = static_cast<int>(calibrators::kShownInstructionLength);
  // With width 31 and 20 characters shown, indexes 20 to 29 turn blank and the NUL at 30 stays; up
  // to width 21 nothing changes.
  for (int i = kShown; i <= width - 2; ++i) text[i] = ' ';
}
