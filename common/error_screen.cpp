/*
 * Shows a failure on the whole screen and turns the user's key into the exception that decides
 * what runs next. error_screen first settles the file name and the failing place, then prints the
 * labelled lines from row 3 down, and finally goes back to row 3 to put the text from
 * error_cause_text beside the error number. After that it waits for a key, and control leaves by a
 * throw.
 */
#include "common/error_screen.h"

#include "common/basic_text.h"
#include "common/field_editor.h"
#include "common/keyboard_codes.h"
#include "common/shared_state.h"

namespace qvm {

std::string error_cause_text(int code, std::string_view current_file_name) {
  const std::string file = std::string(current_file_name) + " ";
  // Codes that concern a file end with its name and a blank; the others have a fixed text. An
  // unlisted code gives an empty text, and error_screen then prints no cause.
  switch (code) {
    case error_code::overflow:
      return " OVERFLOW ";
    case error_code::out_of_memory:
      return " OUT OF MEMORY ";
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
    case error_code::file_not_found:
      return " FILE NOT FOUND - " + file;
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
    default:
      return {};
  }
}

namespace {

// The comparison minds upper and lower case, so callers test both forms of a letter.
bool is_key(const Key& key, char c) { return key == Key::character(static_cast<std::uint8_t>(c)); }

// A label in the message colour followed by its value in the field colour,
// then the next line.
void print_labelled(Screen& screen, std::string_view label, std::string_view value) {
  screen.color_pair(pair::message);
  screen.print(label);
  screen.color_pair(pair::field);
  screen.print(value);
  // Back to the message colour before the line ends, so that the caller's next text does not start
  // in the field colour.
  screen.color_pair(pair::message);
  screen.new_line();
}

}  // namespace

void error_screen(Session& session, const BasicError& error) {
  Screen& screen = session.screen;
  if (session.state.error_sound != "OFF") session.console.sound(SoundEvent::error_tune);
  // Must come before the cause text is built, which reads this name. An error without a file name
  // leaves the session's earlier one in place.
  if (!error.file_name().empty()) session.current_file_name = error.file_name();
  // The error's own place wins; 0 means that it carries none, and the number left behind by the
  // innermost ProgramStep is used.
  const int failing_place = error.place() != 0 ? error.place() : session.failing_place;

  // The whole screen is the text area already: this screen model has no
  // smaller one.
  session.screen_title = "ERROR DETECTED";
  session.title_style = 3;
  draw_screen_frame(session);

  screen.color_pair(pair::message);
  screen.locate(23, 1);
  screen.print("Note:  If you can't reset from this error by pressing [ENTER], press [X] to");
  screen.locate(24, 1);
  screen.print("re-start the program.");

  const std::string counter_1 = number_text(static_cast<float>(session.loop_counter_1));
  const std::string counter_2 = number_text(static_cast<float>(session.loop_counter_2));
  screen.locate(3, 1);
  print_labelled(screen, "           ERROR NUMBER: ",
                 " " + number_text(static_cast<float>(error.code())) + "/" + counter_1 + "/" +
                     counter_2 + " ");
  screen.new_line();
  // str_text brings its own blank in front of a non-negative number, so none is added here as it
  // is for the other values.
  print_labelled(screen,
                 "         ON LINE NUMBER: ", str_text(static_cast<float>(failing_place)) + " ");
  screen.new_line();
  print_labelled(screen, "             IN PROGRAM: ", " " + session.program_name + " ");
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

  const std::string cause = error_cause_text(error.code(), session.current_file_name);
  if (!cause.empty()) {
    // The label takes columns 1 to 25 and the value follows. For a two-digit code with both
    // counters 0, the value " 61/0/0 " fills columns 26 to 33 and the cause starts at 34 + 1 + 1 =
    // 36. Longer counters push it to the right by their extra digits.
    const auto column = 34 + static_cast<int>(counter_1.size() + counter_2.size());
    screen.color_pair(pair::field);
    screen.locate(3, column);
    screen.print(cause);
  }

  screen.color_pair(pair::normal);
  // The loop has no normal end. The three thrown types carry the user's choice to the caller, so a
  // handler in between must let them pass.
  for (;;) {
    const Key key = session.keyboard.wait_key();
    if (is_key(key, 'D') || is_key(key, 'd')) {
      throw StartProgram{session.state.program_path + "LOOK.EXE"};
    }
    if (is_key(key, 'X') || is_key(key, 'x')) {
      screen.cls();
      throw ExitToSystem{};
    }
    if (key == Key::character(key::enter) || key == Key::character(key::esc)) {
      throw RestartProgram{};
    }
    beep(session);
  }
}

}  // namespace qvm
