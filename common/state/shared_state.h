// The settings block handed from program to program, with the routines that
// fill it (used by the program that starts the report programs) and the
// hand-over file that carries it across a program start.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/values/basic_error.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm {

// Colour pairs by role. entries[2k-1], entries[2k] are the foreground and
// background of pair k (k = 1..9); entries[20+k] is the attribute byte of pair
// k; entries[30] is 48. Index 0 is unused so that indices read as documented.
struct ColorTable {
  std::array<int, 31> entries{};

  int foreground(int pair) const { return entries.at(2 * pair - 1); }
  int background(int pair) const { return entries.at(2 * pair); }
  int attribute(int pair) const { return entries.at(20 + pair); }

  bool operator==(const ColorTable&) const = default;
};

// Colour pair roles, so that forms say what a colour is for.
namespace pair {
inline constexpr int message = 1;  // instructions, prompts, labels, frame title and date
inline constexpr int normal = 2;   // normal text, values beside labels
inline constexpr int field = 3;    // field being edited, function-key labels, error values
inline constexpr int warning = 5;  // cursor block, TOO LARGE!/TOO SMALL!
inline constexpr int frame = 7;    // frame lines and screen clear colour
inline constexpr int help = 8;     // help line, function-key captions
inline constexpr int box = 9;      // double-line box
}  // namespace pair

// Printer control strings of the chosen printer profile. A member a profile
// does not set stays empty.
struct PrinterCodes {
  std::string condensed_on, condensed_off;
  std::string lpi8_code, lpi6_code;
  std::string spare_code_1, spare_code_2;
  std::string underline_on, underline_off;
  std::string special_on, special_off;
  std::string double_width_on, double_width_off;
  std::string printer_reset;

  bool operator==(const PrinterCodes&) const = default;
};

// Settings of this port that the original took from the machine itself. They
// travel in the hand-over like the rest of the block.
struct PlatformSettings {
  std::string printer_output;  // job sink: dir:, file:, command:, device:, pdf:, pdf-command:
  std::string printer_paper = "letter";  // paper of the PDF sinks: "letter" or "a4"
  // The least blank paper around the PDF sinks' text, inches: above and
  // below it, left and right of it.
  double printer_margin_top = default_margin_inches;
  double printer_margin_left = default_margin_inches;
  std::string export_output;       // data files of the reports: "" none, or dir:PATH
  std::string cash_drawer_device;  // serial device pulsed by open_cash_drawer
  std::string display;             // "colour", "mono" or "colour40": the equipment byte
  std::string sound;               // "bell" or "off": how tunes sound in a terminal
  int poll_step_us = 2000;         // terminal time of one counted poll or pause turn
  int printer_timeout = 30;        // seconds a sink may take no byte before error 24

  bool operator==(const PlatformSettings&) const = default;
};

// Ranges of the block's numbers that come from outside (the settings file or
// a hand-over); both refuse a value outside them.
namespace block_limits {
// Turns of a visible pause: a minute at the default 2000 microseconds a turn.
inline constexpr double delay_count_max = 30000;
// Empty keyboard polls before the forms stop polling.
inline constexpr double idle_limit_max = 2147483647;
// Manual page numbers shown on the frame.
inline constexpr double page_ref_max = 32767;
// Microseconds of terminal time one counted poll or pause turn takes.
inline constexpr int poll_step_us_min = 0;
inline constexpr int poll_step_us_max = 1'000'000;
// Seconds the printer waits for a sink that takes no byte.
inline constexpr int printer_timeout_min = 1;
inline constexpr int printer_timeout_max = 3600;
// Inches of the PDF pages' margins.
inline constexpr double printer_margin_min = least_margin_inches;
inline constexpr double printer_margin_max = most_margin_inches;
}  // namespace block_limits

// The entries of option_texts the programs read and set.
namespace option_entry {
// The program handing control back to the menu program, which comes back to
// the menu that started it ("MOVLIST" brings back the reports menu).
inline constexpr std::size_t returned_from = 8;
// "TITLES": MOVLIST shows the titles' listing instead of the movie listing.
inline constexpr std::size_t listing_mode = 65;
// "NETBIOS": the data files are shared on a network (network_mode()).
inline constexpr std::size_t network = 66;
}  // namespace option_entry

// Text members hold CP437 bytes. Arrays are sized so that the documented index
// ranges (1..n or 0..n) index them directly.
struct SharedState {
  ColorTable color_table;
  std::string display_type;                   // "MONOCHROME" or "GRAPHICS/COLOR"
  std::string data_path;                      // put directly in front of every data file name
  std::string program_path;                   // in front of MENU.EXE, LOOK.EXE, FRMENU.EXE
  std::string sort_path;                      // in front of SORT.HLD
  std::array<std::string, 101> option_texts;  // 0..100
  std::array<std::string, 5> frame_lines;     // 1..4
  std::string cursor_block;
  std::string bell_text;
  std::string form_feed_text;
  double delay_count = 0;
  double idle_limit = 0;
  std::array<std::string, 21> macro_texts;                   // 0..20
  std::array<int, 11> fkey_actions{};                        // 1..10
  std::array<std::string, 11> fkey_labels;                   // 1..10
  std::array<double, 11> page_refs{};                        // 0..10
  std::array<std::string, 13> month_abbreviations;           // 1..12
  std::array<double, 13> days_in_month{};                    // 1..12
  std::array<int, 13> days_in_month_whole{};                 // 1..12
  std::array<std::string, 13> days_in_month_texts;           // 1..12
  std::array<double, 14> cumulative_days{};                  // 0..13
  std::array<std::string, 9> day_names;                      // 1..8
  std::array<std::string, 126> company_lines;                // 1..125
  std::array<std::array<std::string, 5>, 6> company_table;   // [1..5][1..4]
  std::array<std::string, 26> daily_lines;                   // 1..25
  std::array<std::array<std::string, 26>, 9> option_tables;  // [1..8][0..25]
  PrinterCodes printer_codes;
  std::string error_sound;  // "OFF" silences the error tune
  std::string cash_drawer;  // "ON" enables the cash-drawer key
  PlatformSettings platform;

  // True when option_texts[66] is exactly "NETBIOS"; tested at every open.
  bool network_mode() const { return option_texts[option_entry::network] == "NETBIOS"; }

  bool operator==(const SharedState&) const = default;
};

// Display kinds read from the equipment byte: (byte AND 30h) / 16.
enum class DisplayKind { none = 0, colour40 = 1, colour80 = 2, mono = 3 };

// The display kind of an equipment byte.
constexpr DisplayKind display_kind_of_equipment(int equipment_byte) {
  return static_cast<DisplayKind>((equipment_byte & 0x30) / 16);
}

// The display setting names of PlatformSettings::display: "colour" (also
// "color"), "mono", "colour40" (also "color40"). None for another name.
std::optional<DisplayKind> display_kind_from_name(std::string_view name);
// "colour", "mono" or "colour40" ("mono" for DisplayKind::none).
std::string display_name(DisplayKind kind);

// Fills the default members: control texts, colour table from the display,
// frame lines, the fixed tables. 80-column colour gives "GRAPHICS/COLOR" and
// the colour defaults; every other kind gives "MONOCHROME" and the monochrome
// defaults.
void init_shared_state(SharedState& state, DisplayKind display);

// The two printer set-up routines. Each replaces all of printer_codes, so a
// member its profile does not set is empty.
void set_printer_profile_a(SharedState& state);
void set_printer_profile_b(SharedState& state);

// Configuration loaders (files in data_path). Each sets current_file_name to
// the file it opens; a missing file raises error 53 and a short one error 62,
// both naming the file. The members change only when the whole file was read.
void load_company_file(SharedState& state, std::string& current_file_name);
void load_daily_file(SharedState& state, std::string& current_file_name);
void load_options_file(SharedState& state, std::string& current_file_name);

// Error code of a hand-over file whose content is not a SharedState (the
// classic "type mismatch").
inline constexpr int handover_damaged_code = 13;

// A hand-over file or run directory that cannot be used. The code says what
// kind (53 missing, 75 not private to the user, handover_damaged_code
// damaged, or the code of the failing system call); what() says exactly what
// is wrong and names the file.
class HandoverError : public BasicError {
 public:
  HandoverError(int code, const std::string& file_name, std::string message);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Hand-over file: JSON, texts as Unicode mapped from CP437 (an exact round
// trip for every byte), every member including PlatformSettings. Written with
// mode 0600 to a temporary file in the same directory and renamed over, so a
// reader never sees half a file.
void write_handover(const SharedState& state, const std::filesystem::path& file);
// Reads a hand-over file. Refuses (HandoverError) a missing file, one owned by
// another user or writable by group or others (it names the programs to
// start), and one whose content is damaged or incomplete.
SharedState read_handover(const std::filesystem::path& file);
// The content check of read_handover on bytes already read; `name` names
// them in errors.
SharedState parse_handover(const std::string& bytes, const std::string& name);

// The per-user private directory for hand-over files: $XDG_RUNTIME_DIR/qvm
// when XDG_RUNTIME_DIR names an absolute directory, else $TMPDIR/qvm-<uid>
// (TMPDIR when absolute, else /tmp). Created with mode 0700; an existing one
// must be a real directory (not a symbolic link) owned by this user with no
// access for group or others, otherwise HandoverError (code 75).
std::filesystem::path private_run_directory();

}  // namespace qvm
