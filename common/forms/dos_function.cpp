#include "common/forms/dos_function.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/forms/field_editor.h"
#include "common/screen/keyboard_codes.h"
#include "common/screen/program_step.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/cp437.h"

extern char** environ;

namespace qvm {

namespace {

// While the command runs, Ctrl-C and Ctrl-Backslash at the terminal are for the
// command, not for this program, as with system().
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~IgnoreTerminalSignals() {
    ::sigaction(SIGINT, &saved_int_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  IgnoreTerminalSignals(const IgnoreTerminalSignals&) = delete;
  IgnoreTerminalSignals& operator=(const IgnoreTerminalSignals&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

}  // namespace

void CommandRunner::run(const std::string& command) {
  // The screen is cleared before the command runs, as on the original; the
  // terminal has just been given back, so this goes to it directly.
  if (::isatty(STDOUT_FILENO) == 1) {
    static constexpr char clear_screen[] = "\x1b[H\x1b[2J";
    (void)!::write(STDOUT_FILENO, clear_screen, sizeof clear_screen - 1);
  }
  std::vector<std::string> args;
  if (command.empty()) {
    const char* shell = std::getenv("SHELL");
    args.emplace_back(shell != nullptr && *shell != '\0' ? shell : "/bin/sh");
  } else {
    // The typed text is one argument of the shell, exactly as typed.
    args = {"/bin/sh", "-c", cp437_to_utf8(command)};
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  IgnoreTerminalSignals while_it_runs;
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) throw BasicError(error_code_from_errno(err, IoContext::open_for_reading), args[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void CommandRunner::wait_for_return(std::string_view prompt) {
  // The terminal is given back to the shell at this point, so the prompt goes
  // straight to it: the command's output stays visible above it.
  const std::string shown = "\r\n" + cp437_to_utf8(prompt) + "\x1b[5;1;37m\u2588\x1b[0m";
  (void)!::write(STDOUT_FILENO, shown.data(), shown.size());
  termios saved{};
  const bool is_terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // no input left: nothing to wait for
    if (c == '\r' || c == '\n') break;
    if (c == '\x1b') {
      // A lone Esc is the key; Esc followed by more bytes is a function or
      // cursor key, which beeps like any other key.
      termios probe{};
      bool more = false;
      if (is_terminal && ::tcgetattr(STDIN_FILENO, &probe) == 0) {
        probe.c_cc[VMIN] = 0;
        probe.c_cc[VTIME] = 1;  // a tenth of a second
        ::tcsetattr(STDIN_FILENO, TCSANOW, &probe);
        char rest[16];
        while (::read(STDIN_FILENO, rest, sizeof rest) > 0) more = true;
        probe.c_cc[VMIN] = 1;
        probe.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &probe);
      }
      if (!more) break;
    }
    (void)!::write(STDOUT_FILENO, "\a", 1);
  }
  if (is_terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The prompt goes again: the command's output stays, and the cursor is at
  // the start of a clean line, where the shell's prompt lands when the
  // program ends.
  static constexpr char clean_line[] = "\r\x1b[2K";
  (void)!::write(STDOUT_FILENO, clean_line, sizeof clean_line - 1);
}

CommandRunner& system_command_runner() {
  static CommandRunner runner;
  return runner;
}

namespace {

std::string current_directory_text() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string() : utf8_to_cp437(here.string());
}

// The command field: a text of 30 at row 5, column 31, Esc ending it with
// escape action 3. Function keys and Ctrl-D have no destination here, so
// they start the field over.
EditResult edit_command(Session& session) {
  FieldParams field;
  field.field_type = field_kind::text;
  field.row = 5;
  field.col = 31;
  field.length = 30;
  field.escape_action = 3;
  for (;;) {
    EditResult result = edit_field(session, field);
    if (result.kind == EditResult::Kind::accepted || result.kind == EditResult::Kind::escape) {
      return result;
    }
  }
}

}  // namespace

int perform_dos_function(Session& session, CommandRunner& runner) {
  Screen& screen = session.screen;
  for (;;) {
    session.screen_title = "PERFORM DOS FUNCTION";
    session.title_style = 2;
    draw_screen_frame(session);
    screen.color_pair(pair::message);
    screen.locate(24, 1);
    screen.print("[Esc] = Exit.");
    screen.locate(3, 1);
    screen.print("Current drive and directory: " + current_directory_text());
    screen.locate(9, 1);
    screen.print("Pressing [ENTER] without a command will cause you to exit to DOS.  To return");
    screen.locate(10, 1);
    screen.print("to the program, enter \"EXIT\" at the DOS prompt.");
    screen.locate(5, 1);
    screen.print("Enter DOS function to perform: ");
    // The frame switched Caps Lock on. The command processor of DOS did not
    // mind the case of a command; the shell does ("ls" is not "LS"), so the
    // command is taken as typed.
    session.keyboard.set_caps_lock(false);

    const EditResult result = edit_command(session);
    if (result.kind == EditResult::Kind::escape) return result.action;
    const std::string& command = result.field_value;

    screen.cls();
    if (command.empty()) {
      screen.locate(1, 1);
      screen.set_cursor_visible(true);
    }
    {
      ProgramStep step(session, place::dos_function);
      session.keyboard.present_if_changed();
      session.console.suspend();
      try {
        runner.run(command);
        // On a terminal the prompt is shown under the command's output
        // before the screen comes back; headless, it goes on the screen.
        if (!command.empty() && !session.console.headless()) {
          runner.wait_for_return("Press [ENTER] to return to QVM Plus...");
        }
      } catch (...) {
        session.console.resume();
        throw;
      }
      session.console.resume();
    }
    if (!command.empty() && !session.console.headless()) continue;

    screen.color_pair(pair::message);
    screen.locate(25, 1);
    screen.set_cursor_visible(false);
    if (!command.empty()) {
      screen.print("Press [ENTER] to return to QVM Plus...");
      // Colour 31 on the background of the message colour: blinking bright
      // white.
      screen.color(31, screen.colors().background(pair::message));
      screen.print(session.state.cursor_block);
      for (;;) {
        const Key key = session.keyboard.wait_key();
        if (key == Key::character(key::enter) || key == Key::character(key::esc)) break;
        beep(session);
      }
    }
  }
}

}  // namespace qvm
