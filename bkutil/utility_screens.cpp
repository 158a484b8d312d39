/*
 * Builds the numbered BKUTIL screens as lists of positioned texts and draws such a list into video
 * memory. The fixed wording, positions and large characters lie in constexpr tables.
 * utility_screen maps the requested number to the one shown, finds it in one of two tables, and
 * collects frame, date, title and texts through add_line, which converts them to CP437.
 * draw_utility_screen then walks that list in order, takes each attribute from a table made by
 * utility_colors and passes the text to canvas_print, which writes the cells and marks them.
 * Building a screen touches no canvas, so it can be done well before drawing.
 */
#include "bkutil/utility_screens.h"

#include <span>

#include "common/values/cp437.h"

namespace qvm {

namespace {

// ---------------------------------------------------------------------------
// Colours

// The 18 colour values of BKUTIL's two source tables, foreground and
// background of pairs 1..9 in turn.
constexpr std::array<int, 18> colour_values = {14, 0,  15, 0, 15, 4,  31, 4, 31,
                                               0,  14, 9,  9, 0,  15, 0,  3, 0};
// Pair 3 is 0 on 7, which utility_colors turns into attribute 112; pair 4 is 16 on 7 and gives
// 240, the same look with the blink bit set.
constexpr std::array<int, 18> monochrome_values = {15, 0, 7, 0, 0, 7,  16, 7,  31,
                                                   0,  9, 0, 7, 0, 15, 0,  15, 0};

// ---------------------------------------------------------------------------
// Screen content

// The tables hold their texts in UTF-8, so that the box and block characters
// read as they show; they become CP437 when a screen is put together.
struct TextLine {
  int row;
  int col;
  std::string_view text;
};

// Rows first_row..last_row all show the same text (the large characters of
// the terminal banners repeat their strokes row after row).
struct BlockRows {
  int first_row;
  int last_row;
  std::string_view text;
};

// The frame's bottom row stands two below the last text row wherever a screen has lines, which
// leaves one blank row above the rule: screen 1 ends its texts in row 15 and its frame in row 17.
// A line added at the end therefore needs a larger frame_bottom_row as well. The views point into
// constexpr arrays of static storage, so they stay valid for the whole run.
struct ScreenContent {
  int number;
  int frame_bottom_row;
  std::string_view title;
  std::span<const TextLine> lines;
};

constexpr int title_row = 2;
// From here a title has 62 columns before the wall of the date cell in column 67. It is drawn
// after the frame, so a longer one would overwrite the wall and run into the date.
constexpr int title_col = 5;

// Blank rows are simply left out of these tables: rows 7, 10 and 13 have no entry here, so nothing
// is written to them. Texts are drawn after the frame, and the right side bar is in column 80, so
// a text may hold at most 77 characters from column 3 and 75 from column 5.
constexpr TextLine backup_intro[] = {
    {5, 3, "This routine will copy your QVM data files from your hard disk to"},
    {6, 3, "formatted diskettes in drive A."},
    {8, 3, "After you have finished backing up your data files, the computer will"},
    {9, 3, "ask you if you wish to run the routine to back up daily invoice files."},
    {11, 3, "Be sure you have plenty of FORMATTED diskettes on hand before using"},
    {12, 3, "this routine."},
    {14, 3, "* If you are using a network you may have to re-boot your computer without"},
    {15, 3, "  the network driver to use this routine."},
};

// After both the plain and the compressed backup (screens 2 and 9).
constexpr TextLine backup_finished[] = {
    {5, 3, "You have now finished with the backup procedure."},
    {7, 3, "REMEMBER!, the data file back-up routine DOES NOT back up your daily invoice"},
    {8, 3, "files.  If you want to back up your daily invoice files, you must use option"},
    {9, 3, "#8 from the Back Up Menu."},
};

constexpr TextLine format_intro[] = {
    {5, 3, "This routine will format diskettes in drive A."},
    {7, 3, "WARNING!  Formatting a diskette will erase any existing data on the diskette."},
    {8, 3, "          Only use diskettes that are blank or contain unwanted data."},
    {10, 3, "* If you are using a network you may have to re-boot your computer without"},
    {11, 3, "  the network driver to use this routine."},
};

// The stepped "Warning!" column and the message beside it share one text per row. The blanks
// between them keep the message lined up, so moving a warning word means changing the blanks after
// it by the same amount. Count characters here, not bytes: each ─ takes three bytes in UTF-8 but
// one cell on the screen.
constexpr TextLine restore_warning[] = {
    {5, 3, "Warning!"},
    {7, 3, "    Warning!"},
    {9, 3, "        Warning!"},
    {11, 3, "            Warning! ────────->  You have selected the RESTORE DATA option."},
    {12, 3, "                                 This option will erase existing data files"},
    {13, 3, "        Warning!                 on your hard drive!  This option should"},
    {14, 3, "                                 only be used if you desire to replace your"},
    {15, 3, "     Warning!                    existing data files with the data on your"},
    {16, 3, "                                 back-up diskettes."},
    {17, 3, "Warning!"},
};

constexpr TextLine restore_intro[] = {
    {5, 5, "This routine will copy your backed-up data files from diskettes"},
    {6, 5, "in drive A to the QVM sub-directory on your hard disk."},
    {8, 3, "* If you are using a network you may have to re-boot your computer without"},
    {9, 3, "  the network driver to use this routine."},
};

constexpr TextLine restore_finished[] = {
    {5, 5, "You are now finished with the Restore routine."},
};

constexpr TextLine compressed_backup_intro[] = {
    {5, 5, "This routine will compress and copy your QVM data files from your"},
    {6, 5, "hard disk to formatted diskettes in drive A."},
    {8, 5, "After you have finished backing up your data files, the computer will"},
    {9, 5, "ask you if you wish to run the routine to back up daily invoice files."},
    {11, 5, "Be sure you have plenty of FORMATTED diskettes on hand before using"},
    {12, 5, "this routine."},
    {14, 3, "* If you are using a network you may have to re-boot your computer without"},
    {15, 3, "  the network driver to use this routine."},
};

constexpr TextLine expanding_restore_intro[] = {
    {5, 5, "This routine will copy and expand your backed-up data files from"},
    {6, 5, "diskettes in drive A to the QVM sub-directory on your hard disk."},
    {8, 3, "* If you are using a network you may have to re-boot your computer without"},
    {9, 3, "  the network driver to use this routine."},
};

constexpr TextLine invoice_restore_intro[] = {
    {5, 5, "This routine copies all invoice files from the diskette located in drive A"},
    {6, 5, "to your hard disk."},
};

constexpr TextLine invoice_next_diskette[] = {
    {5, 5, "Place the needed Diskette in Drive A:"},
};

constexpr TextLine invoice_removal_intro[] = {
    {5, 5, "This routine will display every QVM+ daily invoice file on your hard drive"},
    {6, 5, "one at a time.  You will have the option to remove the displayed file from"},
    {7, 5, "your hard drive WITHOUT back-up.  This  routine WILL NOT  check and prompt"},
    {8, 5, "you if ITEMS are still OUT on the invoice to be removed."},
};

constexpr TextLine diskette_directory_intro[] = {
    {5, 5, "This routine will display a directory of the files on the disk in drive A."},
    {7, 5, "Insert diskette to check in drive A."},
};

constexpr TextLine disk_check_intro[] = {
    {5, 5, "This routine will execute the CHKDSK.COM (DOS) Utility Program."},
    {6, 5, "For more information on what this utility does, refer to your DOS manual."},
    {8, 5, "NOTE:  Contact your dealer if you encounter any error messages during"},
    {9, 5, "       this routine."},
};

// Screens 7 and 16 have nothing of their own: the frame and the date only, in
// the size of the shortest information screens.
constexpr int empty_screen_bottom_row = 7;

// Looked up by number, not by position, so the order is free but each number may stand here once:
// the first match wins. The numbers must also stay apart from those of terminal_banners, which is
// searched earlier.
constexpr ScreenContent information_screens[] = {
    {1, 17, "── BACKUP ROUTINE FROM HARD DISK TO DISKETTES IN DRIVE A ──", backup_intro},
    {2, 11, "── BACKUP ROUTINE FROM HARD DISK TO DISKETTES IN DRIVE A ──", backup_finished},
    {3, 13, "── FORMAT DISKETTE IN DRIVE A ──", format_intro},
    {4, 19, "── RESTORE BACKUP FROM DRIVE A TO HARD DRIVE ──", restore_warning},
    {5, 11, "── RESTORE BACKUP FROM DRIVE A TO HARD DRIVE ──", restore_intro},
    {6, 7, "── RESTORE BACKUP FROM DRIVE A TO HARD DISK ──", restore_finished},
    {7, empty_screen_bottom_row, "", {}},
    {8, 17, "── COMPRESS & BACKUP QVM+ DATA TO DISKETTES IN DRIVE A ──", compressed_backup_intro},
    {9, 11, "── COMPRESS & BACKUP QVM+ DATA TO DISKETTES IN DRIVE A ──", backup_finished},
    {10, 11, "── RESTORE AND EXPAND BACKUP FROM DRIVE A TO HARD DISK ──", expanding_restore_intro},
    {11, 8, "── RESTORE DAILY INVOICE FILES FROM DRIVE A TO HARD DISK ──", invoice_restore_intro},
    {12, 7, "── RESTORE DAILY INVOICE FILES FROM DRIVE A TO HARD DISK ──", invoice_next_diskette},
    {13, 10, "── REMOVE DAILY INVOICE FILES FROM HARD DISK ──", invoice_removal_intro},
    {14, 9, "── DIRECTORY OF DISKETTE IN DRIVE A ──", diskette_directory_intro},
    {15, 11, "── CHKDSK.COM ROUTINE ──", disk_check_intro},
    {16, empty_screen_bottom_row, "", {}},
};

// Terminal banners: a large "T" from column 5 and a large digit beside it.

constexpr int banner_frame_bottom_row = 20;
constexpr int banner_letter_col = 5;
constexpr int banner_digit_col = 46;      // digits 2..6, 20 characters a row
constexpr int banner_digit_one_col = 50;  // digit 1, 10 characters a row

// The blanks are part of the drawing: they put the stem under the middle of the bar in each row
// and keep the texts equally wide. The half block ▄ fills the lower half of its cell, so the bar
// in row 5 touches the full blocks that start in row 6.
constexpr BlockRows large_letter_t[] = {
    {5, 5, "            ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄"},
    {6, 6, "            █          █         █"},
    {7, 17, "                       █          "},
    {18, 18, "                    ▄▄▄█▄▄▄       "},
};

constexpr BlockRows large_one[] = {
    {5, 5, "    ▄▄▄   "},
    {6, 17, "      █   "},
    {18, 18, "   ▄▄▄█▄▄▄"},
};
// The digits 2 to 6 share one scheme: upper strokes down to row 10, the middle bar in row 11,
// lower strokes from row 12 and the foot in row 18. In a bar, a corner is █ where a stroke comes
// down into it and ▄ where the stroke begins below it. Here row 11 therefore ends in █ on the
// right, and its left end is ▄ above the stroke of rows 12 to 17.
constexpr BlockRows large_two[] = {
    {5, 5, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "},   {6, 10, "                █   "},
    {11, 11, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   "}, {12, 17, " █                  "},
    {18, 18, " █▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "},
};
constexpr BlockRows large_three[] = {
    {5, 5, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "},   {6, 10, "                █   "},
    {11, 11, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   "}, {12, 17, "                █   "},
    {18, 18, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   "},
};
// The 4 has no top bar and no foot, so its strokes already start in row 5 and the right one runs
// through to row 18.
constexpr BlockRows large_four[] = {
    {5, 10, " █              █   "},
    {11, 11, " █▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   "},
    {12, 18, "                █   "},
};
constexpr BlockRows large_five[] = {
    {5, 5, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "},   {6, 10, " █                  "},
    {11, 11, " █▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "}, {12, 17, "                █   "},
    {18, 18, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   "},
};
constexpr BlockRows large_six[] = {
    {5, 5, " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "},   {6, 10, " █                  "},
    {11, 11, " █▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   "}, {12, 17, " █              █   "},
    {18, 18, " █▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   "},
};

struct BannerContent {
  int number;
  std::string_view title;
  // Kept per banner because the 1 is narrower: its 10 characters cover columns 50 to 59, while the
  // 20 of the other digits cover 46 to 65.
  int digit_col;
  std::span<const BlockRows> digit;
};

constexpr BannerContent terminal_banners[] = {
    {17, "── TERMINAL NUMBER ONE EXECUTION ── ", banner_digit_one_col, large_one},
    {18, "── TERMINAL NUMBER TWO EXECUTION ── ", banner_digit_col, large_two},
    {19, "── TERMINAL NUMBER THREE EXECUTION ── ", banner_digit_col, large_three},
    {20, "── TERMINAL NUMBER FOUR EXECUTION ── ", banner_digit_col, large_four},
    {21, "── TERMINAL NUMBER FIVE EXECUTION ── ", banner_digit_col, large_five},
    {22, "── TERMINAL NUMBER SIX EXECUTION ── ", banner_digit_col, large_six},
};

// ---------------------------------------------------------------------------
// Frame

constexpr int date_cell_col = 67;
// The cell is open from column 68 to 79. Ten characters of MM-DD-YYYY from column 69 end in 78,
// which leaves one blank on either side.
constexpr int date_col = 69;

// Must stay 78 characters long. add_frame draws the right-hand corner or joint before the rule of
// the same row, so a longer rule would overwrite column 80.
constexpr std::string_view double_rule =
    "══════════════════════════════════════════════════════════════════════════════";

// The conversion happens here, once, so that each stored byte is one screen cell: "║" comes in as
// three bytes and is kept as one. canvas_print relies on this when it counts cells by text size.
// The line owns its text, so the caller's view need not outlive the call.
void add_line(std::vector<UtilityLine>& lines, int row, int col, std::string_view utf8_text,
              UtilityRole role) {
  lines.push_back({row, col, utf8_to_cp437(utf8_text), role});
}

// The double-line frame from row 1 to `bottom_row`, with the date cell; the
// rule runs over columns 2..79, the side bars stand in columns 1 and 80.
void add_frame(std::vector<UtilityLine>& lines, int bottom_row) {
  constexpr auto frame = UtilityRole::frame;
  add_line(lines, 1, 1, "╔", frame);
  add_line(lines, 1, 80, "╗", frame);
  add_line(lines, 1, 2, double_rule, frame);
  add_line(lines, 2, 1, "║", frame);
  add_line(lines, 2, 80, "║", frame);
  add_line(lines, 3, 1, "╠", frame);
  add_line(lines, 3, 80, "╣", frame);
  add_line(lines, 3, 2, double_rule, frame);
  // The loop includes bottom_row, whose two side bars are then replaced by the corners below; the
  // corners must therefore come after it.
  for (int row = 4; row <= bottom_row; ++row) {
    add_line(lines, row, 1, "║", frame);
    add_line(lines, row, 80, "║", frame);
  }
  add_line(lines, bottom_row, 1, "╚", frame);
  add_line(lines, bottom_row, 80, "╝", frame);
  add_line(lines, bottom_row, 2, double_rule, frame);
  // These joints replace single characters of the rules in rows 1 and 3, so they have to follow
  // both rules. The right wall of the date cell is the frame's own bar in column 80.
  add_line(lines, 1, date_cell_col, "╦", frame);
  add_line(lines, 2, date_cell_col, "║", frame);
  add_line(lines, 3, date_cell_col, "╩", frame);
}

// Expands each entry into one line per row, both ends included: rows 7 to 17 of the large T become
// eleven lines with the same text.
void add_block(std::vector<UtilityLine>& lines, std::span<const BlockRows> block, int col) {
  for (const auto& rows : block) {
    for (int row = rows.first_row; row <= rows.last_row; ++row) {
      add_line(lines, row, col, rows.text, UtilityRole::text);
    }
  }
}

}  // namespace

ColorTable utility_colors(DisplayKind display) {
  const auto& values = display == DisplayKind::colour80 ? colour_values : monochrome_values;
  ColorTable table;
  // The source tables count from 0 and the entries from 1, so pair k ends up with its foreground
  // in entry 2k - 1 and its background in entry 2k.
  for (std::size_t i = 0; i < values.size(); ++i) table.entries[i + 1] = values[i];
  // Folds each pair into one attribute byte in entry 20 + k. Pair 4 in colour is 31 on 4: 15 + 64
  // + 128 = 207, which is blinking bright white on red. Pair 1 gives the text attribute 14 and
  // pair 7 the frame attribute 9.
  for (int k = 1; k <= 9; ++k) {
    const int fg = table.entries[static_cast<std::size_t>(2 * k - 1)];
    const int bg = table.entries[static_cast<std::size_t>(2 * k)];
    // A foreground of 16..31 is a blinking one: its bit 4 becomes the
    // attribute's blink bit 7.
    table.entries[static_cast<std::size_t>(20 + k)] = (fg & 15) + 16 * bg + 8 * (fg & 16);
  }
  table.entries[30] = 48;
  return table;
}

std::string_view display_kind_text(DisplayKind display) {
  switch (display) {
    case DisplayKind::colour80:
      return "GRAPHICS/COLOR";
    case DisplayKind::colour40:
    case DisplayKind::mono:
      return "MONOCHROME";
    case DisplayKind::none:
      break;
  }
  return "";
}

// Screens 1 to 22 keep their number. The argument is expected to be 0..255, since a negative
// number comes back unchanged and matches no screen.
int shown_screen_number(int screen_number) {
  if (screen_number == 0 || screen_number >= 23) return 1;
  return screen_number;
}

UtilityScreen utility_screen(int screen_number, std::string_view today) {
  UtilityScreen screen;
  screen.shown_number = shown_screen_number(screen_number);
  // Both tables are searched with the mapped number, not the requested one: 19 finds the banner
  // for terminal three, while 0 and 200 become 1 and fall through to the information screens.
  for (const auto& banner : terminal_banners) {
    if (banner.number != screen.shown_number) continue;
    screen.frame_bottom_row = banner_frame_bottom_row;
    add_frame(screen.lines, screen.frame_bottom_row);
    add_line(screen.lines, title_row, date_col, today, UtilityRole::text);
    add_block(screen.lines, large_letter_t, banner_letter_col);
    add_line(screen.lines, title_row, title_col, banner.title, UtilityRole::text);
    add_block(screen.lines, banner.digit, banner.digit_col);
    return screen;
  }
  for (const auto& content : information_screens) {
    if (content.number != screen.shown_number) continue;
    screen.frame_bottom_row = content.frame_bottom_row;
    add_frame(screen.lines, screen.frame_bottom_row);
    add_line(screen.lines, title_row, date_col, today, UtilityRole::text);
    if (!content.title.empty()) {
      add_line(screen.lines, title_row, title_col, content.title, UtilityRole::text);
    }
    for (const auto& line : content.lines) {
      add_line(screen.lines, line.row, line.col, line.text, UtilityRole::text);
    }
    return screen;
  }
  // Every number 1..22 is in one of the two tables.
  return screen;
}

// Row and column count from 1. The text must already be CP437, because each byte is taken as one
// cell, both when it is written and when it is marked.
void canvas_print(UtilityCanvas& canvas, std::string_view text, int row, int col, int attribute) {
  print_at(canvas.video, 0, text, row, col, attribute);
  // print_at runs on into the next row like the video memory does; mark the
  // same cells, as far as the visible screen goes.
  const int first = (row - 1) * screen_cols + (col - 1);
  // With 80 columns, four characters at row 1, column 79 start at cell 78 and mark 78 to 81, the
  // last two being columns 1 and 2 of row 2.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto cell = static_cast<std::size_t>(first) + i;
    // A start ahead of row 1, column 1 marks nothing, and a text that passes the last visible cell
    // is marked up to that cell.
    if (first < 0 || cell >= canvas.written.size()) break;
    canvas.written[cell] = true;
  }
}

// Draws in list order, so a later line wins where two share a cell, as the corners do over the
// side bars. It neither clears the canvas nor resets its marks: a second screen drawn on the same
// canvas adds its cells to those already marked.
void draw_utility_screen(UtilityCanvas& canvas, const UtilityScreen& screen,
                         const ColorTable& colors) {
  for (const auto& line : screen.lines) {
    const int attribute =
        line.role == UtilityRole::frame ? frame_attribute(colors) : text_attribute(colors);
    canvas_print(canvas, line.text, line.row, line.col, attribute);
  }
}

}  // namespace qvm
