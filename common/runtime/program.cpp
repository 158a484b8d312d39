#include "common/runtime/program.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "common/files/regular_file.h"
#include "common/printing/printing.h"
#include "common/runtime/error_screen.h"
#include "common/runtime/program_start.h"
#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/terminal_console.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/cp437.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

constexpr const char* version_text = QVM_VERSION;

// The classic "internal error", for a failure of the program itself that
// has no code of its own.
constexpr int internal_error = 51;
constexpr int subscript_out_of_range = 9;

constexpr const char* exit_status_help =
    "Exit status:\n"
    "  0  the program ended, was left with X, or its key script ran out\n"
    "  2  bad options, key script or --today date, or a terminal that cannot draw\n"
    "     the screens (TERM=dumb)\n"
    "  3  a headless run ended by starting another program (named on standard error)\n"
    "  4  start-up failed: no settings block (settings file, hand-over or configuration\n"
    "     files) or no terminal\n"
    "  5  the run ended but --screen-dump or --attr-dump could not be written\n"
    "  6  the error screen was left with X, or a headless run ended on it (the error\n"
    "     on standard error: program, error, place, file or device, the system's\n"
    "     reason); docs/errors.md says what each error number means and what to do\n"
    "  7  with --require-report, a headless run delivered no report (the screen its\n"
    "     keys ran out on, on standard error)\n"
    "The keys of every screen: docs/keys.md. Scheduled runs: docs/scheduling.md.\n"
    "Error numbers: docs/errors.md.\n";

struct Options {
  std::string config;
  std::string state;
  std::string keys;
  std::string keys_file;
  std::string screen_dump;
  std::string attr_dump;
  std::string printer;
  std::string export_output;
  std::string today;
  bool chain = false;
  bool require_report = false;
};

// ---------------------------------------------------------------------------
// How one attempt at running a part of the program ended.

struct Returned {};
struct Restart {};
struct Leave {};
struct ScriptEnded {};
struct Start {
  std::string target;
};
struct Failed {
  BasicError error;
};
using Outcome = std::variant<Returned, Restart, Leave, ScriptEnded, Start, Failed>;

// Runs `action`, turning what leaves it into an Outcome. Failures that are
// not BasicErrors get the classic code nearest to them, so that they too end
// on the error screen rather than ending the program.
Outcome attempt(const std::function<void()>& action, bool headless, std::ostream& err) {
  const auto other_failure = [&](int code, const char* what) -> Outcome {
    if (headless) err << "internal error: " << what << "\n";
    return Failed{BasicError(code)};
  };
  try {
    action();
    return Returned{};
  } catch (const RestartProgram&) {
    return Restart{};
  } catch (const ExitToSystem&) {
    return Leave{};
  } catch (const KeyScriptEnded&) {
    return ScriptEnded{};
  } catch (const StartProgram& start) {
    return Start{start.target};
  } catch (const BasicError& e) {
    return Failed{e};
  } catch (const std::bad_alloc& e) {
    return other_failure(error_code::out_of_memory, e.what());
  } catch (const std::length_error& e) {
    return other_failure(error_code::out_of_string_space, e.what());
  } catch (const std::out_of_range& e) {
    return other_failure(subscript_out_of_range, e.what());
  } catch (const std::exception& e) {
    return other_failure(internal_error, e.what());
  }
}

// The error trap and the restart point: start-up once, then the main screen
// again after every restart, until the program ends one way or another.
struct LoopEnd {
  int status = exit_status::normal;
  std::string started;
  std::string last_words;  // for standard error once the terminal is given back
};

// A line for standard error, written when it goes out of scope: declared
// before the console, it is written after the terminal is given back.
struct LastWords {
  std::ostream& err;
  std::string line;
  ~LastWords() {
    if (!line.empty()) err << line << "\n";
  }
};

LoopEnd run_loop(const ProgramDefinition& definition, Session& session, bool chain,
                 const std::function<std::vector<std::string>()>& chain_arguments,
                 std::ostream& err) {
  const bool headless = session.console.headless();
  std::function<void()> next = [&] {
    {
      ProgramStep step(session, place::start_up);
      if (definition.start_up) definition.start_up(session);
    }
    definition.main_screen(session);
  };
  const std::function<void()> main_screen = [&] { definition.main_screen(session); };
  bool error_screen_running = false;
  // What the error screen being shown reports, for a headless run's last
  // words when the run ends there.
  std::string error_line;
  // A headless run that showed the error screen failed, however its keys
  // went on: the error's line was written when the screen came, and the
  // run ends with the error's status.
  bool headless_error_shown = false;
  const auto status_or_error = [&](int status) {
    return headless_error_shown ? exit_status::ended_on_error : status;
  };

  for (;;) {
    Outcome outcome = attempt(next, headless, err);
    if (error_screen_running && std::holds_alternative<Failed>(outcome)) {
      // The error screen itself failed: there is nothing left to show it on.
      err << session.program_name << ": " << std::get<Failed>(outcome).error.what() << "\n";
      return {exit_status::start_up_failure, {}, {}};
    }
    // A headless run that ends on the error screen, or leaves it with X,
    // failed: a scheduled job must not count it a success.
    if (error_screen_running && headless &&
        (std::holds_alternative<ScriptEnded>(outcome) || std::holds_alternative<Leave>(outcome))) {
      return {exit_status::ended_on_error, {}, {}};
    }
    // At a terminal too, X on the error screen ends the program with the
    // error's status, and the error's line once the terminal is given back.
    if (error_screen_running && !headless && std::holds_alternative<Leave>(outcome)) {
      session.screen.cls();
      session.keyboard.present_if_changed();
      return {exit_status::ended_on_error, {}, error_line};
    }
    error_screen_running = false;

    if (auto* start = std::get_if<Start>(&outcome)) {
      const std::string target = start->target;
      outcome = attempt(
          [&] {
            start_program(
                session, target, chain ? HeadlessStart::chain : HeadlessStart::record,
                chain && chain_arguments ? chain_arguments() : std::vector<std::string>{});
          },
          headless, err);
      // Returning from start_program means the start was recorded.
      if (std::holds_alternative<Returned>(outcome))
        return {status_or_error(exit_status::program_started), target, {}};
    }

    if (std::holds_alternative<Returned>(outcome) || std::holds_alternative<ScriptEnded>(outcome)) {
      return {status_or_error(exit_status::normal), {}, {}};
    }
    if (std::holds_alternative<Leave>(outcome)) {
      session.screen.cls();
      session.keyboard.present_if_changed();
      return {status_or_error(exit_status::normal), {}, {}};
    }
    if (const auto* failed = std::get_if<Failed>(&outcome)) {
      error_screen_running = true;
      const BasicError& error = failed->error;
      error_line = error_report_line(error, session.program_name,
                                     error.place() != 0 ? error.place() : session.failing_place);
      if (headless) {
        err << error_line << "\n";
        headless_error_shown = true;
      }
      next = [&session, error = failed->error] { error_screen(session, error); };
      continue;
    }
    // A restart (or anything else that leaves for the restart point).
    session.failing_place = 0;
    next = main_screen;
  }
}

// ---------------------------------------------------------------------------
// Start-up

// The settings files a start without --config and without a hand-over uses,
// the first one there: the user's ($XDG_CONFIG_HOME/qvm/settings.toml, else
// ~/.config/qvm/settings.toml), then the machine's (/etc/qvm/settings.toml).
std::vector<std::string> usual_settings_files() {
  std::vector<std::string> files;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config_home != nullptr && config_home[0] == '/') {
    files.push_back(std::string(config_home) + "/qvm/settings.toml");
  } else if (home != nullptr && home[0] == '/') {
    files.push_back(std::string(home) + "/.config/qvm/settings.toml");
  }
  files.emplace_back("/etc/qvm/settings.toml");
  return files;
}

// The settings block: the hand-over of the program that started this one, or
// one built from the settings file as the menu program would build it.
SharedState settings_block(const Options& options, std::string& current_file_name,
                           std::string& config) {
  // The hand-over a starting program left in the environment is read once
  // and taken out of it, so that nothing this program starts (a shell of the
  // DOS-function screen, a print command) inherits a stale one. Whatever the
  // command line names wins over it: --state, or --config for a start
  // without a hand-over.
  std::string inherited;
  if (const char* env = std::getenv("QVM_STATE"); env != nullptr) {
    inherited = env;
    ::unsetenv("QVM_STATE");
  }
  std::string handover = options.state;
  bool ours = false;
  if (handover.empty() && options.config.empty() && !inherited.empty()) {
    handover = inherited;
    // Written for this process by the program that started it: read once.
    ours = std::filesystem::path(handover) == handover_file_for(static_cast<long>(::getpid()));
  }
  if (!handover.empty()) {
    SharedState state = read_handover(handover);
    if (ours) {
      std::error_code ignored;
      std::filesystem::remove(handover, ignored);
    }
    return state;
  }
  config = options.config;
  if (config.empty()) {
    for (const std::string& usual : usual_settings_files()) {
      std::error_code ignored;
      if (std::filesystem::is_regular_file(usual, ignored)) {
        config = usual;
        break;
      }
    }
  }
  const Settings settings = config.empty() ? default_settings() : load_settings(config);
  return build_state_from_settings(settings, current_file_name);
}

// What a start that could not build the settings block says besides the
// error: where it looked, and how to point the program at a store.
std::string settings_help(const std::string& called, const std::string& config,
                          const std::string& current_file_name) {
  std::string text;
  if (!config.empty()) {
    text = called + ": the settings file " + config + " names a data folder without " +
           std::filesystem::path(current_file_name).filename().string() +
           ": check its data_path (relative to the settings file's folder)\n";
    return text;
  }
  std::string places;
  for (const std::string& usual : usual_settings_files()) {
    places += (places.empty() ? "" : " or ") + usual;
  }
  std::error_code ignored;
  const std::string here = std::filesystem::current_path(ignored).string();
  text = called + ": started without --config FILE and without a hand-over, it looked for a " +
         "settings file at " + places + " (none there), then for the store's files in the " +
         "current folder " + here + "\n";
  text += called + ": to point it at a store, give --config FILE (a settings file naming the " +
          "store's data_path; settings.example.toml shows every setting) or put that file at " +
          usual_settings_files().front() + "; scripts/demo.sh makes a demo store and its " +
          "settings file demo/settings.toml\n";
  return text;
}

// What a chained headless run hands on to the program it starts: what is
// left of its key script (keys already taken into the type-ahead first), the
// run's output options and --chain itself. The started program then runs
// headless too, so a scheduled job can go through the menu program; the
// screen dump is the last program's, and so is the exit status.
std::vector<std::string> chained_arguments(const Options& options, const Session& session,
                                           const HeadlessConsole& console) {
  std::vector<ScriptItem> rest;
  for (const Key& key : session.keyboard.pending_as_typed()) rest.push_back(ScriptItem{key});
  for (const ScriptItem& item : console.remaining_script()) rest.push_back(item);
  std::vector<std::string> args{"--chain", "--keys", key_script_text(rest)};
  const auto pass_on = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    args.emplace_back(name);
    args.push_back(value);
  };
  pass_on("--printer", options.printer);
  pass_on("--export", options.export_output);
  pass_on("--today", options.today);
  pass_on("--screen-dump", options.screen_dump);
  pass_on("--attr-dump", options.attr_dump);
  // A report this program delivered meets the requirement for the chain.
  if (options.require_report && session.reports_delivered == 0)
    args.emplace_back("--require-report");
  return args;
}

void add_common_options(CLI::App& app, Options& o) {
  app.add_option("--config", o.config, "Settings file (TOML) for a start without a hand-over")
      ->type_name("FILE");
  app.add_option("--state", o.state, "Hand-over file of the settings block (else $QVM_STATE)")
      ->type_name("FILE");
  auto* keys = app.add_option("--keys", o.keys, "Run without a terminal, typing SCRIPT")
                   ->type_name("SCRIPT");
  auto* keys_file = app.add_option("--keys-file", o.keys_file,
                                   "Run without a terminal, typing the script in FILE")
                        ->type_name("FILE");
  keys->excludes(keys_file);
  keys_file->excludes(keys);
  app.add_option("--screen-dump", o.screen_dump, "Write the final screen as UTF-8 text to FILE")
      ->type_name("FILE");
  app.add_option("--attr-dump", o.attr_dump, "Write the final screen's attributes to FILE")
      ->type_name("FILE");
  app.add_option("--printer", o.printer,
                 "Printer output: dir:PATH, file:PATH, command:CMD, device:PATH, pdf:PATH or "
                 "pdf-command:CMD")
      ->type_name("OUTPUT");
  app.add_option("--export", o.export_output,
                 "Data files of the delivered reports (CSV, JSON) in the folder PATH")
      ->type_name("dir:PATH");
  app.add_option("--today", o.today, "A fixed system date")->type_name("MM-DD-YYYY");
  app.add_flag("--require-report", o.require_report,
               "A run without a terminal that delivers no report fails (exit status 7), naming "
               "the screen its keys ran out on");
  app.add_flag("--chain", o.chain,
               "In a run without a terminal, really start the next program, handing it the "
               "rest of the keys and the output options");
}

// The exit status of a run that ends before its program runs (--help,
// --version, a bad option, a start-up that fails); none when the run goes on.
using EarlyEnd = std::optional<int>;

// The command line into `options`: the common options and the program's
// own. --help and --version end the run here, and so does a bad option.
EarlyEnd parse_command_line(CLI::App& app, const ProgramDefinition& definition,
                            const std::string& name, std::vector<std::string> args,
                            Options& options, std::ostream& out, std::ostream& err) {
  add_common_options(app, options);
  app.set_version_flag("--version", name + " " + version_text);
  app.footer(exit_status_help);
  if (definition.add_options) definition.add_options(app);
  try {
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? exit_status::normal : exit_status::bad_options;
  }
  return std::nullopt;
}

// The run's date into `today`: --today, else the system's.
EarlyEnd take_today(const Options& options, const std::string& name, std::ostream& err,
                    std::string& today) {
  try {
    today = system_date_text(options.today.empty() ? std::nullopt
                                                   : std::optional<std::string>(options.today));
  } catch (const std::invalid_argument& e) {
    err << name << ": --today " << options.today << ": " << e.what() << "\n";
    return exit_status::bad_options;
  }
  return std::nullopt;
}

// --printer, when given, must name an output the printer port knows, and
// --export a folder.
EarlyEnd check_printer_option(const Options& options, const std::string& name, std::ostream& err) {
  if (!options.printer.empty()) {
    try {
      parse_printer_output(options.printer);
    } catch (const BasicError&) {
      err << name << ": --printer " << options.printer
          << ": not dir:PATH, file:PATH, command:CMD, device:PATH, pdf:PATH or pdf-command:CMD\n";
      return exit_status::bad_options;
    }
  }
  if (!options.export_output.empty() &&
      (options.export_output.rfind("dir:", 0) != 0 || options.export_output.size() == 4)) {
    err << name << ": --export " << options.export_output << ": not dir:PATH\n";
    return exit_status::bad_options;
  }
  return std::nullopt;
}

// The key script (--keys, or the file --keys-file names) and, for a
// headless run, the console that types it into `console`; a run on the
// terminal leaves `console` empty.
EarlyEnd make_script_console(const Options& options, bool headless, const std::string& name,
                             std::ostream& err, std::unique_ptr<Console>& console,
                             HeadlessConsole*& script_console) {
  std::string script;
  std::string problem;
  if (!options.keys_file.empty() && !read_regular_file(options.keys_file, script, problem)) {
    err << name << ": --keys-file " << options.keys_file << ": " << problem << "\n";
    return exit_status::bad_options;
  }
  if (!options.keys.empty()) script = options.keys;
  if (headless) {
    try {
      auto typed = std::make_unique<HeadlessConsole>(script);
      script_console = typed.get();
      console = std::move(typed);
    } catch (const KeyScriptError& e) {
      err << name << ": " << e.what() << "\n";
      return exit_status::bad_options;
    }
  }
  return std::nullopt;
}

// The settings block into `state` (settings_block), with what a start that
// cannot build it tells.
EarlyEnd take_settings_block(const Options& options, const std::string& name, std::ostream& err,
                             SharedState& state, std::string& current_file_name) {
  std::string config;
  try {
    state = settings_block(options, current_file_name, config);
  } catch (const SettingsError& e) {
    err << name << ": " << e.what() << "\n";
    return exit_status::start_up_failure;
  } catch (const BasicError& e) {
    err << name << ": cannot build the settings block: " << e.what() << "\n";
    if (e.code() == error_code::file_not_found || e.code() == error_code::path_not_found) {
      err << settings_help(name, config, current_file_name);
    }
    return exit_status::start_up_failure;
  }
  return std::nullopt;
}

// The console of a run without a key script: the terminal, set up as the
// settings block says.
EarlyEnd make_terminal_console(const SharedState& state, const std::string& name, std::ostream& err,
                               std::unique_ptr<Console>& console) {
  if (!TerminalConsole::stdio_is_terminal()) {
    err << name << ": not a terminal; give --keys or --keys-file to run without one\n";
    return exit_status::start_up_failure;
  }
  try {
    TerminalOptions terminal;
    terminal.sound_on = state.platform.sound != "off";
    terminal.poll_step_us = state.platform.poll_step_us;
    console = std::make_unique<TerminalConsole>(terminal);
  } catch (const TerminalUnusable& e) {
    err << name << ": " << e.what() << "\n";
    return exit_status::bad_options;
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << "\n";
    return exit_status::start_up_failure;
  }
  return std::nullopt;
}

// --screen-dump and --attr-dump of the final screen. A dump that cannot be
// written turns a run that ended normally into dump_failure; the status of
// the run with them is returned.
int write_screen_dumps(const Options& options, const VideoMemory& video, const std::string& name,
                       std::ostream& err, int status) {
  std::string problem_writing;
  if (!options.screen_dump.empty() &&
      !write_regular_file(options.screen_dump, screen_text_dump(video), problem_writing)) {
    err << name << ": --screen-dump " << options.screen_dump
        << ": cannot be written: " << problem_writing << "\n";
    if (status == exit_status::normal) status = exit_status::dump_failure;
  }
  if (!options.attr_dump.empty() &&
      !write_regular_file(options.attr_dump, screen_attribute_dump(video), problem_writing)) {
    err << name << ": --attr-dump " << options.attr_dump
        << ": cannot be written: " << problem_writing << "\n";
    if (status == exit_status::normal) status = exit_status::dump_failure;
  }
  return status;
}

// --require-report: a headless run that ended normally without delivering a
// report fails with no_report, naming the screen its keys ran out on; the
// status of the run is returned.
int required_report_status(const Session& session, const HeadlessConsole& script_console,
                           const std::string& name, std::ostream& err, int status) {
  if (status != exit_status::normal || session.reports_delivered > 0) return status;
  err << name << ": no report was delivered: "
      << (script_console.script_finished() ? "the keys ran out on the screen "
                                           : "the program ended on the screen ")
      << cp437_to_utf8(session.screen_title) << "\n";
  return exit_status::no_report;
}

// The whole run. `result` receives the final screen when given.
int run_with_options(const ProgramDefinition& definition, const std::string& called,
                     std::vector<std::string> args, std::ostream& out, std::ostream& err,
                     ProgramRun* result) {
  // Messages and the usage line name the executable as it was called.
  const std::string& name = called;
  CLI::App app{definition.description, name};
  Options options;
  if (const EarlyEnd end =
          parse_command_line(app, definition, name, std::move(args), options, out, err)) {
    return *end;
  }
  std::string today;
  if (const EarlyEnd end = take_today(options, name, err, today)) return *end;
  if (const EarlyEnd end = check_printer_option(options, name, err)) return *end;

  const bool headless = app.count("--keys") > 0 || app.count("--keys-file") > 0;
  LastWords last_words{err, {}};
  std::unique_ptr<Console> console;
  HeadlessConsole* script_console = nullptr;
  if (const EarlyEnd end =
          make_script_console(options, headless, name, err, console, script_console)) {
    return *end;
  }

  SharedState state;
  std::string current_file_name;
  if (const EarlyEnd end = take_settings_block(options, name, err, state, current_file_name)) {
    return *end;
  }
  if (!options.printer.empty()) state.platform.printer_output = options.printer;
  if (!options.export_output.empty()) state.platform.export_output = options.export_output;
  if (!console) {
    if (const EarlyEnd end = make_terminal_console(state, name, err, console)) return *end;
  }

  Session session(state, definition.traits, *console, definition.program_name);
  session.current_file_name = current_file_name;
  session.today_text = today;
  session.today_number = day_number_of(today);

  std::function<std::vector<std::string>()> chain_arguments;
  if (script_console != nullptr) {
    chain_arguments = [&] { return chained_arguments(options, session, *script_console); };
  }
  const LoopEnd end = run_loop(definition, session, options.chain, chain_arguments, err);
  last_words.line = end.last_words;
  const int run_status =
      script_console != nullptr && options.require_report
          ? required_report_status(session, *script_console, name, err, end.status)
          : end.status;

  const VideoMemory& video = session.screen.video();
  const int status = write_screen_dumps(options, video, name, err, run_status);
  if (result != nullptr) {
    result->video = video;
    result->screen = screen_text_dump(video);
    result->started = end.started;
  }
  return status;
}

// Sends a standard stream into a string for as long as it lives.
class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf()) {
    stream_.rdbuf(buffer_.rdbuf());
  }
  ~StreamCapture() { stream_.rdbuf(saved_); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::streambuf* saved_;
  std::ostringstream buffer_;
};

}  // namespace

int run_program(const ProgramDefinition& definition, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string called = argc > 0 && argv[0] != nullptr && *argv[0] != '\0'
                                 ? std::filesystem::path(argv[0]).filename().string()
                                 : executable_name_for(definition.program_name);
  return run_with_options(definition, called, std::move(args), std::cout, std::cerr, nullptr);
}

ProgramRun run_program_in_process(const ProgramDefinition& definition,
                                  const std::vector<std::string>& args) {
  ProgramRun run;
  StreamCapture err(std::cerr);
  StreamCapture out(std::cout);
  run.exit_status = run_with_options(definition, executable_name_for(definition.program_name), args,
                                     std::cout, std::cerr, &run);
  run.messages = err.text();
  run.output = out.text();
  return run;
}

}  // namespace qvm
