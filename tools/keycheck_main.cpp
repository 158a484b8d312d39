// keycheck: shows, for every key pressed, the key code the report programs
// receive, together with the character set and the colours as this terminal
// draws them, so that a store can check its terminal before it relies on it.
// Esc twice or Ctrl-C ends it.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <string>

#include "common/screen/keyboard_codes.h"
#include "common/screen/screen.h"
#include "common/screen/terminal_console.h"
#include "tools/tool_command_line.h"

namespace {

using qvm::Key;

// The log fills rows 7 to 16, between the column heading on row 6 and the character table that
// starts on row 18. Raising log_lines or log_top far enough would overwrite that table.
constexpr int log_top = 7;
constexpr int log_lines = 10;

constexpr std::uint8_t frame_colour = 9;    // bright blue
constexpr std::uint8_t title_colour = 14;   // yellow
constexpr std::uint8_t label_colour = 3;    // cyan
constexpr std::uint8_t text_colour = 7;     // light grey
constexpr std::uint8_t latest_colour = 15;  // white
// The blink bit 0x80 plus colour 14, so this is title_colour, blinking.
constexpr std::uint8_t blink_colour = 0x8E;

// Names of the extended keys a PC keyboard sends, by second byte.
std::string extended_name(std::uint8_t code) {
  // Code 59 gives 59 - 58 = 1, "F1", and 68 gives "F10". F11 and F12 lie outside this run and are
  // named in the switch.
  if (code >= qvm::key::f1 && code <= qvm::key::f10) return "F" + std::to_string(code - 58);
  // The upper bound is exclusive because Alt-0 follows Alt-9: 129 - 119 would read "Alt-10", so
  // the switch names it instead.
  if (code >= qvm::key::alt_1 && code < qvm::key::alt_0) return "Alt-" + std::to_string(code - 119);
  switch (code) {
    case 15:
      return "Shift-Tab";
    case 71:
      return "Home";
    case 72:
      return "Up";
    case 73:
      return "PgUp";
    case 75:
      return "Left";
    case 76:
      return "Centre";
    case 77:
      return "Right";
    case 79:
      return "End";
    case 80:
      return "Down";
    case 81:
      return "PgDn";
    case 82:
      return "Ins";
    case 83:
      return "Del";
    case 115:
      return "Ctrl-Left";
    case 116:
      return "Ctrl-Right";
    case 117:
      return "Ctrl-End";
    case 118:
      return "Ctrl-PgDn";
    case 119:
      return "Ctrl-Home";
    case 129:
      return "Alt-0";
    case 130:
      return "Alt-minus";
    case 131:
      return "Alt-=";
    case 132:
      return "Ctrl-PgUp";
    case 133:
      return "F11";
    case 58:
      return "Caps Lock (F12)";
    default:
      break;
  }
  // The Alt keys of the letter and punctuation rows, by scan code.
  static const std::string rows[] = {"QWERTYUIOP[]", "ASDFGHJKL;'`", "\\ZXCVBNM,./"};
  // The scan code of the first character in the row at the same index, so the two arrays must stay
  // in step. Code 44 is 28 past row 0 and 14 past row 1, beyond their 12 characters, but 1 past
  // row 2, which gives "Alt-Z".
  static const int first_codes[] = {16, 30, 43};
  for (int r = 0; r < 3; ++r) {
    const int offset = code - first_codes[r];
    if (offset >= 0 && offset < static_cast<int>(rows[r].size()))
      return std::string("Alt-") + rows[r][static_cast<std::size_t>(offset)];
  }
  // A code without a name is still useful to the reader, since describe prints its number next to
  // this word.
  return "extended";
}

// The named keys come first because they share codes with Ctrl combinations: 8 is also Ctrl-H and
// 13 is also Ctrl-M, and the program cannot tell them apart.
std::string character_name(std::uint8_t c) {
  switch (c) {
    case 8:
      return "Backspace";
    case 9:
      return "Tab";
    case 13:
      return "Enter";
    case 27:
      return "Esc";
    case 32:
      return "Space";
    default:
      break;
  }
  if (c == 0) return "Ctrl-@";
  if (c < 27) return std::string("Ctrl-") + static_cast<char>('A' + c - 1);
  // Only 28 to 31 get here, as 27 was named Esc above; 28 gives '@' + 28 = 92, "Ctrl-\".
  if (c < 32) return std::string("Ctrl-") + static_cast<char>('@' + c);
  return std::string("'") + static_cast<char>(c) + "'";  // the CP437 character itself
}

// One line of the key list: name, kind and the code(s) the programs see.
std::string describe(const Key& key) {
  // One 80-column row plus the terminating zero; snprintf cuts off anything longer. The field
  // widths in both formats line up with the heading that draw_fixed_parts puts on row 6.
  char line[81];
  if (key.is_extended()) {
    std::snprintf(line, sizeof line, "  %-16s extended   0, %d",
                  extended_name(key.extended).c_str(), key.extended);
  } else {
    std::snprintf(line, sizeof line, "  %-16s character  %d", character_name(key.code).c_str(),
                  key.code);
  }
  return line;
}

std::string colour_text(qvm::ColourSupport support) {
  switch (support) {
    case qvm::ColourSupport::sixteen:
      return "16 colours";
    case qvm::ColourSupport::eight:
      return "8 colours, bright ones in bold";
    case qvm::ColourSupport::monochrome:
      return "no colours";
  }
  return "";
}

// Called once, before the first key. The parts stay on screen because draw_log clears nothing but
// its own rows.
void draw_fixed_parts(qvm::VideoMemory& video, const qvm::TerminalConsole& console) {
  const std::string frame_line(qvm::screen_cols, static_cast<char>(205));  // ═
  qvm::print_at(video, 0, frame_line, 1, 1, frame_colour);
  qvm::print_at(video, 0, "  KEY CHECK  ", 1, 7, title_colour);
  qvm::print_at(video, 0,
                "Press keys to see the key codes the programs receive from this terminal.", 3, 1,
                latest_colour);
  qvm::print_at(video, 0, "Press Esc twice or Ctrl-C to end.", 4, 1, title_colour);
  qvm::print_at(video, 0, "  Key              Kind       Code", 6, 1, label_colour);

  qvm::print_at(video, 0, "Characters:", 18, 1, label_colour);
  for (int code = 0; code < 256; ++code) {
    // Four rows of 64 codes, rows 18 to 21 and columns 13 to 76. Code 200 goes to row 18 + 3 = 21,
    // column 13 + 8 = 21.
    video.set_cell(18 + code / 64, 13 + code % 64, static_cast<std::uint8_t>(code), text_colour);
  }
  qvm::print_at(video, 0, frame_line, 22, 1, frame_colour);

  qvm::print_at(video, 0, "Colours:", 23, 1, label_colour);
  for (int colour = 0; colour < 16; ++colour) {
    const std::string swatch(3, static_cast<char>(219));  // █
    qvm::print_at(video, 0, swatch, 23, 13 + colour * 4, colour);
  }
  qvm::print_at(video, 0, "Blinking:", 24, 1, label_colour);
  qvm::print_at(video, 0, " BLINK ", 24, 13, blink_colour);
  qvm::print_at(video, 0, "Terminal:", 25, 1, label_colour);
  qvm::print_at(video, 0, console.terminal_name() + ", " + colour_text(console.colour_support()),
                25, 13, text_colour);
}

void draw_log(qvm::VideoMemory& video, const std::deque<std::string>& log) {
  qvm::clear_window(video, log_top, 1, log_top + log_lines - 1, qvm::screen_cols);
  // The list is aligned to the bottom, newest line last: three entries start at row 14 and end at
  // row 16. More than log_lines entries would start above log_top, so run trims the log before
  // each call.
  int row = log_top + log_lines - static_cast<int>(log.size());
  for (std::size_t i = 0; i < log.size(); ++i, ++row) {
    const bool latest = i + 1 == log.size();
    qvm::print_at(video, 0, log[i], row, 1, latest ? latest_colour : text_colour);
  }
}

int run(const qvm::TerminalOptions& options) {
  qvm::TerminalConsole console(options);
  qvm::VideoMemory video;
  draw_fixed_parts(video, console);
  std::deque<std::string> log;
  bool esc_pending = false;
  for (;;) {
    // Presenting at the top of the loop shows the fixed parts before any key arrives, and shows
    // each key's log line before the next read.
    console.present(video);
    const auto key = console.read_key(-1);
    // An empty result changes neither the log nor esc_pending.
    if (!key) continue;
    if (*key == Key::character(qvm::key::ctrl_c)) return 0;
    const bool esc = *key == Key::character(qvm::key::esc);
    if (esc && esc_pending) return 0;
    // Any other key resets this, so Esc, A, Esc does not end the program. The first Esc is logged
    // like other keys.
    esc_pending = esc;
    log.push_back(describe(*key));
    if (log.size() > log_lines) log.pop_front();
    draw_log(video, log);
  }
}

// Must agree with the values that run and main return.
constexpr const char* exit_statuses =
    "  0  ended with Esc twice or Ctrl-C\n"
    "  1  the terminal failed\n"
    "  2  bad options, or standard input and output are not a terminal\n";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Shows the key codes the report programs receive from this terminal.", "keycheck"};
  int escape_delay_ms = 25;
  // An Esc byte can be the Esc key itself or the start of a longer key sequence, and only the wait
  // tells them apart.
  app.add_option("--escape-delay", escape_delay_ms,
                 "milliseconds an Esc waits for the rest of a key (slow connections need more)")
      ->check(CLI::Range(1, 2000));
  if (const auto status = qvm::parse_tool_command_line(app, exit_statuses, argc, argv)) {
    return *status;
  }

  // Checked before run constructs the console.
  if (!qvm::TerminalConsole::stdio_is_terminal()) {
    std::cerr << "keycheck: standard input and output must be a terminal\n";
    return qvm::tool_exit::bad_arguments;
  }
  qvm::TerminalOptions options;
  options.escape_delay_ms = escape_delay_ms;
  try {
    // The console is local to run, so after an exception it has been destroyed by the time the
    // handler prints the message.
    return run(options);
  } catch (const std::exception& error) {
    std::cerr << "keycheck: " << error.what() << '\n';
    return qvm::tool_exit::failed;
  }
}
