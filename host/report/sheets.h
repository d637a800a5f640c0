// Printed pages that the report lays out itself: every sheet is a box of the size of an A4
// page inside its margins, filled with blocks whose heights are fixed in advance, so the report
// knows which block lands on which page, how many pages a certificate has, and what every
// page's heading says (the certificate, the tag, page x of y) without asking the browser.
// A block never overflows its height unless its estimate was wrong; the estimates below are
// generous for that reason. The e2e report test measures them in Chromium.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The page box (A4 less 12 mm margins, a millimetre spare so rounding never spills a page) and
// the bands every sheet carries, in millimetres.
inline constexpr double kSheetWidthMm = 186;
inline constexpr double kSheetHeightMm = 272;
inline constexpr double kHeadingMm = 15;
inline constexpr double kFooterMm = 9;
inline constexpr double kBodyMm = kSheetHeightMm - kHeadingMm - kFooterMm;

// The type's metrics that the estimates use: the size and line height of body text.
inline constexpr double kBodyPt = 7.5;
inline constexpr double kLineMm = 3.8;

enum class Weight { kNormal, kBold };

// The width of text in the report's typeface (DejaVu Sans) at `points`, from the advance of
// each kind of character rounded up, and a little more for the browser's rounding.
double TextWidthMm(std::string_view text, double points = kBodyPt, Weight weight = Weight::kNormal);

// How many lines an HTML fragment takes in a column `width_mm` wide (at least one): its
// visible text wrapped at spaces, a word longer than a line broken anywhere, and <br> a new
// line. Wraps no better than a browser does, so the count is never too small.
int LinesFor(const std::string& html, double width_mm, Weight weight = Weight::kNormal, double points = kBodyPt);

// The text a reader sees in an HTML fragment: tags left out, <br> as a newline, an entity as
// one character.
std::string VisibleText(const std::string& html);

// A table that may run over several sheets: each part carries the title (with `continued`
// after the first) and the header row again.
struct SplitTable {
  std::string title_html;      // the title as it opens the first part
  std::string continued_html;  // the title of every further part
  double title_mm = 0;
  std::string open_html;  // <table ...> and the header row
  double header_mm = 0;
  struct Row {
    std::string html;  // a <tr>
    double height_mm;
  };
  std::vector<Row> rows;
  std::string close_html = "</table>";
};

// Fills sheets in order. A block that does not fit on the sheet begun goes to a new one; a table
// part starts on a new sheet unless its title, header and `kMinRowsTogether` rows (or all
// that remain) fit; every part holds at least one row.
class SheetFiller {
 public:
  // The height the body of sheet `index` (from 0) has for blocks.
  explicit SheetFiller(std::function<double(std::size_t)> capacity);

  void Add(const std::string& html, double height_mm);
  void Add(const SplitTable& table);

  // The body of each sheet: its blocks, each in a box of its height.
  std::vector<std::string> Sheets() const;

  static constexpr std::size_t kMinRowsTogether = 3;
  static constexpr double kBlockSpareMm = 0.4;

 private:
  void StartSheet();
  double Free() const;

  std::function<double(std::size_t)> capacity_;
  std::vector<std::string> sheets_;
  double used_ = 0;
};

}  // namespace host
