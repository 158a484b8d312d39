#include "common/printing/printing.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/forms/field_editor.h"
#include "common/printing/print_record.h"
#include "common/screen/keyboard_codes.h"
#include "common/screen/screen.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/cp437.h"

namespace qvm {

namespace {

constexpr std::string_view print_run_keys = "[Esc] = Abort & Exit.      [H] = Hold Print.";
constexpr std::string_view holding_keys = "[Esc] = Abort & Exit.       [C] = Continue Printing. ";
constexpr std::string_view continued_keys =
    "[Esc] = Abort & Exit.      [H] = Hold Printing.       ";

void print_at_row(Screen& screen, int row, std::string_view text) {
  screen.locate(row, 1);
  screen.print(text);
}

void print_cursor_block(Session& session) {
  session.screen.color_pair(pair::warning);
  session.screen.print(session.state.cursor_block);
}

// "H" held the print run: the continue keys, until "C" goes on or Esc
// abandons the report (RestartProgram; the job is ended as interrupted by
// whoever holds it on the way out).
void hold_print_run(Session& session) {
  Screen& screen = session.screen;
  screen.color_pair(pair::message);
  print_at_row(screen, 24, holding_keys);
  print_cursor_block(session);
  screen.color_pair(pair::message);
  for (;;) {
    const Key held = session.keyboard.wait_key();
    if (held == Key::character(key::esc)) throw RestartProgram{};
    if (held == Key::character('C')) break;
    beep(session);
  }
  print_at_row(screen, 24, continued_keys);
}

// The print run's keys while the printer waits for a sink that takes nothing
// for now: Esc abandons, "H" holds (true: the time-out starts over), Ctrl-C
// is the break. Leaving by an exception ends the job as interrupted.
bool poll_keys_while_waiting(Session& session) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (!key) return false;
  if (*key == Key::character(key::esc)) throw RestartProgram{};
  if (*key == Key::character(key::ctrl_c)) ctrl_c_screen(session);
  if (*key != Key::character('H')) return false;
  hold_print_run(session);
  return true;
}

}  // namespace

std::string output_row_text(std::string_view setting) {
  std::string text = "Output: " + utf8_to_cp437(output_description(setting));
  // The row's 80 columns; a longer destination keeps its end.
  if (text.size() > 80) text = "Output: ..." + text.substr(text.size() - 69);
  return text;
}

void check_printer_screen(Session& session, PrinterPort& printer, std::string_view report_name) {
  Screen& screen = session.screen;
  beep(session);
  session.screen_title = "CHECK PRINTER";
  session.title_style = 3;
  draw_screen_frame(session);

  screen.color_pair(pair::message);
  print_at_row(screen, 24, "[Esc] = Abort & Exit.");
  print_at_row(screen, 3, "Report To Print: ");
  screen.color_pair(pair::normal);
  screen.print(report_name);
  // Where the report will go, on a row the screen leaves empty.
  screen.color_pair(pair::message);
  print_at_row(screen, output_row, output_row_text(printer.output()));
  print_at_row(screen, 7, "Check to make sure:");
  print_at_row(screen, 9, "   your printer is on,");
  print_at_row(screen, 10, "      your printer has paper,");
  print_at_row(screen, 11, "         and the paper is aligned.");
  print_at_row(screen, 15, "Press [ENTER] when ready to print...");
  print_cursor_block(session);

  for (;;) {
    const Key key = session.keyboard.wait_key();
    if (key == Key::character(key::esc)) throw RestartProgram{};
    if (key == Key::character(key::enter)) break;
    beep(session);
  }

  screen.color_pair(pair::normal);
  print_at_row(screen, 15, std::string(75, ' '));
  screen.color_pair(pair::message);
  print_at_row(screen, 24, print_run_keys);
  printer.set_wait_hook([&session] { return poll_keys_while_waiting(session); });
  printer.set_report(std::string(report_name));
  printer.set_job_end_hook([&session](const PrintedJob& job) { record_printed_job(session, job); });
  printer.begin_job();
}

void poll_print_keys(Session& session, PrinterPort& printer) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (!key) return;
  if (*key == Key::character(key::esc)) {
    printer.print(session.state.form_feed_text);
    printer.discard_job();
    throw RestartProgram{};
  }
  if (*key != Key::character('H')) return;
  try {
    hold_print_run(session);
  } catch (...) {
    printer.discard_job();
    throw;
  }
}

}  // namespace qvm
