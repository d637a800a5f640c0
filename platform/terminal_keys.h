// The keys of the terminal dialog backend: what curses reads, one code at a time, turned into
// the dialog manager's keys. A bracketed paste (text the terminal, once asked to, sends
// between two marking sequences) is gathered whole and becomes one paste request, so a guarded
// field refuses it as it refuses every paste instead of taking the text key by key.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include "platform/dialogs.h"

namespace platform {

class TerminalKeyDecoder {
 public:
  // The longest paste kept; the rest of a longer one is dropped.
  static constexpr std::size_t kMaxPaste = 4096;
  // A code curses never gives, for marks the terminal has no code for.
  static constexpr int kNoCode = INT_MIN;

  enum class Decoded {
    Nothing,  // a code that is no key, or one taken into a paste still arriving
    Key,      // *key is the key
    Paste,    // a bracketed paste ended: *key is a paste request and Pasted() its text
  };

  // `paste_begin` and `paste_end`: the codes curses gives for the two marking sequences
  // (kNoCode: no paste is told apart, its text comes as typed keys).
  TerminalKeyDecoder(int paste_begin, int paste_end) : paste_begin_(paste_begin), paste_end_(paste_end) {}

  Decoded Feed(int code, Key* key);
  const std::string& Pasted() const { return pasted_; }

 private:
  int paste_begin_, paste_end_;
  bool in_paste_ = false;
  std::string pasted_;
};

}  // namespace platform
