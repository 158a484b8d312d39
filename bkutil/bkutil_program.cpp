/*
 * Carries one run from command words to exit status, leaving at the first step that fails. The
 * options and the screen number are settled before the terminal description is loaded, and the
 * colours are chosen after it because they may depend on its colour count. The screen is drawn
 * whole into an in-memory canvas, which then goes either to the dump files or, as one string, to
 * standard output.
 */
#include "bkutil/bkutil_program.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "bkutil/command_line.h"
#include "bkutil/terminal_writer.h"
#include "bkutil/utility_screens.h"
#include "common/screen/screen_dump.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

constexpr const char* version_text = "bkutil (QVM Plus reports) " QVM_VERSION;

bool write_file(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
  // Flushing here brings a failed write of buffered bytes into the stream state before it is
  // returned; a failed open shows there too.
  file.flush();
  return static_cast<bool>(file);
}

}  // namespace

std::optional<DisplayKind> choose_display(const std::string& option, const char* setting,
                                          int terminal_colors) {
  // A name given but not recognised ends the choice with no value instead of falling through to
  // the next source.
  if (!option.empty()) return display_from_setting(option);
  if (setting != nullptr && *setting != '\0') return display_from_setting(setting);
  return terminal_colors >= 8 ? DisplayKind::colour80 : DisplayKind::mono;
}

int run_bkutil(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto options = parse_bkutil_command_line(args, error);
  if (!options) {
    err << "BKUTIL: " << error << "\nTry 'bkutil --help'.\n";
    return bkutil_exit::bad_command_line;
  }
  // Parsing has already checked the whole line, so "--help --bogus" is an error, while "--help
  // 999" prints the help because the number is not read yet.
  if (options->help) {
    out << bkutil_help_text();
    return bkutil_exit::drawn;
  }
  if (options->version) {
    out << version_text << '\n';
    return bkutil_exit::drawn;
  }

  const auto screen_number = read_screen_number(options->number_text);
  if (!screen_number) {
    err << "BKUTIL: screen number must be 0 to 255: " << options->number_text << '\n';
    return bkutil_exit::screen_number_out_of_range;
  }

  const bool headless = !options->screen_dump_file.empty() || !options->attribute_dump_file.empty();
  TerminalCapabilities caps;
  if (!load_terminal_capabilities("", STDOUT_FILENO, caps, error)) {
    // Without a terminal the dumps still come out, in monochrome colours
    // unless a display is named.
    if (!headless) {
      err << "BKUTIL: " << error << '\n';
      return bkutil_exit::output_failed;
    }
    // Loading can also fail after the colour count was filled in, when the description lacks
    // cursor positioning, so the count is cleared here.
    caps.colors = 0;
  }
  const char* setting = std::getenv("QVM_DISPLAY");
  const auto display = choose_display(options->display, setting, caps.colors);
  // The parser has already refused a bad --display, so only the environment setting can lead here,
  // and `setting` is not null when printed.
  if (!display) {
    err << "BKUTIL: QVM_DISPLAY must be colour, colour40, mono or none: " << setting << '\n';
    return bkutil_exit::bad_command_line;
  }

  const std::string today = options->today.empty() ? today_text() : options->today;
  const UtilityScreen screen = utility_screen(*screen_number, today);
  UtilityCanvas canvas;
  draw_utility_screen(canvas, screen, utility_colors(*display));

  if (headless) {
    if (!options->screen_dump_file.empty() &&
        !write_file(options->screen_dump_file, screen_text_dump(canvas.video))) {
      err << "BKUTIL: cannot write " << options->screen_dump_file << '\n';
      return bkutil_exit::output_failed;
    }
    // Both dumps may be asked for in one run; if this one fails, the text dump already written
    // stays.
    if (!options->attribute_dump_file.empty() &&
        !write_file(options->attribute_dump_file, screen_attribute_dump(canvas.video))) {
      err << "BKUTIL: cannot write " << options->attribute_dump_file << '\n';
      return bkutil_exit::output_failed;
    }
    return bkutil_exit::drawn;
  }

  // Rows count from 1, so a frame ending on row 20 leaves the cursor on row 21.
  if (!write_all(STDOUT_FILENO, terminal_drawing(canvas, screen.frame_bottom_row + 1, caps))) {
    err << "BKUTIL: cannot write to the terminal\n";
    return bkutil_exit::output_failed;
  }
  return bkutil_exit::drawn;
}

}  // namespace qvm
