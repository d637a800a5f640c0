/*
 * Estimates how much room text will need in print and packs blocks of HTML into page bodies by
 * those estimates. LinesFor strips a fragment with VisibleText and wraps its words by the widths
 * TextWidthMm gives. SheetFiller works from finished heights: a table is cut into parts, and each
 * part goes through the same Add as a plain block. Blocks land in the order of the calls, on the
 * last sheet or a new one after it, so an earlier sheet is not filled up later.
 */
#include "host/report/sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// Rounding to hundredths moves a height by at most 0.005 mm, far less than the kBlockSpareMm that
// Add puts on a block.
std::string Millimetres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The height is fixed in the style, so the box takes the room that was counted for it, whatever
// its content. The html goes in as it is and must already be escaped.
std::string Box(const std::string& html, double height_mm) {
  return "<div class=\"block\" style=\"height:" + Millimetres(height_mm) + "mm\">" + html + "</div>";
}

}  // namespace

namespace {

// Advance widths in thousandths of an em of the printable ASCII characters (space to tilde) in
// DejaVu Sans, book and bold, each rounded up, as the font files give them.
constexpr unsigned short kBook[95] = {
    318, 401, 460, 838, 637, 951, 780, 275, 391, 391, 500, 838, 318, 361,  318, 337, 637, 637, 637,
    637, 637, 637, 637, 637, 637, 637, 337, 337, 838, 838, 838, 531, 1000, 685, 687, 699, 771, 632,
    576, 775, 752, 295, 295, 656, 558, 863, 749, 788, 604, 788, 695, 635,  611, 732, 685, 989, 686,
    611, 686, 391, 337, 391, 838, 500, 500, 613, 635, 550, 635, 616, 353,  635, 634, 278, 278, 580,
    278, 975, 634, 612, 635, 635, 412, 521, 393, 634, 592, 818, 592, 592,  525, 637, 337, 637, 838,
};
constexpr unsigned short kBold[95] = {
    349, 457,  521, 838, 696, 1002, 873, 307, 458, 458, 523, 838, 380, 416,  380, 366, 696, 696,  696,
    696, 696,  696, 696, 696, 696,  696, 400, 400, 838, 838, 838, 581, 1000, 774, 763, 734, 831,  684,
    684, 821,  837, 373, 373, 775,  638, 996, 837, 851, 733, 851, 771, 721,  683, 813, 774, 1104, 771,
    725, 726,  458, 366, 458, 838,  500, 500, 675, 716, 593, 716, 679, 436,  716, 712, 343, 343,  666,
    343, 1042, 712, 688, 716, 716,  494, 596, 479, 712, 652, 924, 646, 652,  583, 712, 366, 712,  838,
};
// Another character (or another typeface standing in) is counted wider than most glyphs.
constexpr unsigned kOther = 1100;

}  // namespace

// Sums the advances and scales them by the size of the em. For "A" in book at 7.5 points: 0.685 of
// an em of 2.646 mm, times 1.02, is about 1.85 mm.
double TextWidthMm(std::string_view text, double points, Weight weight) {
  const unsigned short* advances = weight == Weight::kBold ? kBold : kBook;
  unsigned long thousandths = 0;
  for (const char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if ((c & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
    // The range test keeps the index within 0 to 94. Control characters and the first byte of a
    // longer UTF-8 sequence count as kOther.
    thousandths += c >= 32 && c < 127 ? advances[c - 32] : kOther;
  }
  const double em_mm = points * 25.4 / 72;
  // A fiftieth more for the browser's rounding of glyph positions.
  return static_cast<double>(thousandths) / 1000 * em_mm * 1.02;
}

// Turns "a<br>b &amp; c" into "a", a newline and "b @ c".
std::string VisibleText(const std::string& html) {
  std::string text;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      const std::size_t end = html.find('>', i);
      // A tag that is never closed drops the rest of the text.
      if (end == std::string::npos) break;
      const std::string tag = html.substr(i, end - i + 1);
      if (tag.rfind("<br", 0) == 0) text += '\n';
      i = end;
    } else if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      // An ampersand with no semicolon within ten characters is taken as a plain one, so it does
      // not swallow the text up to a distant semicolon.
      if (end == std::string::npos || end - i > 10) {
        text += '&';
        continue;
      }
      text += '@';  // an entity is one character; counted as a wide one
      i = end;
    } else {
      text += html[i];
    }
  }
  return text;
}

// Fills lines greedily, one paragraph at a time. `used` is the width taken on the current line,
// and 0 means that nothing stands on it yet.
int LinesFor(const std::string& html, double width_mm, Weight weight, double points) {
  const std::string text = VisibleText(html);
  const double space = TextWidthMm(" ", points, weight);
  int lines = 0;
  std::size_t begin = 0;
  // With <=, an empty text still counts as one line, and a <br> at the very end adds an empty one.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    const std::string_view paragraph(text.data() + begin, end - begin);
    ++lines;
    double used = 0;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      const std::size_t word_end = std::min(paragraph.find(' ', at), paragraph.size());
      const std::string_view word = paragraph.substr(at, word_end - at);
      const double width = TextWidthMm(word, points, weight);
      if (!word.empty()) {
        if (used > 0 && used + space + width > width_mm) {
          ++lines;
          used = 0;
        }
        if (width <= width_mm) {
          used += (used > 0 ? space : 0) + width;
        } else {
          // A word wider than the column is broken anywhere: as many whole characters as fit
          // on each line.
          if (used > 0) used += space;
          // Starts in what is left of the current line. The test of used > 0 lets a single
          // character wider than the column stand on a line of its own instead of adding empty
          // lines.
          for (std::size_t c = 0; c < word.size(); ++c) {
            std::size_t length = 1;
            while (c + length < word.size() && (static_cast<unsigned char>(word[c + length]) & 0xC0) == 0x80) ++length;
            const double glyph = TextWidthMm(word.substr(c, length), points, weight);
            if (used > 0 && used + glyph > width_mm) {
              ++lines;
              used = 0;
            }
            used += glyph;
            c += length - 1;
          }
        }
      }
      // Several spaces in a row give empty words, which are skipped above, so the run counts as
      // one space, as HTML shows it.
      at = word_end + 1;
    }
    begin = end + 1;
  }
  return std::max(1, lines);
}

// The first sheet is opened here, so Free and Add can rely on there being a last sheet. Sheets
// therefore returns one empty body when nothing was added.
SheetFiller::SheetFiller(std::function<double(std::size_t)> capacity) : capacity_(std::move(capacity)) { StartSheet(); }

void SheetFiller::StartSheet() {
  sheets_.emplace_back();
  used_ = 0;
}

// Goes below zero once a block taller than the sheet has been placed.
double SheetFiller::Free() const { return capacity_(sheets_.size() - 1) - used_; }

void SheetFiller::Add(const std::string& html, double estimate_mm) {
  // A little spare for the browser's rounding of millimetres to its own units.
  const double height_mm = estimate_mm + kBlockSpareMm;
  // With 248 mm of capacity and 240 used, a block of 7.8 mm counts as 8.2 and moves to a new
  // sheet. On an empty sheet it is placed even if too tall, since a new sheet may offer no more
  // room.
  if (height_mm > Free() && used_ > 0) StartSheet();
  sheets_.back() += Box(html, height_mm);
  used_ += height_mm;
}

void SheetFiller::Add(const SplitTable& table) {
  // Counted in every part, so the continued title must need no more height than title_mm.
  const double frame = table.title_mm + table.header_mm;
  // The height of rows [from, to).
  const auto rows_mm = [&table](std::size_t from, std::size_t to) {
    double height = 0;
    for (std::size_t i = from; i < to; ++i) height += table.rows[i].height_mm;
    return height;
  };
  std::size_t next = 0;
  bool first = true;
  // `first` lets a table without rows still print its title and header once.
  while (next < table.rows.size() || first) {
    const std::size_t together = std::min(table.rows.size(), next + kMinRowsTogether);
    // The spare is included because Add puts it on the part later; left out here, a part could
    // pass this test and then be moved by Add.
    if (frame + rows_mm(next, together) + kBlockSpareMm > Free() && used_ > 0) StartSheet();
    std::size_t end = next;
    double height = frame;
    // The first row is taken without a test, so each pass moves on even when a row is taller than
    // the sheet. With 30 mm free, a frame of 10 and rows of 6, three rows need 28.4 and fit; a
    // fourth would need 34.4 and starts the next part.
    while (end < table.rows.size() && (end == next || height + table.rows[end].height_mm + kBlockSpareMm <= Free())) {
      height += table.rows[end].height_mm;
      ++end;
    }
    std::string html = first ? table.title_html : table.continued_html;
    html += table.open_html;
    for (std::size_t i = next; i < end; ++i) html += table.rows[i].html;
    html += table.close_html;
    Add(html, height);
    next = end;
    first = false;
  }
}

std::vector<std::string> SheetFiller::Sheets() const { return sheets_; }

}  // namespace host
