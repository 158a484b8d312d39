/*
 * Checks the utility screens cell by cell on a canvas in memory: which characters and attributes
 * they put there and, just as important, which cells they leave alone, because an unwritten cell
 * keeps what the terminal showed. A screen number goes through utility_screen and a display kind
 * through utility_colors; draw_utility_screen joins the two on a UtilityCanvas. Rows and columns
 * count from 1.
 */
#include "bkutil/utility_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "common/screen/screen_dump.h"

namespace qvm {
namespace {

// Draws on a new canvas, so was_written tells of this one drawing alone. The fixed date gives two
// screens the same date cell, which lets them be compared cell by cell.
UtilityCanvas drawn(int screen_number, DisplayKind display = DisplayKind::colour80) {
  UtilityCanvas canvas;
  draw_utility_screen(canvas, utility_screen(screen_number, "01-02-2003"), utility_colors(display));
  return canvas;
}

TEST(UtilityColors, AttributeBytesOfBothTables) {
  struct Case {
    DisplayKind display;
    std::array<int, 9> attributes;  // entries 21..29
  };
  // The first value belongs to entry 21, so entry 20 + k is checked against attributes[k - 1]: on
  // colour80 entry 27 is k = 7 and must be 9. The three other kinds share one set of values.
  const Case cases[] = {
      {DisplayKind::colour80, {14, 15, 79, 207, 143, 158, 9, 15, 3}},
      {DisplayKind::mono, {15, 7, 112, 240, 143, 9, 7, 15, 15}},
      {DisplayKind::colour40, {15, 7, 112, 240, 143, 9, 7, 15, 15}},
      {DisplayKind::none, {15, 7, 112, 240, 143, 9, 7, 15, 15}},
  };
  for (const auto& c : cases) {
    const ColorTable table = utility_colors(c.display);
    for (int k = 1; k <= 9; ++k) {
      EXPECT_EQ(table.entries[static_cast<std::size_t>(20 + k)], c.attributes[k - 1])
          << "entry " << 20 + k << " of display " << static_cast<int>(c.display);
    }
    EXPECT_EQ(table.entries[30], 48);
  }
}

TEST(UtilityColors, DisplayKindTexts) {
  EXPECT_EQ(display_kind_text(DisplayKind::colour80), "GRAPHICS/COLOR");
  EXPECT_EQ(display_kind_text(DisplayKind::colour40), "MONOCHROME");
  EXPECT_EQ(display_kind_text(DisplayKind::mono), "MONOCHROME");
  EXPECT_EQ(display_kind_text(DisplayKind::none), "");
}

TEST(UtilityScreens, ShownScreenAndFrameBottom) {
  struct Case {
    int number, shown, bottom;
  };
  // Numbers with no screen of their own, here 0, 23 and 255, fall back to screen 1 and so to its
  // bottom row 17.
  const Case cases[] = {{0, 1, 17},   {1, 1, 17},   {3, 3, 13},  {4, 4, 19},
                        {6, 6, 7},    {7, 7, 7},    {11, 11, 8}, {16, 16, 7},
                        {17, 17, 20}, {22, 22, 20}, {23, 1, 17}, {255, 1, 17}};
  for (const auto& c : cases) {
    const UtilityScreen screen = utility_screen(c.number, "01-02-2003");
    EXPECT_EQ(screen.shown_number, c.shown) << c.number;
    EXPECT_EQ(screen.frame_bottom_row, c.bottom) << c.number;
  }
}

TEST(UtilityScreens, BackupFinishedScreensDifferOnlyInTheirTitles) {
  const UtilityCanvas plain = drawn(2);
  const UtilityCanvas compressed = drawn(9);
  for (int row = 1; row <= screen_rows; ++row) {
    for (int col = 1; col <= screen_cols; ++col) {
      // The title cell ends at column 66; column 67 holds the bar of the date cell and is compared
      // again.
      const bool title_cell = row == 2 && col >= 5 && col < 67;
      if (title_cell) continue;
      EXPECT_EQ(plain.video.char_at(row, col), compressed.video.char_at(row, col))
          << row << "," << col;
      EXPECT_EQ(plain.video.attr_at(row, col), compressed.video.attr_at(row, col))
          << row << "," << col;
      EXPECT_EQ(plain.was_written(row, col), compressed.was_written(row, col)) << row << "," << col;
    }
  }
  // Without this the test would also pass if both numbers drew the very same screen.
  EXPECT_NE(screen_row(plain.video, 2), screen_row(compressed.video, 2));
}

// Inside the frame a banner writes the T in columns 5..38 and its digit in
// 50..59 (the one) or 46..65; every other column of rows 5..18 keeps what the
// terminal showed.
TEST(UtilityScreens, BannersLeaveTheColumnsBesideTheirCharactersUnwritten) {
  for (int banner = 17; banner <= 22; ++banner) {
    const UtilityCanvas canvas = drawn(banner);
    const int digit_first = banner == 17 ? 50 : 46;
    const int digit_last = banner == 17 ? 59 : 65;
    for (int row = 5; row <= 18; ++row) {
      for (int col = 2; col <= 79; ++col) {
        const bool in_letter = col >= 5 && col <= 38;
        const bool in_digit = col >= digit_first && col <= digit_last;
        EXPECT_EQ(canvas.was_written(row, col), in_letter || in_digit)
            << "banner " << banner << " row " << row << " column " << col;
      }
    }
  }
}

// Rows that no text line covers keep their contents between the side bars,
// and nothing below the frame is touched.
TEST(UtilityScreens, UncoveredRowsKeepTheirContents) {
  const UtilityCanvas canvas = drawn(3);
  for (int row : {4, 6, 9, 12}) {
    EXPECT_TRUE(canvas.was_written(row, 1)) << row;
    EXPECT_TRUE(canvas.was_written(row, 80)) << row;
    for (int col = 2; col <= 79; ++col) EXPECT_FALSE(canvas.was_written(row, col)) << row;
  }
  for (int screen = 1; screen <= 22; ++screen) {
    const UtilityCanvas other = drawn(screen);
    // The limit comes from the screen itself: for screen 3 it is 13, so row 14 and those below
    // must be unwritten.
    const int bottom = utility_screen(screen, "01-02-2003").frame_bottom_row;
    for (int row = bottom + 1; row <= screen_rows; ++row) {
      for (int col = 1; col <= screen_cols; ++col) {
        EXPECT_FALSE(other.was_written(row, col)) << screen << ": " << row << "," << col;
      }
    }
  }
}

TEST(UtilityScreens, TextUsesEntry21AndTheFrameEntry27) {
  // The two entries differ on both displays (14 and 9 on colour80, 15 and 7 on mono), so text and
  // frame drawn in each other's colour would fail on either.
  for (auto display : {DisplayKind::colour80, DisplayKind::mono}) {
    const ColorTable colors = utility_colors(display);
    const UtilityCanvas canvas = drawn(17, display);
    EXPECT_EQ(canvas.video.attr_at(1, 1), colors.entries[27]);    // corner
    EXPECT_EQ(canvas.video.attr_at(2, 67), colors.entries[27]);   // date cell bar
    EXPECT_EQ(canvas.video.attr_at(20, 40), colors.entries[27]);  // bottom rule
    EXPECT_EQ(canvas.video.attr_at(2, 69), colors.entries[21]);   // date
    EXPECT_EQ(canvas.video.attr_at(2, 5), colors.entries[21]);    // title
    EXPECT_EQ(canvas.video.attr_at(5, 17), colors.entries[21]);   // the T's bar
    EXPECT_EQ(canvas.video.attr_at(18, 56), colors.entries[21]);  // the digit's foot
  }
}

TEST(CanvasPrint, MarksTheCellsItWritesAcrossTheRowEnd) {
  UtilityCanvas canvas;
  // Six characters fill columns 75 to 80 and the other four go on in columns 1 to 4 of the next
  // row, which puts the 9 at row 4, column 4.
  canvas_print(canvas, "0123456789", 3, 75, 14);
  for (int col = 75; col <= 80; ++col) EXPECT_TRUE(canvas.was_written(3, col)) << col;
  for (int col = 1; col <= 4; ++col) EXPECT_TRUE(canvas.was_written(4, col)) << col;
  EXPECT_FALSE(canvas.was_written(4, 5));
  EXPECT_FALSE(canvas.was_written(3, 74));
  EXPECT_EQ(canvas.video.char_at(4, 4), '9');
  // Empty text marks nothing, not even the cell it is placed at.
  canvas_print(canvas, "", 10, 10, 14);
  EXPECT_FALSE(canvas.was_written(10, 10));
}

}  // namespace
}  // namespace qvm
