/*
 * Draws the three menu-style screens and hands control from one program to the next. Each screen
 * function loops without returning: a choice ends it by throwing StartProgram or ExitToSystem,
 * which unwinds through the loop. What the next program should know goes into session.state just
 * before the throw, so entry 8 of option_texts carries the name of the program that was left and
 * entry 65 the listing wanted. When the target program can't be found, start_if_built shows a
 * message and returns, and the screen carries on. The functions at the end pair each screen with
 * its program name and description for the mains to run.
 */
#include "standins/standin_menus.h"

#include <climits>
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "common/forms/cash_drawer.h"
#include "common/forms/dos_function.h"
#include "common/forms/field_editor.h"
#include "common/runtime/program_start.h"
#include "common/screen/screen.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"

namespace qvm {

namespace {

// Entry 8 of option_texts names the program handing control back to MENU.
constexpr int returned_from_entry = 8;
// Entry 65 is "TITLES" when MOVLIST is to list titles instead of copies.
constexpr int movlist_mode_entry = 65;

// Text cut to what fits from `col` to the end of the row, so nothing wraps.
std::string fitted(std::string_view text, int col) {
  // Columns count from 1: on an 80-column row, text from column 5 keeps at most 76 characters.
  // `col` must not pass screen_cols + 1, as a negative count turned into size_t would cut nothing.
  return std::string(text.substr(0, static_cast<std::size_t>(screen_cols - col + 1)));
}

void print_at_row(Session& session, int row, int col, int colour_pair, std::string_view text) {
  session.screen.show_at(row, col, colour_pair, fitted(text, col));
}

// Overwrites the whole row with blanks in the normal colour, so no tail of a longer earlier
// message stays behind a shorter one.
void blank_row(Session& session, int row) {
  session.screen.locate(row, 1);
  session.screen.color_pair(pair::normal);
  session.screen.print(std::string(screen_cols, ' '));
}

struct MenuEntry {
  std::string_view label;
  // Leaves the menu by throwing (StartProgram, ExitToSystem); returns when
  // the menu is to ask again.
  std::function<void(Session&)> act;
};

// A menu in the manner of the report programs' menus: the standard frame,
// the entries in the message colour from row 3 with an empty line between
// them, `below` for whatever the menu shows under its entries, and the menu
// choice field on row 24. Ctrl-D opens the DOS-function screen and brings
// the menu back after it.
void run_menu(Session& session, std::string_view title, const std::vector<MenuEntry>& entries,
              const std::function<void(Session&)>& below) {
  // The outer loop redraws the whole screen, the inner one only asks again. An entry that returns
  // stays in the inner loop, which keeps the message it left on the screen readable while the next
  // choice is typed.
  for (;;) {
    session.screen_title = std::string(title);
    session.title_style = 2;
    draw_screen_frame(session);
    int row = 3;
    // Entries take every second row: entry 1 is on row 3, entry 2 on row 5, and a sixth on row 13.
    for (std::size_t i = 0; i < entries.size(); ++i, row += 2) {
      print_at_row(session, row, 1, pair::message,
                   "    " + std::to_string(i + 1) + " - " + std::string(entries[i].label));
    }
    if (below) below(session);

    FieldParams choice;
    choice.field_type = field_kind::menu_choice;
    choice.min = 1;
    choice.max = static_cast<double>(entries.size());
    for (;;) {
      session.screen.color_pair(pair::message);
      const EditResult result = edit_field(session, choice);
      if (result.kind == EditResult::Kind::dos_function) {
        perform_dos_function(session);
        break;  // draw the menu again
      }
      if (result.kind != EditResult::Kind::accepted) continue;
      const auto picked = static_cast<std::size_t>(text_value(result.field_value));
      // Guards the index below: choice 3 runs entries[2], while 0 would wrap round to a huge
      // index.
      if (picked < 1 || picked > entries.size()) continue;
      // The message of an earlier failed start goes only once a valid choice is made, before its
      // entry can write a new one.
      blank_row(session, standin_row::not_built);
      blank_row(session, standin_row::looked_for);
      entries[picked - 1].act(session);
    }
  }
}

void show_returned_from(Session& session) {
  const std::string& returned = session.state.option_texts[returned_from_entry];
  if (returned.empty()) return;
  print_at_row(session, standin_row::returned_from, 5, pair::message, "Returned from: ");
  session.screen.color_pair(pair::normal);
  // The name continues on the label's row, so the room left is measured from the cursor's present
  // column, not from column 5.
  session.screen.print(fitted(returned, session.screen.col()));
}

// Clears the screen and leaves to the shell.
[[noreturn]] void exit_to_system(Session& session) {
  session.screen.color(7, 0);
  session.screen.cls();
  throw ExitToSystem{};
}

}  // namespace

std::string program_display_name(std::string_view target) {
  std::string name = executable_name_for(target);
  // The character goes in as unsigned char because std::toupper is undefined for negative values,
  // which a plain char above 127 can have.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// Returns only when the program is not found; otherwise it throws. `prepare` may be empty.
void start_if_built(Session& session, const std::string& target,
                    const std::function<void(SharedState&)>& prepare) {
  if (find_program(target, session.state.program_path)) {
    // The state is changed only once the program is known to be there, so a failed start leaves
    // the settings as they were.
    if (prepare) prepare(session.state);
    throw StartProgram{target};
  }
  // The report programs of this port come one by one; until one is there
  // the menu says so instead of showing the error screen for it.
  beep(session);
  blank_row(session, standin_row::not_built);
  blank_row(session, standin_row::looked_for);
  print_at_row(session, standin_row::not_built, 5, pair::warning,
               program_display_name(target) + " IS NOT BUILT YET");
  // A target with a directory names that directory, up to and including its last slash; a bare
  // name was looked for in more than one place, and the text says so.
  const std::string where =
      target.find('/') == std::string::npos
          ? "(looked for " + executable_name_for(target) + " here and beside this program)"
          : "(looked for " + target.substr(0, target.rfind('/') + 1) + executable_name_for(target) +
                ")";
  print_at_row(session, standin_row::looked_for, 5, pair::normal, where);
  session.screen.color_pair(pair::normal);
  session.keyboard.present_if_changed();
  session.console.pause_turns(checked_whole(session.state.delay_count, 0, LONG_MAX));
}

void reports_menu_screen(Session& session) {
  // Builds an entry's action. `name` and `prepare` are moved into the returned function because it
  // runs long after this call has ended; the inner function can capture by reference, as
  // start_if_built uses it before returning or throwing.
  auto report = [](std::string name, std::function<void(SharedState&)> prepare = {}) {
    return [name = std::move(name), prepare = std::move(prepare)](Session& s) {
      start_if_built(s, s.state.program_path + name, [&](SharedState& state) {
        // Cleared on every start from this menu, so that a name left by an earlier return is not
        // shown again as if it were new.
        state.option_texts[returned_from_entry].clear();
        if (prepare) prepare(state);
      });
    };
  };
  // The first two entries start the same program and differ only in entry 65. The first empties it
  // explicitly, since "TITLES" from an earlier choice would otherwise still be set.
  const std::vector<MenuEntry> entries{
      {"Print Movie Listing",
       report("MOVLIST.EXE", [](SharedState& s) { s.option_texts[movlist_mode_entry] = ""; })},
      {"Print Titles' Listing",
       report("MOVLIST.EXE",
              [](SharedState& s) { s.option_texts[movlist_mode_entry] = "TITLES"; })},
      {"Print Merchandise Listing", report("MERLIST.EXE")},
      {"Franchise Reports Menu", report("FRMENU.EXE")},
      {"Exit to System", [](Session& s) { exit_to_system(s); }},
      {"Look at the Settings Block", report("LOOK.EXE")},
  };
  run_menu(session, "REPORTS MENU", entries, show_returned_from);
}

void franchise_menu_screen(Session& session) {
  const std::vector<MenuEntry> entries{
      {"Print Franchise Reports",
       [](Session& s) { start_if_built(s, s.state.program_path + "FRPRINT.EXE"); }},
      {"Return to Reports Menu",
       [](Session& s) {
         // The name stored here is what show_returned_from displays when the reports menu comes
         // up.
         start_if_built(s, s.state.program_path + "MENU.EXE", [](SharedState& state) {
           state.option_texts[returned_from_entry] = "FRMENU";
         });
       }},
  };
  run_menu(session, "FRANCHISE REPORTS MENU", entries, {});
}

void settings_look_screen(Session& session) {
  const SharedState& state = session.state;
  auto path_text = [](const std::string& path) {
    return path.empty() ? std::string("(the current directory)") : path;
  };
  // The stored network text and the file-opening mode are shown side by side, as the mode comes
  // from network_mode() and not from this text.
  std::string network = state.option_texts[66].empty() ? "(none)" : state.option_texts[66];
  network += state.network_mode() ? "  (files opened shared)" : "  (files opened the ordinary way)";
  std::string drawer = state.cash_drawer.empty() ? "(not set)" : state.cash_drawer;
  // The device is added only when the setting is exactly "ON"; an empty device name shows the
  // default one.
  if (state.cash_drawer == "ON") {
    drawer += "  (" +
              (state.platform.cash_drawer_device.empty() ? std::string(default_cash_drawer_device)
                                                         : state.platform.cash_drawer_device) +
              ")";
  }
  struct Line {
    int row;
    std::string_view label;
    std::string value;
  };
  // The values are gathered once, before the loop. They stay right on a redraw because a failed
  // start does not run its `prepare`.
  const Line lines[] = {
      {4, "DATA PATH", path_text(state.data_path)},
      {5, "PROGRAM PATH", path_text(state.program_path)},
      {6, "SORT PATH", path_text(state.sort_path)},
      {8, "DISPLAY TYPE", state.display_type},
      {9, "NETWORK TYPE", network},
      {10, "PRINTER OUTPUT", state.platform.printer_output},
      {11, "ERROR SOUND", state.error_sound},
      {12, "CASH DRAWER", drawer},
      {14, "RETURNED FROM", state.option_texts[returned_from_entry]},
      {15, "COMPANY NAME", state.company_lines[1]},
  };

  for (;;) {
    session.screen_title = "SETTINGS BLOCK";
    session.title_style = 2;
    draw_screen_frame(session);
    for (const Line& line : lines) {
      std::string caption(line.label);
      // Right-aligns the labels: "DATA PATH" has 9 characters and gets 7 blanks. With ": " the
      // caption fills columns 1 to 18, so values start at 19. A label over 16 characters would
      // make the unsigned subtraction wrap and insert throw.
      caption.insert(0, 16 - caption.size(), ' ');
      print_at_row(session, line.row, 1, pair::message, caption + ": ");
      print_at_row(session, line.row, 19, pair::normal, line.value);
    }
    print_at_row(session, 24, 1, pair::message, "Press any key to return to the menu...");
    session.screen.color_pair(pair::warning);
    session.screen.print(session.state.cursor_block);
    session.keyboard.wait_key();
    start_if_built(session, session.state.program_path + "MENU.EXE",
                   [](SharedState& s) { s.option_texts[returned_from_entry] = "LOOK"; });
    // MENU is not there: the message stays up until the next key.
    session.keyboard.wait_key();
  }
}

namespace {

// `screen` is one of the looping functions above; the members not set here keep the defaults of
// ProgramDefinition.
ProgramDefinition standin(std::string name, std::string description, void (*screen)(Session&)) {
  ProgramDefinition definition;
  definition.program_name = std::move(name);
  definition.description = std::move(description);
  definition.main_screen = screen;
  return definition;
}

}  // namespace

ProgramDefinition menu_program() {
  return standin("MENU.EXE",
                 "Reports menu (stand-in): starts the movie, titles' and merchandise listings "
                 "and the franchise reports menu.",
                 reports_menu_screen);
}

ProgramDefinition frmenu_program() {
  return standin("FRMENU.EXE",
                 "Franchise reports menu (stand-in): starts FRPRINT or goes back to MENU.",
                 franchise_menu_screen);
}

ProgramDefinition look_program() {
  return standin("LOOK.EXE",
                 "Shows the main members of the settings block, then goes back to MENU.",
                 settings_look_screen);
}

}  // namespace qvm
