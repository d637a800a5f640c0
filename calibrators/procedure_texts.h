// What the texts of a tag may hold once they are written into the calibrator's procedure: the
// lengths of the device tag, the serial number and the instructions, the characters the
// calibrator does not take in a procedure name, and those no text of the procedure may hold.
// One table for the driver, which writes the procedure, and for fci, which checks a tags file
// before anything is stored.
#pragma once

#include <cstddef>

namespace calibrators {

// Counted in wide characters, before the texts are turned into the calibrator's 8-bit ones.
inline constexpr std::size_t kMaxTagLength = 20;
inline constexpr std::size_t kMaxSerialLength = 24;
// An instruction keeps its first 24 characters, and of those the calibrator shows the first 20:
// the message it is written into is 24 characters, the last four of them blanks.
inline constexpr std::size_t kKeptInstructionLength = 24;
inline constexpr std::size_t kShownInstructionLength = 20;

// Characters the calibrator does not take in a procedure name (the device tag).
inline constexpr char16_t kCharactersNotInTags[] = {
    u'*', u'^', u'{',      u'|',      u'~',      u'`',      u'\u00AC', u'#',      u':',      u'"', u'.',
    u'?', u'/', u'\u00DF', u'\u00DC', u'\u00FC', u'\u00C4', u'\u00E4', u'\u00D6', u'\u00F6', u'$',
};

constexpr bool IsCharacterNotInTags(char16_t c) {
  for (char16_t refused : kCharactersNotInTags) {
    if (c == refused) return true;
  }
  return false;
}

// A quotation mark would end the quoted procedure text early, and a control character (a CR
// above all) would end its line: what followed would reach the calibrator as commands of its
// own. No text of a tag that is written into the procedure, or could be, may hold either.
constexpr bool BreaksProcedureText(char16_t c) { return c == u'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The calibrator's character set is one byte a character, the codes up to U+00FF. A tag holding
// anything beyond would be cut there on its way in, and two tags that differ only past that point
// would name one procedure.
constexpr bool IsBeyondCharacterSet(char16_t c) { return c > 0xFF; }

}  // namespace calibrators
