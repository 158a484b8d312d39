/*
 * Sorts the command words in one pass into option values, flags and words of the screen number,
 * then checks the display name and the date once the pass is over. The number stays plain text
 * here; read_screen_number converts it later, so a number out of range is not a parsing error. A
 * failed parse returns no options at all, only the message in `error`.
 */
#include "bkutil/command_line.h"

#include <cmath>

#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

// A text shorter than the prefix is safe to pass: substr stops at its end and the comparison is
// simply false.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The options that take a value, and where the value goes.
std::string* value_slot(BkutilOptions& options, std::string_view name) {
  // The pointer leads into the caller's `options`, so storing through it fills the field directly;
  // null means the name takes no value or is unknown.
  if (name == "--display") return &options.display;
  if (name == "--today") return &options.today;
  if (name == "--screen-dump") return &options.screen_dump_file;
  if (name == "--attr-dump") return &options.attribute_dump_file;
  return nullptr;
}

}  // namespace

std::optional<BkutilOptions> parse_bkutil_command_line(const std::vector<std::string>& args,
                                                       std::string& error) {
  BkutilOptions options;
  std::vector<std::string> number_words;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A single dash does not make an option, so "-1" becomes number text, and after "--" even
    // "--help" does.
    if (options_ended || !(starts_with(arg, "--") || arg == "-h")) {
      number_words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      const auto equals = arg.find('=');
      // Without an equals sign the position is npos and the whole word is the name. "--help=x"
      // also arrives here, since it equals neither flag, and is refused as unknown option --help.
      const std::string name = arg.substr(0, equals);
      std::string* slot = value_slot(options, name);
      if (slot == nullptr) {
        error = "unknown option " + name;
        return std::nullopt;
      }
      // The value after the first equals sign may be empty, which leaves the field as if the
      // option had not been given. Otherwise the next word is taken whatever it looks like, and
      // the increment keeps the loop from reading it again: "--today --help" makes "--help" the
      // date, which the check below refuses.
      if (equals != std::string::npos) {
        *slot = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        *slot = args[++i];
      } else {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
    }
  }
  for (const auto& word : number_words) {
    // The blank goes only between words: "1" and "2" become "1 2", and a lone "5" stays "5".
    if (!options.number_text.empty()) options.number_text += ' ';
    options.number_text += word;
  }
  // Checked after the loop, so only the last of several --display options counts: "--display bad
  // --display mono" passes.
  if (!options.display.empty() && !display_from_setting(options.display)) {
    error = "--display must be colour, colour40, mono or none: " + options.display;
    return std::nullopt;
  }
  if (!options.today.empty() && !is_date_text(options.today)) {
    error = "--today must be a date MM-DD-YYYY: " + options.today;
    return std::nullopt;
  }
  return options;
}

std::optional<int> read_screen_number(std::string_view number_text) {
  double value = 0;
  try {
    value = text_value(number_text);
  } catch (const BasicError& error) {
    // A number too large for the conversion lies far outside 0..255 either
    // way, whatever its sign.
    if (error.code() != error_code::overflow) throw;
    return std::nullopt;
  }
  // The classic conversion: to the nearest, an exact half to the even
  // neighbour (2.5 -> 2, 3.5 -> 4).
  const auto number = whole_in_range(value, 0, 255, WholeRounding::nearest_even);
  // The range holds for the rounded number: 255.4 gives 255 and -0.5 gives 0, while 255.5 goes to
  // the even 256 and -0.6 to -1, which both return nothing.
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

// DisplayKind::none is a value like the others, not an empty result, so "--display none" passes
// the parser's check.
std::optional<DisplayKind> display_from_setting(std::string_view setting) {
  // The names of the settings file, and "none" (no display), which only
  // BKUTIL is given.
  if (setting == "none") return DisplayKind::none;
  return display_kind_from_name(setting);
}

std::string bkutil_help_text() {
  // Printed exactly as it stands, with its own final newline. The option names, the 0 to 255 range
  // and the exit statuses are written out by hand, so a change to value_slot, read_screen_number
  // or bkutil_exit has to be repeated in this text.
  return R"(Usage: bkutil [options] [SCREEN-NUMBER]

Draws one framed information or warning screen of the backup and disk utility
procedures over what the terminal shows, without clearing it: only the frame
and the screen's texts are written, every other cell keeps its contents. The
cursor is left at column 1 of the row under the frame, so that the procedure's
own messages follow below it, and the program ends at once.

Screen numbers:
   1  before the data file backup          12  next invoice diskette
   2  after the data file backup           13  removing daily invoice files
   3  formatting a diskette                14  diskette directory
   4  warning before a restore             15  CHKDSK.COM disk check
   5  before the restore                   17  terminal number one
   6  after the restore                    18  terminal number two
   8  before the compressed backup         19  terminal number three
   9  after the compressed backup          20  terminal number four
  10  before the expanding restore         21  terminal number five
  11  before restoring invoice files       22  terminal number six
   7 and 16 show the frame and the date with no title and no text.
   0, 23 to 255, and a missing or non-numeric number show screen 1.
The number is read like the classic text-to-number conversion (blanks are
ignored, reading stops at the first character that cannot belong to a number)
and rounded to the nearest whole number, an exact half to the even one (2.5
shows screen 2, 2.6 screen 3). Words that do not begin with "--" all belong
to the number, so negative numbers need no "--"; they are read as one text.

Options:
  --display KIND       colour, colour40, mono or none: the display whose colours
                       are used (colour: yellow text, light blue frame; the
                       others: bright white text, white frame). Without it the
                       environment variable QVM_DISPLAY is used, and without
                       that the terminal's colour support (8 colours or more
                       is colour).
  --today MM-DD-YYYY   the date shown in the date cell (default: today)
  --screen-dump FILE   do not use the terminal; draw onto a blank screen and
                       write its 25 lines of text to FILE
  --attr-dump FILE     the same, writing the attribute of every cell as 25
                       lines of 80 two-digit hexadecimal numbers
  -h, --help           show this text
  --version            show the version

Exit status:
  0  the screen was drawn (or the dump files written)
  1  the screen number rounds to below 0 or above 255: nothing was drawn
  2  the command line is malformed (unknown option, bad value)
  3  the terminal cannot be used or a dump file cannot be written
)";
}

}  // namespace qvm
