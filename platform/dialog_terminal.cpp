// The terminal backend: curses draws every shown dialog from its template, one character cell
// being 3 dialog units wide and 8 high (an 8-point font's character is about 4 by 8, and a
// fixed-width text needs a little more room), and real keys are handed to DeliverKey.
// While it runs it also shows the wait cursor as a busy mark in the bottom line.
#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cursor.h"
#include "platform/dialog_internal.h"
#include "platform/terminal_keys.h"

namespace platform {
namespace {

constexpr int kUnitsPerColumn = 3;
constexpr int kUnitsPerRow = 8;

// Bracketed paste: asked for and given up by these, the terminal then sends pasted text
// between the two marks.
constexpr char kBracketedPasteOn[] = "\033[?2004h";
constexpr char kBracketedPasteOff[] = "\033[?2004l";
constexpr char kPasteBegins[] = "\033[200~";
constexpr char kPasteEnds[] = "\033[201~";

// The code curses gives for `sequence`: the terminal description's own, or else a code no
// key is bound to, now bound to it.
int KeyCodeFor(const char* sequence) {
  const int known = key_defined(sequence);
  if (known > 0) return known;
  for (int code = KEY_MAX + 1; code < KEY_MAX + 1024; ++code) {
    char* bound = keybound(code, 0);
    if (bound != nullptr) {
      free(bound);
      continue;
    }
    if (define_key(sequence, code) == OK) return code;
  }
  return TerminalKeyDecoder::kNoCode;
}

std::string WithoutMnemonic(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

class Terminal final : public DialogBackend, public CursorListener {
 public:
  bool Start() {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    set_term(screen_);
    raw();  // ctrl-V and the like reach the dialog instead of the terminal driver
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    decoder_ = TerminalKeyDecoder(KeyCodeFor(kPasteBegins), KeyCodeFor(kPasteEnds));
    std::fputs(kBracketedPasteOn, stdout);
    std::fflush(stdout);
    curs_set(0);
    SetDialogBackend(this);
    SetCursorListener(this);
    Repaint();
    return true;
  }

  void Stop() {
    SetCursorListener(nullptr);
    SetDialogBackend(nullptr);
    if (screen_ == nullptr) return;
    endwin();
    std::fputs(kBracketedPasteOff, stdout);
    std::fflush(stdout);
    delscreen(screen_);
    screen_ = nullptr;
  }

  ScreenMetrics Metrics() override { return {COLS, LINES, 1, kUnitsPerColumn, 1, kUnitsPerRow, {1, 1, 1, 1}}; }

  void Repaint() override {
    erase();
    int cursor_row = -1, cursor_col = -1;
    for (const auto& dialog : AllDialogs())
      if (dialog->visible) DrawDialog(*dialog, &cursor_row, &cursor_col);
    if (!status_.empty()) mvaddnstr(LINES - 1, 0, status_.c_str(), COLS);
    if (cursor_row >= 0) {
      move(cursor_row, cursor_col);
      curs_set(1);
    } else {
      curs_set(0);
    }
    refresh();
  }

  void TextChanged(WindowHandle control) override {
    if (control->dialog != nullptr && control->dialog->visible) Repaint();
  }

  Input NextKey(WindowHandle dialog, Key* key) override {
    // A dialog placed at its owner's origin would sit in a corner: keep it centred on the
    // screen, also after the terminal was resized.
    const Rect r = dialog->rect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = std::max(0, (COLS - w) / 2), y = std::max(0, (LINES - h) / 2);
    if (x != r.left || y != r.top) MoveWindow(dialog, x, y, w, h, true);
    const int ch = getch();
    if (!status_.empty()) {
      status_.clear();
      Repaint();
    }
    switch (decoder_.Feed(ch, key)) {
      case TerminalKeyDecoder::Decoded::Nothing: return Input::Handled;
      case TerminalKeyDecoder::Decoded::Paste: SetClipboardText(decoder_.Pasted()); return Input::Key;
      case TerminalKeyDecoder::Decoded::Key: return Input::Key;
    }
    return Input::Handled;
  }

  int MessageBox(WindowHandle, const char* text, const char* caption, unsigned) override {
    std::vector<std::string> lines{""};
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '\n')
        lines.emplace_back();
      else
        lines.back() += *c;
    }
    std::size_t widest = std::string(caption).size();
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    const int width = static_cast<int>(widest) + 6;
    const int height = static_cast<int>(lines.size()) + 4;
    const int top = std::max(0, (LINES - height) / 2), left = std::max(0, (COLS - width) / 2);
    for (;;) {
      Repaint();
      DrawFrame(top, left, height, width, caption);
      for (std::size_t i = 0; i < lines.size(); ++i)
        mvaddnstr(top + 1 + static_cast<int>(i), left + 3, lines[i].c_str(), width - 4);
      attron(A_REVERSE);
      mvaddstr(top + height - 2, left + (width - 6) / 2, "[ OK ]");
      attroff(A_REVERSE);
      curs_set(0);
      refresh();
      const int ch = getch();
      if (ch == '\r' || ch == '\n' || ch == KEY_ENTER || ch == ' ' || ch == 27) break;
    }
    Repaint();
    return kBoxAnswerOk;
  }

  void Help(WindowHandle, const char* path, unsigned command, std::uintptr_t data) override {
    status_ = "Help: " + std::string(path) +
              (command == kHelpContext ? ", topic " + std::to_string(data) : std::string(", contents")) +
              " (no help viewer here)";
    Repaint();
  }

  void CursorChanged(CursorHandle cursor) override {
    if (screen_ == nullptr) return;
    const bool busy = CursorKind(cursor) == StandardCursor::Wait;
    if (busy == busy_) return;
    busy_ = busy;
    mvaddnstr(LINES - 1, COLS > 10 ? COLS - 10 : 0, busy ? " busy... " : "         ", 9);
    refresh();
  }

 private:
  // Plain characters, so the frame reads the same on every terminal and in a captured screen.
  static void DrawFrame(int top, int left, int height, int width, const std::string& caption) {
    for (int row = top; row < top + height; ++row) mvhline(row, left, ' ', width);
    mvhline(top, left + 1, '-', width - 2);
    mvhline(top + height - 1, left + 1, '-', width - 2);
    mvvline(top + 1, left, '|', height - 2);
    mvvline(top + 1, left + width - 1, '|', height - 2);
    for (const int row : {top, top + height - 1})
      for (const int col : {left, left + width - 1}) mvaddch(row, col, '+');
    if (!caption.empty() && static_cast<int>(caption.size()) + 4 <= width)
      mvaddstr(top, left + (width - static_cast<int>(caption.size()) - 2) / 2, (" " + caption + " ").c_str());
  }

  void DrawDialog(const Window& dialog, int* cursor_row, int* cursor_col) {
    const Rect r = dialog.rect;
    DrawFrame(r.top, r.left, r.bottom - r.top, r.right - r.left, dialog.text);
    const Rect client = ClientRectOnScreen(const_cast<Window*>(&dialog));
    const bool active = ActiveWindow() == &dialog;
    for (const auto& control : dialog.controls) {
      const DialogControlTemplate& t = *control->control_template;
      const int row = client.top + (t.y + t.cy / 2) / kUnitsPerRow;
      // Both edges from the template, so that labels sharing a right edge line up.
      const int col = client.left + t.x / kUnitsPerColumn;
      const int width = std::max(1, client.left + (t.x + t.cx) / kUnitsPerColumn - col);
      const bool focused = active && dialog.focus == control.get();
      if (row < client.top || row >= client.bottom) continue;
      if (control->class_name == kEditClass) {
        DrawEdit(*control, row, col, width, focused, cursor_row, cursor_col);
      } else if (control->class_name == kButtonClass) {
        const bool def = (control->style & 0x0F) == style::DefPushButton;
        std::string label = (def ? "[ " : "< ") + WithoutMnemonic(control->text) + (def ? " ]" : " >");
        const int at = col + std::max(0, (width - static_cast<int>(label.size())) / 2);
        if (focused) attron(A_REVERSE);
        mvaddnstr(row, at, label.c_str(), client.right - at);
        if (focused) attroff(A_REVERSE);
      } else {
        std::string text = WithoutMnemonic(control->text);
        if (control->class_name != kStaticClass && control->cur_sel >= 0 &&
            control->cur_sel < static_cast<int>(control->items.size()))
          text = control->items[static_cast<std::size_t>(control->cur_sel)].first;
        text = text.substr(0, text.find('\n'));
        const int length = static_cast<int>(text.size());
        const unsigned align = control->style & 0x03;
        int at = col;
        if (align == style::StaticRight) at = col + width - length;
        if (align == style::StaticCenter) at = col + (width - length) / 2;
        // A label wider than its box grows away from its aligned edge, but stays in the dialog.
        at = std::clamp(at, client.left, std::max(client.left, client.right - length));
        mvaddnstr(row, at, text.c_str(), client.right - at);
      }
    }
  }

  static void DrawEdit(const Window& edit, int row, int col, int width, bool focused, int* cursor_row,
                       int* cursor_col) {
    const int inner = std::max(1, width - 2);
    const int caret = static_cast<int>(edit.sel_end);
    const int scroll = std::max(0, caret - inner + 1);
    mvaddch(row, col, '[');
    for (int i = 0; i < inner; ++i) {
      const int at = scroll + i;
      const char c = at < static_cast<int>(edit.text.size()) ? edit.text[static_cast<std::size_t>(at)] : '_';
      const bool selected = focused && at >= static_cast<int>(std::min(edit.sel_start, edit.sel_end)) &&
                            at < static_cast<int>(std::max(edit.sel_start, edit.sel_end));
      if (selected) attron(A_REVERSE);
      mvaddch(row, col + 1 + i, static_cast<unsigned char>(c));
      if (selected) attroff(A_REVERSE);
    }
    mvaddch(row, col + 1 + inner, ']');
    if (focused) {
      *cursor_row = row;
      *cursor_col = col + 1 + caret - scroll;
    }
  }

  SCREEN* screen_ = nullptr;
  TerminalKeyDecoder decoder_{TerminalKeyDecoder::kNoCode, TerminalKeyDecoder::kNoCode};
  std::string status_;
  bool busy_ = false;
};

Terminal& TheTerminal() {
  static auto* terminal = new Terminal;
  return *terminal;
}

}  // namespace

bool StartTerminalDialogs() { return TheTerminal().Start(); }
void StopTerminalDialogs() { TheTerminal().Stop(); }

}  // namespace platform
