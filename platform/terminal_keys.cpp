#include "platform/terminal_keys.h"

#include <curses.h>

namespace platform {
namespace {

// A curses code as a key of the dialog manager; false for codes a dialog has no use for
// (resizes, function keys it does not know).
bool Translate(int code, Key* key) {
  switch (code) {
    case '\t': *key = {KeyCode::Tab}; return true;
    case KEY_BTAB: *key = {KeyCode::BackTab}; return true;
    case '\r':
    case '\n':
    case KEY_ENTER: *key = {KeyCode::Enter}; return true;
    case 27: *key = {KeyCode::Escape}; return true;
    case KEY_F(1): *key = {KeyCode::Help}; return true;
    case KEY_SIC: *key = {KeyCode::Paste}; return true;
    case KEY_BACKSPACE:
    case 127:
    case 8: *key = {KeyCode::Char, 8}; return true;
    case KEY_LEFT: *key = {KeyCode::Left}; return true;
    case KEY_RIGHT: *key = {KeyCode::Right}; return true;
    case KEY_HOME: *key = {KeyCode::Home}; return true;
    case KEY_END: *key = {KeyCode::End}; return true;
    case KEY_DC: *key = {KeyCode::Delete}; return true;
    default: break;
  }
  if (code >= 0 && code < 256) {  // every other byte, control characters included
    *key = {KeyCode::Char, static_cast<char>(code)};
    return true;
  }
  return false;
}

}  // namespace

TerminalKeyDecoder::Decoded TerminalKeyDecoder::Feed(int code, Key* key) {
  if (code == paste_begin_) {
    in_paste_ = true;  // a paste that began again starts afresh
    pasted_.clear();
    return Decoded::Nothing;
  }
  if (in_paste_) {
    if (code == paste_end_) {
      in_paste_ = false;
      *key = {KeyCode::Paste};
      return Decoded::Paste;
    }
    // The pasted bytes as they came; codes curses made of sequences inside the paste are no
    // text.
    if (code >= 0 && code < 256 && pasted_.size() < kMaxPaste) pasted_ += static_cast<char>(code);
    return Decoded::Nothing;
  }
  if (code == paste_end_) return Decoded::Nothing;  // the end of a paste that never began
  return Translate(code, key) ? Decoded::Key : Decoded::Nothing;
}

}  // namespace platform
