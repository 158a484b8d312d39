/*
 * Turns a BasicError into a cause text, a one-line report and the error screen that shows the
 * failure. error_screen settles the file name and the failing place, logs the report line, draws
 * the screen and waits for a key. It leaves by throwing, and the run loop in program.cpp turns
 * what it throws into a restart, a program start or an exit. That loop also calls
 * error_report_line for its own messages, so a change to the line's format shows there as well as
 * in the log.
 */
#include "common/runtime/error_screen.h"

#include <cstring>

#include "common/files/state_folder.h"
#include "common/forms/field_editor.h"
#include "common/screen/keyboard_codes.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/cp437.h"

namespace qvm {

// Every text begins and ends with a blank, which sets it off in the field colour. An explanation
// takes the place of both the file name and the record, but only for the three codes that use
// `named`.
std::string error_cause_text(int code, std::string_view current_file_name,
                             std::optional<long> record, std::string_view explanation) {
  std::string file = std::string(current_file_name);
  if (record) file += " RECORD " + std::to_string(*record);
  file += " ";
  // A cause the thrower wrote out says more than the file name alone.
  const std::string named = explanation.empty() ? file : std::string(explanation) + " ";
  switch (code) {
    case error_code::overflow:
      return " OVERFLOW ";
    case error_code::out_of_memory:
      return " OUT OF MEMORY ";
    case error_code::subscript_out_of_range:
      return current_file_name.empty() ? " SUBSCRIPT OUT OF RANGE "
                                       : " SUBSCRIPT OUT OF RANGE - " + file;
    case error_code::division_by_zero:
      return " DIVISION BY ZERO ";
    case error_code::out_of_string_space:
      return " OUT OF STRING SPACE ";
    case error_code::device_timeout:
      return " DEVICE TIMEOUT ";
    case error_code::device_fault:
      return " DEVICE FAULT ";
    case error_code::out_of_paper:
      return " OUT OF PAPER ";
    case error_code::bad_file_number:
      return " BAD FILE NUMBER - " + file;
    case error_code::file_not_found:
      return " FILE NOT FOUND - " + file;
    case error_code::device_io_error:
      return " DEVICE I/O ERROR - " + named;
    case error_code::disk_full:
      return " DISK FULL - " + file;
    case error_code::input_past_end:
      return " INPUT PAST END - " + file;
    case error_code::bad_record_number:
      return " BAD RECORD NUMBER - " + file;
    case error_code::device_unavailable:
      return " DEVICE UNAVAILABLE ";
    case error_code::disk_write_protect:
      return " DISK WRITE PROTECT ";
    case error_code::disk_not_ready:
      return " DISK NOT READY - " + file;
    case error_code::disk_media_error:
      return " DISK MEDIA ERROR - " + file;
    case error_code::permission_denied:
      return " PATH/FILE ACCESS ERROR - " + named;
    case error_code::path_not_found:
      return " PATH NOT FOUND - " + named;
    default:
      // The empty text tells error_screen to print no cause at all.
      return {};
  }
}

std::filesystem::path error_log_path() { return user_state_file("errors.log"); }

// Each part is added only when the error carries it, so the shortest report is program, code and
// place. The caller works out the place, since an error may have none of its own.
std::string error_report_line(const BasicError& error, std::string_view program_name, int place) {
  std::string line = program_label(program_name) + ": error " + std::to_string(error.code());
  if (const std::string_view name = error_code_name(error.code()); !name.empty()) {
    line += " ";
    line += name;
  }
  line += " at " + std::to_string(place);
  if (!error.file_name().empty()) {
    // Without an action the file is introduced by "in", which keeps the line readable.
    line += " " + (error.action().empty() ? std::string("in") : error.action()) + " " +
            error.file_name();
  }
  if (error.has_record()) line += " record " + std::to_string(error.record());
  // A device that is also the file name has been named already and is not repeated.
  if (!error.device().empty() && error.device() != error.file_name()) {
    line += " on " + error.device();
  }
  // The system's reason wins over the thrower's explanation; the explanation is used only when no
  // system error number was kept.
  if (error.system_error() != 0) {
    line += ": ";
    line += std::strerror(error.system_error());
  } else if (!error.explanation().empty()) {
    line += ": " + error.explanation();
  }
  for (const std::string& note : error.notes()) line += "; " + note;
  return line;
}

void append_error_log(std::string_view line) { append_log_line(error_log_path(), line); }

namespace {

bool is_key(const Key& key, char c) { return key == Key::character(static_cast<std::uint8_t>(c)); }

// A label in the message colour followed by its value in the field colour,
// then the next line.
void print_labelled(Screen& screen, std::string_view label, std::string_view value) {
  screen.color_pair(pair::message);
  screen.print(label);
  screen.color_pair(pair::field);
  screen.print(value);
  screen.color_pair(pair::message);
  screen.new_line();
}

}  // namespace

std::string error_log_row(const std::filesystem::path& log) {
  if (log.empty()) return {};
  constexpr std::string_view label = "Error log: ";
  // Converted before it is measured, because a CP437 character is one byte and so one column,
  // while UTF-8 may need several.
  std::string path = utf8_to_cp437(log.string());
  // The row holds 80 columns; a longer path keeps its end, the file's name.
  const std::size_t room = 80 - label.size();
  // The label takes 11 columns and leaves 69. A path of 100 characters loses its first 34 and
  // shows "..." with the last 66, which fills the row exactly.
  if (path.size() > room) path = "..." + path.substr(path.size() - (room - 3));
  return std::string(label) + path;
}

namespace {
// The rows of the error's notes (BasicError::notes), between the
// instructions and the error log's row.
constexpr int error_note_first_row = 16;
// With the log on row 20 the notes have rows 16 to 19, so four of them fit.
constexpr int error_note_last_row = error_log_screen_row - 1;
}  // namespace

void error_screen(Session& session, const BasicError& error) {
  Screen& screen = session.screen;
  if (session.state.error_sound != "OFF") session.console.sound(SoundEvent::error_tune);
  // Set before the cause text is built, which reads the session's name. An error without a file
  // leaves the earlier name standing.
  if (!error.file_name().empty()) session.current_file_name = error.file_name();
  // Place 0 means the error brought none, and the step the session last noted is used.
  const int failing_place = error.place() != 0 ? error.place() : session.failing_place;
  // Logged before anything is drawn, so the report is kept even if drawing the screen fails.
  append_error_log(error_report_line(error, session.program_name, failing_place));

  // The whole screen is the text area already: this screen model has no
  // smaller one.
  session.screen_title = "ERROR DETECTED";
  session.title_style = 3;
  draw_screen_frame(session);

  screen.color_pair(pair::message);
  // Where the line of this error was written, on a row the screen leaves
  // empty, for whoever the store calls for help.
  if (const std::string log_row = error_log_row(error_log_path()); !log_row.empty()) {
    screen.locate(error_log_screen_row, 1);
    screen.print(log_row);
  }
  screen.locate(23, 1);
  screen.print("Note:  If you can't reset from this error by pressing [ENTER], press [X] to");
  screen.locate(24, 1);
  screen.print("re-start the program.");

  // These texts are kept because their lengths also decide where the cause goes on row 3.
  const std::string counter_1 = number_text(static_cast<float>(session.loop_counter_1));
  const std::string counter_2 = number_text(static_cast<float>(session.loop_counter_2));
  screen.locate(3, 1);
  print_labelled(screen, "           ERROR NUMBER: ",
                 " " + number_text(static_cast<float>(error.code())) + "/" + counter_1 + "/" +
                     counter_2 + " ");
  // print_labelled has already ended its line, so this leaves a blank row between the entries.
  screen.new_line();
  print_labelled(screen,
                 "         ON LINE NUMBER: ", str_text(static_cast<float>(failing_place)) + " ");
  screen.new_line();
  print_labelled(screen, "             IN PROGRAM: ", " " + session.program_name + " ");
  // The device entry moves the rest down two rows: the "Press [ENTER]" line stands on row 12
  // without it and on row 14 with it, still above the notes.
  if (!error.device().empty()) {
    screen.new_line();
    print_labelled(screen, "           ERROR DEVICE: ", " " + error.device() + " ");
  }
  screen.color_pair(pair::message);
  screen.new_line();
  screen.new_line();
  screen.print("Record the above information and refer to your user's manual (Appendix F).");
  screen.new_line();
  screen.new_line();
  screen.print("Press [ENTER] to reset...");
  screen.color_pair(pair::warning);
  screen.print(session.state.cursor_block);

  // A subscript error names a file only when it came from reading one; the
  // file last opened may have nothing to do with it.
  const bool names_file =
      error.code() != error_code::subscript_out_of_range || !error.file_name().empty();
  // An empty name makes the subscript text stand alone, without the dash and file.
  const std::string cause = error_cause_text(
      error.code(), names_file ? session.current_file_name : std::string(),
      error.has_record() ? std::optional<long>(error.record()) : std::nullopt, error.explanation());
  if (!cause.empty()) {
    // The cause moves right as the counters grow, so that it stays clear of the numbers printed
    // before it. Two counters of one character each put it in column 36.
    const auto column = 34 + static_cast<int>(counter_1.size() + counter_2.size());
    screen.color_pair(pair::field);
    screen.locate(3, column);
    screen.print(cause);
  }

  // Where the run left what it changed, below the instructions.
  int note_row = error_note_first_row;
  for (const std::string& note : error.notes()) {
    // Notes that do not fit are left off the screen only; the logged line holds them all.
    if (note_row > error_note_last_row) break;
    screen.color_pair(pair::warning);
    screen.locate(note_row++, 1);
    screen.print(note.substr(0, 79));
  }

  screen.color_pair(pair::normal);
  // Nothing breaks out of this loop: it ends when a key's branch throws, or when wait_key does, as
  // when a headless run's key script is used up.
  for (;;) {
    const Key key = session.keyboard.wait_key();
    if (is_key(key, 'D') || is_key(key, 'd')) {
      // The two parts are joined as they are, so program_path must end with its own slash.
      // find_program later reduces LOOK.EXE to the executable name "look".
      throw StartProgram{session.state.program_path + "LOOK.EXE"};
    }
    if (is_key(key, 'X') || is_key(key, 'x')) {
      screen.cls();
      throw ExitToSystem{};
    }
    if (key == Key::character(key::enter) || key == Key::character(key::esc)) {
      // The run loop answers this by clearing the failing place and showing the main screen;
      // start-up is not run again.
      throw RestartProgram{};
    }
    beep(session);
  }
}

}  // namespace qvm
