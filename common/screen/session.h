// What the library routines of one program run work on: the settings block,
// what distinguishes this program from the others, the screen, the keyboard,
// the console, and the per-program values the routines read and set (title,
// page number, file being opened, the failing place).
#pragma once

#include <string>
#include <string_view>

#include "common/screen/console.h"
#include "common/screen/keyboard.h"
#include "common/screen/screen.h"
#include "common/state/shared_state.h"

namespace qvm {

// The ways the programs' copies of the library differ. Each program's
// definition carries its own value (see ProgramDefinition); the defaults are
// the plain library: arrows and macros in the editor, no conversion, no cash
// drawer key, warnings on row 23, no idle counting, a frame that neither
// flushes the keyboard nor shows a page reference, trim run 33.
struct ProgramTraits {
  bool editor_arrows_and_macros = true;  // Left/Right arrows and macro keys in the editor
  bool convert_comma_and_quote = false;  // "," typed as "-", '"' as "'"
  bool cash_drawer_key = false;          // Alt-D opens the cash drawer
  int warning_row = 23;                  // row of "TOO LARGE!" / "TOO SMALL!"
  bool counts_idle_polls = false;        // the editor stops polling after idle_limit
  bool frame_flushes_keyboard = false;   // draw_screen_frame discards type-ahead
  bool frame_shows_page_ref = false;     // draw_screen_frame shows "  Page Ref:"
  int trim_run = 33;                     // blanks that end a text in trim_text

  constexpr bool operator==(const ProgramTraits&) const = default;
};

// One program run. Members are public: the routines read and set them as the
// original read and set its program-wide variables.
struct Session {
  // `name` is the executable name the error screen shows ("X.EXE").
  Session(SharedState& shared, const ProgramTraits& program_traits, Console& console_in,
          std::string name = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SharedState& state;
  ProgramTraits traits;
  Console& console;
  Screen screen;
  Keyboard keyboard;

  std::string program_name;       // the executable name shown on the error screen
  std::string current_file_name;  // full name of the file being opened
  std::string today_text;         // today's date, MM-DD-YYYY
  double today_number = 0;        // today's day number

  // Frame parameters, set before every draw_screen_frame.
  std::string screen_title;
  int title_style = 1;  // 1..4: which frame line
  int page_number = 0;  // 0..10: which page reference the frame shows

  // Diagnostics of the last failure: the program's two loop counters and the
  // step that failed.
  double loop_counter_1 = 0;
  double loop_counter_2 = 0;
  int failing_place = 0;

  // Reports this run delivered to the printer, and the line that says where
  // the last one went: the next field shows it on the help row until a key
  // is pressed.
  int reports_delivered = 0;
  std::string print_notice;
};

// To beep: print bell_text at the cursor.
void beep(Session& session);
// The speaker's own short beep.
void short_beep(Session& session);
// trim_text with this program's run of blanks.
std::string trim_program_text(const Session& session, std::string_view text);
// A program's executable name without its ".EXE" ("MOVLIST.EXE" gives
// "MOVLIST"), as the lines of the logs and of standard error name it.
std::string program_label(std::string_view program_name);

}  // namespace qvm
