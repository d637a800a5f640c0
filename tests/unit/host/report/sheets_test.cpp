// Laying out printed pages: blocks go to the next page when they do not fit, a table is split
// between rows with its title and header on every part and never leaves its title with too few
// rows, and the lines a text takes are never counted fewer than a browser needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/report/sheets.h"

namespace {

constexpr double kSpare = host::SheetFiller::kBlockSpareMm;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A table of `rows` rows of 5 mm under a 10 mm title and a 5 mm header.
host::SplitTable Table(std::size_t rows) {
  host::SplitTable table;
  table.title_html = "<h2>T</h2>";
  table.continued_html = "<h2>T (continued)</h2>";
  table.title_mm = 10;
  table.open_html = "<table><tr><th>H</th></tr>";
  table.header_mm = 5;
  for (std::size_t i = 0; i < rows; ++i) table.rows.push_back({"<tr><td>r" + std::to_string(i) + "</td></tr>", 5});
  return table;
}

TEST(Sheets, BlocksAndTablePartsLandWhereTheyFit) {
  struct Case {
    const char* name;
    double before;                            // a block filling this much of the first page first (0: none)
    std::size_t rows;                         // of the table that follows
    std::vector<std::size_t> rows_per_sheet;  // the table's rows on each sheet, from the first
  } cases[] = {
      // 100 mm pages: title and header take 15, 17 rows of 5 mm fit beside them.
      {"table alone on a page", 0, 17, {17}},
      {"one row more goes on to the next page", 0, 18, {17, 1}},
      {"long table over three pages", 0, 40, {17, 17, 6}},
      {"after a block, the rows that still fit", 60, 10, {5, 5}},
      // With room for 2 rows only, the title would stand with too few: the table starts anew.
      {"too few rows beside the title", 75, 10, {0, 10}},
      {"a short table that fits whole stays", 75, 2, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::SheetFiller filler([](std::size_t) { return 100.0 + 2 * kSpare; });
    if (c.before > 0) filler.Add("<p>before</p>", c.before - kSpare);
    filler.Add(Table(c.rows));
    const std::vector<std::string> sheets = filler.Sheets();
    ASSERT_EQ(sheets.size(), c.rows_per_sheet.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      SCOPED_TRACE(i);
      const std::size_t rows = Count(sheets[i], "<tr><td>");
      EXPECT_EQ(rows, c.rows_per_sheet[i]);
      // Every part has the header; the first its title, the others the continued one.
      EXPECT_EQ(Count(sheets[i], "<th>H</th>"), rows > 0 ? 1u : 0u);
      const bool first_part = i == 0 || c.rows_per_sheet[i - 1] == 0;
      if (rows > 0) {
        EXPECT_EQ(Count(sheets[i], first_part ? "<h2>T</h2>" : "<h2>T (continued)</h2>"), 1u);
      }
    }
  }
  // A block too big for what is left of a page starts the next; one too big for any page still
  // gets a page of its own rather than being lost.
  host::SheetFiller filler([](std::size_t index) { return index == 0 ? 50.0 : 100.0; });
  filler.Add("<p>a</p>", 30);
  filler.Add("<p>b</p>", 30);
  filler.Add("<p>c</p>", 150);
  const std::vector<std::string> sheets = filler.Sheets();
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_NE(sheets[0].find("<p>a</p>"), std::string::npos);
  EXPECT_NE(sheets[1].find("<p>b</p>"), std::string::npos);
  EXPECT_NE(sheets[2].find("style=\"height:150.40mm\""), std::string::npos);
}

TEST(Sheets, LinesOfATextAreNeverFewerThanTheBrowserWraps) {
  // "Serial number" at 7.5 pt in DejaVu Sans is 18.67 mm wide, as its glyphs' advances give.
  const double width = host::TextWidthMm("Serial number");
  EXPECT_GT(width, 18.67);
  EXPECT_LT(width, 19.5);
  struct Case {
    const char* name;
    std::string html;
    double width_mm;
    int lines;
  } cases[] = {
      {"fits", "Serial number", 20, 1},
      {"one word to the next line", "Serial number", 18, 2},
      // 7 of 2.67 mm on each line of 20 mm, so 5 lines, though the 80 mm of them would go in 4.
      {"a word longer than the line is broken", std::string(30, 'W'), 20, 5},
      {"a break is a new line", "a<br>b<br><span>c</span>", 50, 3},
      {"tags take no room", "<span class=\"note\">not recorded</span>", 22, 1},
      {"an entity is one character", "&#177;0.5", 10, 1},
      {"empty", "", 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::LinesFor(c.html, c.width_mm), c.lines);
  }
  EXPECT_GT(host::TextWidthMm("Serial number", host::kBodyPt, host::Weight::kBold), width);
}

}  // namespace
