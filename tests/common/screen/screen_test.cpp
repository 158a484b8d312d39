/*
 * Tests drawing at three levels. print_at, clear_window and attribute_of work on video memory and
 * colours directly; Screen adds a cursor, a current colour, wrapping, scrolling and range checks;
 * the frame, box and warning functions draw through a Session, taking their colours from the
 * shared state's table. Results are read back from video memory as text and as attributes, since a
 * cell can be right in one and wrong in the other. Rows and columns count from 1, pages from 0.
 */
#include "common/screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

// Columns count from 1 and string positions from 0, hence col - 1. substr stops at the row's end,
// so a length reaching past column 80 gives a shorter string.
std::string row_text(const VideoMemory& video, int row, int col, int length, int page = 0) {
  return screen_row(video, row, page)
      .substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(length));
}

// Every cell of row `row`, columns col..col+length-1, has attribute `attr`.
::testing::AssertionResult attrs_are(const VideoMemory& video, int row, int col, int length,
                                     int attr) {
  // Stops at the first wrong cell and reports its column, which a plain true or false would not
  // show.
  for (int c = col; c < col + length; ++c) {
    if (video.attr_at(row, c) != attr)
      return ::testing::AssertionFailure() << "row " << row << " col " << c << " has attribute "
                                           << int(video.attr_at(row, c)) << ", expected " << attr;
  }
  return ::testing::AssertionSuccess();
}

// A session with its own state and console. The state and the console are declared first because
// the session is built from them.
struct Rig {
  // The comma expression fills in the shared state before handing it to the Session constructor,
  // so the session starts from a complete colour table.
  explicit Rig(ProgramTraits kind = test_traits::frprint(), DisplayKind display = DisplayKind::colour80)
      : session((init_shared_state(state, display), state), kind, console) {}
  SharedState state;
  HeadlessConsole console;
  Session session;
};

TEST(PrintAt, WritesNothingOutsidePagesOrForEmptyText) {
  struct Case {
    int page;
    std::string text;
  };
  // Pages run from 0 to 3, so 4 and -1 lie just outside; the empty text is tried on the first and
  // the last valid page.
  const Case cases[] = {{4, "ABC"}, {-1, "ABC"}, {0, ""}, {3, ""}};
  for (const auto& c : cases) {
    VideoMemory video;
    // The copy is taken before the call, so the dumps below show a stray write on any of the
    // pages.
    const VideoMemory before = video;
    print_at(video, c.page, c.text, 1, 1, 0x1F);
    for (int page = 0; page < video_pages; ++page)
      EXPECT_EQ(screen_text_dump(video, page), screen_text_dump(before, page))
          << "page " << c.page << " text '" << c.text << "'";
    EXPECT_EQ(screen_attribute_dump(video), screen_attribute_dump(before));
  }
}

// Columns 75 to 80 take the six letters A to F and the other four go to row 6. Of 0x1F4 only 0xF4
// reaches the cells. The neighbours at column 74 and at row 6, column 5 keep the initial attribute
// 7, so nothing is written beyond the text.
TEST(PrintAt, ContinuesOnTheNextRowAndUsesTheLowAttributeByte) {
  VideoMemory video;
  print_at(video, 0, "ABCDEFGHIJ", 5, 75, 0x1F4);
  EXPECT_EQ(row_text(video, 5, 75, 6), "ABCDEF");
  EXPECT_EQ(row_text(video, 6, 1, 5), "GHIJ ");
  EXPECT_TRUE(attrs_are(video, 5, 75, 6, 0xF4));
  EXPECT_TRUE(attrs_are(video, 6, 1, 4, 0xF4));
  EXPECT_EQ(video.attr_at(6, 5), 7);
  EXPECT_EQ(video.attr_at(5, 74), 7);
}

TEST(PrintAt, AddressesTheOtherPagesWithoutTouchingPageZero) {
  VideoMemory video;
  print_at(video, 2, "XY", 1, 1, 0x70);
  EXPECT_EQ(row_text(video, 1, 1, 2, 2), "XY");
  EXPECT_EQ(video.attr_at(1, 1, 2), 0x70);
  EXPECT_EQ(row_text(video, 1, 1, 2, 0), "  ");
  // Page 3 ends the video area: the last cells are written, nothing beyond.
  print_at(video, 3, "123", 25, 79, 0x07);
  EXPECT_EQ(video.char_at(25, 80, 3), '2');
}

TEST(ClearWindow, BlanksRowsTwoToTwentyOneToLightGreyWhateverWasThere) {
  VideoMemory video;
  for (int row = 1; row <= 25; ++row) print_at(video, 0, std::string(80, 'x'), row, 1, 0x4E);
  // The arguments are top row, left column, bottom row and right column, with both ends included:
  // rows 1 and 22 keep their text, and the cleared rows change from 0x4E to 7.
  clear_window(video, 2, 1, 21, 80);
  EXPECT_EQ(screen_row(video, 1), std::string(80, 'x'));
  EXPECT_EQ(screen_row(video, 22), std::string(80, 'x'));
  for (int row = 2; row <= 21; ++row) {
    EXPECT_EQ(screen_row(video, row), std::string(80, ' ')) << "row " << row;
    EXPECT_TRUE(attrs_are(video, row, 1, 80, 7));
  }
  EXPECT_TRUE(attrs_are(video, 22, 1, 80, 0x4E));
}

TEST(Colours, AttributeOfMatchesTheColourTableOfBothDisplays) {
  for (DisplayKind display : {DisplayKind::colour80, DisplayKind::mono}) {
    SharedState state;
    init_shared_state(state, display);
    for (int pair = 1; pair <= 9; ++pair)
      EXPECT_EQ(
          attribute_of(state.color_table.foreground(pair), state.color_table.background(pair)),
          state.color_table.attribute(pair))
          << "pair " << pair;
  }
  // Foreground values from 16 up carry the blink flag, which moves to bit 7: 31 is 15 plus blink,
  // so 128 + 4 * 16 + 15 = 207.
  EXPECT_EQ(attribute_of(31, 4), 207);  // blinking bright white on red
  // A background above 7 reaches bit 7 as well: 9 * 16 + 14 = 158.
  EXPECT_EQ(attribute_of(14, 9), 158);
}

// Colour 14 on 1 gives 1 * 16 + 14 = 0x1E. ABC fills columns 78 to 80 of row 4 and DE goes to row
// 5, leaving the cursor at column 3.
TEST(ScreenOutput, PrintsInTheCurrentColourAndWrapsAfterColumnEighty) {
  Rig rig;
  Screen& screen = rig.session.screen;
  screen.color(14, 1);
  screen.locate(4, 78);
  screen.print("ABCDE");
  EXPECT_EQ(row_text(screen.video(), 4, 78, 3), "ABC");
  EXPECT_EQ(row_text(screen.video(), 5, 1, 2), "DE");
  EXPECT_TRUE(attrs_are(screen.video(), 5, 1, 2, 0x1E));
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.col(), 3);
  screen.new_line();
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.col(), 1);
}

// The scroll is put off until a character actually needs a new row. Scrolling as soon as column 80
// of row 25 is filled would lose the top row of a screen that fits exactly.
TEST(ScreenOutput, ScrollsOnlyWhenTextGoesPastTheBottomRow) {
  Rig rig;
  Screen& screen = rig.session.screen;
  screen.locate(1, 1);
  screen.print("TOP");
  screen.locate(25, 1);
  screen.print(std::string(80, 'z'));  // fills row 25 exactly: no scroll yet
  EXPECT_EQ(row_text(screen.video(), 1, 1, 3), "TOP");
  screen.color(15, 4);
  screen.print("!");
  EXPECT_EQ(row_text(screen.video(), 24, 1, 3), "zzz");
  EXPECT_EQ(row_text(screen.video(), 25, 1, 2), "! ");
  EXPECT_TRUE(attrs_are(screen.video(), 25, 2, 79, 0x4F));  // new bottom row in the colour
  EXPECT_EQ(row_text(screen.video(), 1, 1, 3), "   ");      // "TOP" scrolled away
}

TEST(ScreenOutput, BellSoundsInsteadOfBeingWritten) {
  Rig rig;
  Screen& screen = rig.session.screen;
  screen.locate(2, 1);
  // The bell takes no cell and does not move the cursor, so B lands right beside A.
  screen.print("A\aB");
  EXPECT_EQ(row_text(screen.video(), 2, 1, 3), "AB ");
  EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{SoundEvent::bell});
}

TEST(ScreenOutput, RefusesPositionsAndColoursOutsideTheScreen) {
  Rig rig;
  Screen& screen = rig.session.screen;
  // Each position is one step outside the valid rows 1 to 25 or columns 1 to 80.
  const std::pair<int, int> positions[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}};
  for (auto [row, col] : positions) {
    try {
      screen.locate(row, col);
      ADD_FAILURE() << "locate " << row << "," << col << " accepted";
    } catch (const BasicError& e) {
      // The try block is used because the error code matters too; EXPECT_THROW would check the
      // type alone.
      EXPECT_EQ(e.code(), error_code::illegal_function_call);
    }
  }
  EXPECT_THROW(screen.color(32, 0), BasicError);
  EXPECT_THROW(screen.color(0, 16), BasicError);
}

TEST(ScreenOutput, ClsClearsToTheCurrentColourAndHomesTheCursor) {
  Rig rig;
  Screen& screen = rig.session.screen;
  screen.locate(10, 10);
  screen.print("junk");
  screen.color(9, 1);
  screen.cls();
  // Colour 9 on 1 is 0x19. Blank cells take it as well, so the whole screen shows the new
  // background.
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(attrs_are(screen.video(), row, 1, 80, 0x19));
  EXPECT_EQ(row_text(screen.video(), 10, 10, 4), "    ");
  EXPECT_EQ(screen.video().cursor(), (TextCursor{1, 1, false}));
  // Visibility and position are independent: cls leaves the cursor hidden, and a later locate
  // moves it without hiding it again.
  screen.set_cursor_visible(true);
  screen.locate(5, 7);
  EXPECT_EQ(screen.video().cursor(), (TextCursor{5, 7, true}));
}

TEST(Frame, DrawsTitleDateAndFrameLinesInTheirColours) {
  Rig rig(test_traits::merlist());
  Session& s = rig.session;
  s.screen_title = "MERCHANDISE LISTING";
  s.title_style = 2;
  s.today_text = "03-15-1990";
  // Text left on row 12 shows that drawing the frame also clears the area inside it.
  s.screen.locate(12, 12);
  s.screen.print("old");
  draw_screen_frame(s);

  const VideoMemory& v = s.screen.video();
  const std::string title = "  MERCHANDISE LISTING  ";
  const std::string date = "  03-15-1990  ";
  std::string row1(80, '\xCD');
  // Replacing equal lengths keeps the row at 80 cells. Position 6 is column 7 and position 60 is
  // column 61, the columns used in the colour checks below. 0xCD is the double horizontal line of
  // code page 437.
  row1.replace(6, title.size(), title);
  row1.replace(60, date.size(), date);
  EXPECT_EQ(screen_row(v, 1), row1);
  EXPECT_EQ(screen_row(v, 22), std::string(80, '\xCD'));
  const int frame = s.state.color_table.attribute(pair::frame);
  const int message = s.state.color_table.attribute(pair::message);
  EXPECT_TRUE(attrs_are(v, 1, 1, 6, frame));
  EXPECT_TRUE(attrs_are(v, 1, 7, static_cast<int>(title.size()), message));
  EXPECT_TRUE(attrs_are(v, 1, 7 + static_cast<int>(title.size()), 30, frame));
  EXPECT_TRUE(attrs_are(v, 1, 61, static_cast<int>(date.size()), message));
  EXPECT_TRUE(attrs_are(v, 1, 75, 6, frame));
  for (int row = 2; row <= 25; ++row) {
    // Row 22 holds the lower frame line, checked above, so it is not blank like its neighbours.
    if (row == 22) continue;
    EXPECT_EQ(screen_row(v, row), std::string(80, ' ')) << "row " << row;
    EXPECT_TRUE(attrs_are(v, row, 1, 80, frame));
  }
  // The frame leaves the cursor at the start of row 3 with the normal colour set, ready for the
  // program's own output.
  EXPECT_EQ(s.screen.row(), 3);
  EXPECT_EQ(s.screen.col(), 1);
  EXPECT_EQ(s.screen.attribute(), s.state.color_table.attribute(pair::normal));
}

TEST(Frame, TitleStyleOutsideTheFourLinesIsAnError) {
  Rig rig;
  // Styles are numbered from 1 to 4, so 5 is the first value past the end.
  rig.session.title_style = 5;
  EXPECT_THROW(draw_screen_frame(rig.session), BasicError);
}

TEST(Frame, FortyColumnColourUsesTheMonochromeColumn) {
  Rig forty(test_traits::movlist(), DisplayKind::colour40);
  Rig mono(test_traits::movlist(), DisplayKind::mono);
  Rig colour(test_traits::movlist(), DisplayKind::colour80);
  for (Rig* rig : {&forty, &mono, &colour}) {
    rig->session.screen_title = "T";
    rig->session.today_text = "01-01-1991";
    draw_screen_frame(rig->session);
  }
  EXPECT_EQ(screen_attribute_dump(forty.session.screen.video()),
            screen_attribute_dump(mono.session.screen.video()));
  // Guards the comparison above: if all displays shared one set of colours, the equality would
  // prove nothing.
  EXPECT_NE(screen_attribute_dump(forty.session.screen.video()),
            screen_attribute_dump(colour.session.screen.video()));
  EXPECT_EQ(forty.session.screen.video().attr_at(1, 9), 15);  // title in monochrome pair 1
}

TEST(Frame, PageReferenceOnlyWhereTheProgramShowsOne) {
  struct Case {
    ProgramTraits kind;
    double ref;
    int page;
    std::string expected;  // row 22 from column 56, 16 cells
  };
  const std::string line(16, '\xCD');
  // The number is written with a place for its sign, so 12 follows a space while -5 puts its minus
  // there. A reference of 0 shows the plain line. The value sits in slot 3, so a session on page 4
  // does not show it.
  const Case cases[] = {
      {test_traits::frprint(), 12, 3, "  Page Ref: 12  "},
      {test_traits::wksumm(), 7, 3, "  Page Ref: 7  \xCD"},
      {test_traits::frprint(), -5, 3, "  Page Ref:-5  \xCD"},
      {test_traits::frprint(), 0, 3, line},
      {test_traits::frprint(), 12, 4, line},  // the reference belongs to another page
      {test_traits::movlist(), 12, 3, line},
      {test_traits::merlist(), 12, 3, line},
  };
  // c must be a reference into the array, because &c - cases is used as the case number in the
  // message; a copy would have an unrelated address.
  for (const auto& c : cases) {
    Rig rig(c.kind);
    rig.state.page_refs[3] = c.ref;
    rig.session.page_number = c.page;
    rig.session.title_style = 2;
    draw_screen_frame(rig.session);
    EXPECT_EQ(row_text(rig.session.screen.video(), 22, 56, 16), c.expected)
        << "case " << (&c - cases) << " ref " << c.ref << " page " << c.page;
    EXPECT_TRUE(attrs_are(rig.session.screen.video(), 22, 56, 16,
                          rig.state.color_table.attribute(pair::frame)));
  }
}

TEST(Frame, SwitchesLocksOnAndFlushesWhereTheProgramDoes) {
  struct Case {
    ProgramTraits kind;
    bool flushes;
  };
  const Case cases[] = {{test_traits::movlist(), true},
                        {test_traits::merlist(), true},
                        {test_traits::wksumm(), true},
                        {test_traits::frprint(), false}};
  for (const auto& c : cases) {
    Rig rig(c.kind);
    Keyboard& keyboard = rig.session.keyboard;
    // Both locks are switched off first, so the checks below show that drawing the frame turned
    // them on.
    keyboard.set_caps_lock(false);
    keyboard.set_num_lock(false);
    keyboard.play_macro("AB");  // keys typed ahead
    draw_screen_frame(rig.session);
    EXPECT_TRUE(keyboard.caps_lock());
    EXPECT_TRUE(keyboard.num_lock());
    // The two macro keys show the difference: they are gone after a flush and still pending for
    // the one program kind that does not flush.
    EXPECT_EQ(keyboard.pending(), c.flushes ? 0u : 2u) << "case " << (&c - cases);
  }
}

TEST(Boxes, DoubleBoxInTheBoxColour) {
  Rig rig;
  // The arguments are row, column, width and height: rows 4 to 7 and columns 10 to 15, with four
  // blanks between the side lines.
  draw_double_box(rig.session, 4, 10, 6, 4);
  const VideoMemory& v = rig.session.screen.video();
  EXPECT_EQ(row_text(v, 4, 10, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(row_text(v, 5, 10, 6), "\xBA    \xBA");
  EXPECT_EQ(row_text(v, 6, 10, 6), "\xBA    \xBA");
  EXPECT_EQ(row_text(v, 7, 10, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  for (int row = 4; row <= 7; ++row)
    EXPECT_TRUE(attrs_are(v, row, 10, 6, rig.state.color_table.attribute(pair::box)));
  // The cells just left of and just below the box must stay blank, which catches a box drawn one
  // cell too large.
  EXPECT_EQ(v.char_at(4, 9), ' ');
  EXPECT_EQ(v.char_at(8, 10), ' ');
}

TEST(Boxes, DiskWarningInTheWarningColour) {
  // The warning's row 21 and column 22 are fixed by the function itself; the test passes in
  // nothing but the session.
  Rig rig(test_traits::merlist());
  disk_warning(rig.session);
  const std::string text = "DO NOT INTERFERE WITH DISK DRIVES";
  EXPECT_EQ(row_text(rig.session.screen.video(), 21, 22, static_cast<int>(text.size())), text);
  EXPECT_TRUE(attrs_are(rig.session.screen.video(), 21, 22, static_cast<int>(text.size()),
                        rig.state.color_table.attribute(pair::warning)));
}

}  // namespace
}  // namespace qvm
