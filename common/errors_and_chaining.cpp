#include "common/errors_and_chaining.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <vector>

#include "common/basic_text.h"
#include "common/cp437.h"
#include "common/field_editor.h"
#include "common/keyboard_codes.h"
#include "common/shared_state.h"

extern char** environ;

namespace qvm {

// ---------------------------------------------------------------------------
// Error screen

std::string error_cause_text(int code, std::string_view current_file_name) {
  const std::string file = std::string(current_file_name) + " ";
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

void error_screen(Session& session, const BasicError& error) {
  Screen& screen = session.screen;
  if (session.state.error_sound != "OFF") session.console.sound(SoundEvent::error_tune);
  if (!error.file_name().empty()) session.current_file_name = error.file_name();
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
    const auto column = 34 + static_cast<int>(counter_1.size() + counter_2.size());
    screen.color_pair(pair::field);
    screen.locate(3, column);
    screen.print(cause);
  }

  screen.color_pair(pair::normal);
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

// ---------------------------------------------------------------------------
// Starting the next program

std::string executable_name_for(std::string_view program_name) {
  std::string name(program_name);
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

namespace {

bool is_executable_file(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> running_program_directory() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view target) {
  const std::string text(target);
  const std::string name = executable_name_for(text);
  if (name.empty()) return std::nullopt;
  const auto slash = text.rfind('/');
  if (slash != std::string::npos) {
    const std::string directory = slash == 0 ? "/" : text.substr(0, slash);
    const std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (is_executable_file(candidate)) return candidate;
    return std::nullopt;
  }
  const std::filesystem::path here = std::filesystem::path(".") / name;
  if (is_executable_file(here)) return here;
  if (const auto beside = running_program_directory()) {
    const std::filesystem::path candidate = *beside / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::filesystem::path handover_file_for(long pid) {
  return private_run_directory() / ("handover-" + std::to_string(pid) + ".json");
}

void start_program(Session& session, std::string_view target, HeadlessStart headless) {
  ProgramStep step(session, place::program_start);
  const std::string name(target);
  if (session.console.headless() && headless == HeadlessStart::record) {
    std::cerr << "start: " << cp437_to_utf8(name) << std::endl;
    return;
  }

  const std::optional<std::filesystem::path> executable = find_program(name);
  if (!executable) throw BasicError(error_code::file_not_found, name);

  // The process keeps its id across the start, so the started program's
  // hand-over file is named after its own id.
  const std::filesystem::path handover = handover_file_for(static_cast<long>(::getpid()));
  write_handover(session.state, handover);
  if (::setenv("QVM_STATE", handover.c_str(), 1) != 0) {
    const int err = errno;
    std::filesystem::remove(handover);
    throw BasicError(error_code_from_errno(err, IoContext::open_for_reading), name);
  }

  session.console.suspend();
  std::string path = executable->string();
  std::vector<char*> argv{path.data(), nullptr};
  ::execv(path.c_str(), argv.data());
  // Still here: the file is there but would not start.
  const int err = errno;
  session.console.resume();
  std::error_code ignored;
  std::filesystem::remove(handover, ignored);
  ::unsetenv("QVM_STATE");
  throw BasicError(error_code_from_errno(err, IoContext::open_for_reading), name);
}

// ---------------------------------------------------------------------------
// DOS-function screen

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
