// The settings file of a stand-alone start: a TOML file giving what the menu
// program would have put into the settings block, and the start-up that turns
// it into a SharedState the way the menu program does.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/state/shared_state.h"

namespace qvm {

struct Settings {
  // The settings file these came from; empty for the built-in defaults.
  std::filesystem::path source_file;

  // Prefixes of the block (see SharedState). A path given in the file is made
  // absolute against the settings file's directory and gets a trailing "/",
  // since the programs put file names directly behind it. Empty = the
  // current directory. They are file-system paths, kept as their bytes.
  std::string data_path;
  std::string program_path;
  std::string sort_path;

  DisplayKind display = DisplayKind::colour80;
  char printer_profile = 'A';                          // 'A' or 'B'
  std::string printer_output = "dir:PRINTS";           // job sink, paths resolved as above
  std::string printer_paper = "letter";                // paper of the PDF sinks: "letter" or "a4"
  double printer_margin_top = default_margin_inches;   // inches, printer_margin_min..max
  double printer_margin_left = default_margin_inches;  // inches, printer_margin_min..max
  std::string export_output;  // "" (no data files) or dir:PATH, resolved as above
  double delay_count = 1000;
  double idle_limit = 0;
  std::string error_sound = "ON";   // "OFF" silences the error tune
  std::string cash_drawer = "OFF";  // "ON" enables the cash-drawer key
  std::string cash_drawer_device = "/dev/ttyS0";
  std::array<std::string, 21> macro_texts;  // CP437
  std::array<double, 11> page_refs{};
  // option_texts entries set by the file (CP437), the network type (entry
  // 66, "NETBIOS" turns shared opens on) included.
  std::map<int, std::string> option_texts;
  std::string sound = "bell";  // "bell" or "off"
  int poll_step_us = 2000;
  int printer_timeout = 30;  // seconds, printer_timeout_min..printer_timeout_max
};

// A settings file that cannot be read or holds a bad value. line() is 0 when
// the fault has no line (an unreadable file); key() is empty for a syntax
// error. what() reads "FILE:LINE: KEY: problem".
class SettingsError : public std::runtime_error {
 public:
  SettingsError(std::filesystem::path file, int line, std::string key, const std::string& problem);

  const std::filesystem::path& file() const noexcept { return file_; }
  int line() const noexcept { return line_; }
  const std::string& key() const noexcept { return key_; }

 private:
  std::filesystem::path file_;
  int line_;
  std::string key_;
};

// The values of a start with no settings file: every path empty, display
// colour, printer profile A, output "dir:PRINTS".
Settings default_settings();

// Reads a settings file; unknown keys and bad values are errors.
Settings load_settings(const std::filesystem::path& file);
// The same on text already read; `file` names it in errors and gives the
// directory relative paths are resolved against.
Settings parse_settings(std::string_view toml_text, const std::filesystem::path& file);

// Macro text of the settings file to CP437: every character maps to its code
// page 437 code, and the names of the key scripts write the codes that have
// no printable form: {F1}..{F10} (codes 201..210), {Alt-1}..{Alt-0}
// (211..220, another macro), {Enter} (13), {Esc} (27), {Tab} (9), {Bksp} (8),
// {Chr-N} (code N, 0..255); {{ is one "{". Throws std::invalid_argument
// naming the fault.
std::string macro_from_settings_text(std::string_view text);

// What the menu program does before it starts a report program:
// init_shared_state, the chosen printer profile, the values of the settings,
// then load_company_file, load_daily_file and load_options_file from
// data_path. A loader's BasicError (53 for a missing file, ...) passes
// through with current_file_name set to the file.
SharedState build_state_from_settings(const Settings& settings, std::string& current_file_name);

}  // namespace qvm
