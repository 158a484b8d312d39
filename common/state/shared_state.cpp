/*
 * Fills a SharedState with defaults, printer codes and the contents of the .DTA files, and carries
 * the whole block from one program to the next as a JSON file. On the way out, state_json turns
 * the block into a JSON tree and write_handover stores it; on the way in, read_handover checks the
 * opened file, parse_handover parses its bytes and HandoverReader rebuilds the block member by
 * member. Writer and reader share only the key names, so a member has to be added to both. The
 * loaders take their path from data_path, which must therefore be set before they run.
 */
#include "common/state/shared_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "common/files/seq_file.h"
#include "common/values/cp437.h"
#include "common/values/dates.h"

namespace qvm {
namespace {

using nlohmann::json;

// Default colour pairs (foreground, background) of pairs 1..9.
struct ColourPair {
  int foreground, background;
};
// Entry k-1 holds pair k, so the order of the rows is what ties a colour to its role.
constexpr std::array<ColourPair, 9> colour_defaults = {
    {{14, 0}, {15, 0}, {15, 4}, {31, 4}, {31, 0}, {14, 9}, {9, 0}, {15, 0}, {3, 0}}};
constexpr std::array<ColourPair, 9> mono_defaults = {
    {{15, 0}, {7, 0}, {0, 7}, {16, 7}, {31, 0}, {9, 0}, {15, 0}, {15, 0}, {15, 0}}};

// Bit 4 of the foreground moves to bit 7, the background goes into the bits from 4 up and the low
// four foreground bits stay. Pair 4 of the colour table, (31, 4), gives 128 + 64 + 15 = 207; pair
// 4 of the monochrome table, (16, 7), gives 128 + 112 + 0 = 240.
constexpr int attribute_byte(int foreground, int background) {
  return (foreground & 16) * 8 + background * 16 + (foreground & 15);
}

// The cast to char keeps the byte for codes above 127, such as 219, even where char is signed. The
// parentheses matter: braces could select the constructor that takes a list of characters.
std::string repeated(int code, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

// ---------------------------------------------------------------------------
// Hand-over JSON

constexpr const char* handover_format = "qvm-shared-state";
// The reader demands exactly this number, so raising it refuses every file written before. Members
// added later can instead be read as optional, as printer_paper is.
constexpr int handover_version = 1;
// A hand-over is a few tens of kilobytes; anything far larger is not one.
constexpr off_t handover_size_limit = 4 * 1024 * 1024;

// JSON strings must be UTF-8, and the library's dump throws on bytes that are not. Raw CP437 text
// with codes above 127 would usually fail there, so texts of the block pass through this
// conversion.
json text_json(const std::string& text) { return cp437_to_utf8(text); }

// Unused slots such as index 0 are written too, so that a position in the file equals the index in
// the array and the reader can insist on the exact length.
template <std::size_t N>
json texts_json(const std::array<std::string, N>& texts) {
  json out = json::array();
  for (const auto& text : texts) out.push_back(text_json(text));
  return out;
}

// The element type decides how a number looks in the file: an int 31 is written as 31, a double 31
// as 31.0. That matters on reading, because as_whole refuses 31.0 while as_number takes both
// forms.
template <typename T, std::size_t N>
json numbers_json(const std::array<T, N>& numbers) {
  json out = json::array();
  for (T n : numbers) out.push_back(n);
  return out;
}

// Each key must match the one HandoverReader::state asks for; a key renamed on one side only makes
// the reader report the member as missing.
json printer_codes_json(const PrinterCodes& codes) {
  return {{"condensed_on", text_json(codes.condensed_on)},
          {"condensed_off", text_json(codes.condensed_off)},
          {"lpi8_code", text_json(codes.lpi8_code)},
          {"lpi6_code", text_json(codes.lpi6_code)},
          {"spare_code_1", text_json(codes.spare_code_1)},
          {"spare_code_2", text_json(codes.spare_code_2)},
          {"underline_on", text_json(codes.underline_on)},
          {"underline_off", text_json(codes.underline_off)},
          {"special_on", text_json(codes.special_on)},
          {"special_off", text_json(codes.special_off)},
          {"double_width_on", text_json(codes.double_width_on)},
          {"double_width_off", text_json(codes.double_width_off)},
          {"printer_reset", text_json(codes.printer_reset)}};
}

json platform_json(const PlatformSettings& platform) {
  return {{"printer_output", text_json(platform.printer_output)},
          {"printer_paper", text_json(platform.printer_paper)},
          {"printer_margin_top", platform.printer_margin_top},
          {"printer_margin_left", platform.printer_margin_left},
          {"export_output", text_json(platform.export_output)},
          {"cash_drawer_device", text_json(platform.cash_drawer_device)},
          {"display", text_json(platform.display)},
          {"sound", text_json(platform.sound)},
          {"poll_step_us", platform.poll_step_us},
          {"printer_timeout", platform.printer_timeout}};
}

// The two nested tables are built row by row first, since texts_json handles one level of array.
// The inner pairs with a text in front make the library build an object rather than a list.
json state_json(const SharedState& s) {
  json company_table = json::array();
  for (const auto& row : s.company_table) company_table.push_back(texts_json(row));
  json option_tables = json::array();
  for (const auto& list : s.option_tables) option_tables.push_back(texts_json(list));

  return {{"format", handover_format},
          {"version", handover_version},
          {"color_table", numbers_json(s.color_table.entries)},
          {"display_type", text_json(s.display_type)},
          {"data_path", text_json(s.data_path)},
          {"program_path", text_json(s.program_path)},
          {"sort_path", text_json(s.sort_path)},
          {"option_texts", texts_json(s.option_texts)},
          {"frame_lines", texts_json(s.frame_lines)},
          {"cursor_block", text_json(s.cursor_block)},
          {"bell_text", text_json(s.bell_text)},
          {"form_feed_text", text_json(s.form_feed_text)},
          {"delay_count", s.delay_count},
          {"idle_limit", s.idle_limit},
          {"macro_texts", texts_json(s.macro_texts)},
          {"fkey_actions", numbers_json(s.fkey_actions)},
          {"fkey_labels", texts_json(s.fkey_labels)},
          {"page_refs", numbers_json(s.page_refs)},
          {"month_abbreviations", texts_json(s.month_abbreviations)},
          {"days_in_month", numbers_json(s.days_in_month)},
          {"days_in_month_whole", numbers_json(s.days_in_month_whole)},
          {"days_in_month_texts", texts_json(s.days_in_month_texts)},
          {"cumulative_days", numbers_json(s.cumulative_days)},
          {"day_names", texts_json(s.day_names)},
          {"company_lines", texts_json(s.company_lines)},
          {"company_table", company_table},
          {"daily_lines", texts_json(s.daily_lines)},
          {"option_tables", option_tables},
          {"printer_codes", printer_codes_json(s.printer_codes)},
          {"error_sound", text_json(s.error_sound)},
          {"cash_drawer", text_json(s.cash_drawer)},
          {"platform", platform_json(s.platform)}};
}

// Reads members out of a parsed hand-over, refusing anything that is missing
// or of the wrong kind, so that a damaged file never yields a half-filled
// block.
class HandoverReader {
 public:
  explicit HandoverReader(std::string file_name) : file_name_(std::move(file_name)) {}

  // Callers count on this never returning: member dereferences its iterator, and the conversions
  // go on to use the value, right after a check that ends here.
  [[noreturn]] void damaged(const std::string& what) const {
    throw HandoverError(handover_damaged_code, file_name_,
                        "hand-over file " + file_name_ + " is damaged: " + what);
  }

  // Returns a reference into the parsed tree, valid only as long as that tree lives. The prefix in
  // where serves the message alone. A parent that is not an object has no members to find, so it
  // is reported as a missing member.
  const json& member(const json& object, const char* key, const std::string& where) const {
    const auto it = object.find(key);
    if (it == object.end()) damaged("member " + where + key + " is missing");
    return *it;
  }

  const json& object(const json& parent, const char* key) const {
    const json& value = member(parent, key, "");
    if (!value.is_object()) damaged("member " + std::string(key) + " is not an object");
    return value;
  }

  // The kind is checked before the value is fetched because the library would otherwise throw its
  // own exception, and parse_handover translates those only while parsing.
  std::string as_text(const json& value, const std::string& name) const {
    if (!value.is_string()) damaged(name + " is not a text");
    return utf8_to_cp437(value.get_ref<const std::string&>());
  }

  std::string text(const json& parent, const char* key, const std::string& where = "") const {
    return as_text(member(parent, key, where), where + key);
  }

  // Reads into a wider type first so that the range can be tested before narrowing to int:
  // 2147483648 is refused instead of wrapping to a negative number. The range is symmetric, so
  // -2147483648 is refused as well.
  int as_whole(const json& value, const std::string& name) const {
    if (!value.is_number_integer()) damaged(name + " is not a whole number");
    const auto n = value.get<long long>();
    if (n < -2147483647LL || n > 2147483647LL) damaged(name + " is out of range");
    return static_cast<int>(n);
  }

  double as_number(const json& value, const std::string& name) const {
    if (!value.is_number()) damaged(name + " is not a number");
    return value.get<double>();
  }

  // A number of the block that its users turn into a count: low..high.
  double as_number_in(const json& value, const std::string& name, double low, double high) const {
    // Both bounds are allowed. The test is written as a negated "inside the range" so that a NaN,
    // which fails every comparison, would be refused too.
    const double n = as_number(value, name);
    if (!(n >= low && n <= high)) damaged(name + " is out of range");
    return n;
  }

  // The exact length is what makes the callers' indexing valid, as the list's own index operator
  // does no bounds check here. A shorter or longer list counts as damage and is neither padded nor
  // cut.
  const json& array(const json& value, std::size_t size, const std::string& name) const {
    if (!value.is_array()) damaged(name + " is not a list");
    if (value.size() != size) {
      damaged(name + " has " + std::to_string(value.size()) + " entries instead of " +
              std::to_string(size));
    }
    return value;
  }

  // The index goes into the name, so a bad cell is reported as, for example, company_table[2][3].
  template <std::size_t N>
  void as_texts(const json& value, const std::string& name, std::array<std::string, N>& out) const {
    const json& list = array(value, N, name);
    for (std::size_t i = 0; i < N; ++i) {
      out[i] = as_text(list[i], name + "[" + std::to_string(i) + "]");
    }
  }

  template <std::size_t N>
  void texts(const json& parent, const char* key, std::array<std::string, N>& out) const {
    as_texts(member(parent, key, ""), key, out);
  }

  template <std::size_t N>
  void wholes(const json& parent, const char* key, std::array<int, N>& out) const {
    const json& list = array(member(parent, key, ""), N, key);
    for (std::size_t i = 0; i < N; ++i) {
      out[i] = as_whole(list[i], std::string(key) + "[" + std::to_string(i) + "]");
    }
  }

  // Accepts any number; a member with a limited range needs its own check afterwards, as page_refs
  // gets in state.
  template <std::size_t N>
  void numbers(const json& parent, const char* key, std::array<double, N>& out) const {
    const json& list = array(member(parent, key, ""), N, key);
    for (std::size_t i = 0; i < N; ++i) {
      out[i] = as_number(list[i], std::string(key) + "[" + std::to_string(i) + "]");
    }
  }

  // Checks format and version before any other member, so a foreign file is reported as such and
  // not as one with a missing member. The first failed check throws, and the partly filled block
  // is dropped with it. Members the reader does not know are ignored.
  SharedState state(const json& root) const {
    if (!root.is_object()) damaged("it is not a JSON object");
    // A missing member gives a null value here, which differs from the expected text, so absent
    // and wrong end in the same message. The object check above has to come first, because value()
    // throws on anything else.
    if (root.value("format", json()) != handover_format) {
      damaged("it does not say format \"" + std::string(handover_format) + "\"");
    }
    if (root.value("version", json()) != handover_version) {
      damaged("it is not version " + std::to_string(handover_version));
    }

    // Starts from the defaults of the struct; the optional platform members below rely on this,
    // since they are simply left alone when the file lacks them.
    SharedState s;
    wholes(root, "color_table", s.color_table.entries);
    s.display_type = text(root, "display_type");
    s.data_path = text(root, "data_path");
    s.program_path = text(root, "program_path");
    s.sort_path = text(root, "sort_path");
    texts(root, "option_texts", s.option_texts);
    texts(root, "frame_lines", s.frame_lines);
    s.cursor_block = text(root, "cursor_block");
    s.bell_text = text(root, "bell_text");
    s.form_feed_text = text(root, "form_feed_text");
    s.delay_count = as_number_in(member(root, "delay_count", ""), "delay_count", 0,
                                 block_limits::delay_count_max);
    s.idle_limit =
        as_number_in(member(root, "idle_limit", ""), "idle_limit", 0, block_limits::idle_limit_max);
    texts(root, "macro_texts", s.macro_texts);
    wholes(root, "fkey_actions", s.fkey_actions);
    texts(root, "fkey_labels", s.fkey_labels);
    numbers(root, "page_refs", s.page_refs);
    for (std::size_t i = 0; i < s.page_refs.size(); ++i) {
      if (!(s.page_refs[i] >= 0 && s.page_refs[i] <= block_limits::page_ref_max)) {
        damaged("page_refs[" + std::to_string(i) + "] is out of range");
      }
    }
    texts(root, "month_abbreviations", s.month_abbreviations);
    numbers(root, "days_in_month", s.days_in_month);
    wholes(root, "days_in_month_whole", s.days_in_month_whole);
    texts(root, "days_in_month_texts", s.days_in_month_texts);
    numbers(root, "cumulative_days", s.cumulative_days);
    texts(root, "day_names", s.day_names);
    texts(root, "company_lines", s.company_lines);
    // Both dimensions are checked: array makes sure of the 6 rows before they are indexed, and
    // as_texts of the 5 texts in each, unused row 0 and column 0 included.
    const json& company =
        array(member(root, "company_table", ""), s.company_table.size(), "company_table");
    for (std::size_t r = 0; r < s.company_table.size(); ++r) {
      as_texts(company[r], "company_table[" + std::to_string(r) + "]", s.company_table[r]);
    }
    texts(root, "daily_lines", s.daily_lines);
    const json& options =
        array(member(root, "option_tables", ""), s.option_tables.size(), "option_tables");
    for (std::size_t g = 0; g < s.option_tables.size(); ++g) {
      as_texts(options[g], "option_tables[" + std::to_string(g) + "]", s.option_tables[g]);
    }

    // The prefix is only for messages, so a lost code is reported as printer_codes.lpi8_code and
    // not confused with a top-level member.
    const json& codes = object(root, "printer_codes");
    const std::string in_codes = "printer_codes.";
    PrinterCodes& p = s.printer_codes;
    p.condensed_on = text(codes, "condensed_on", in_codes);
    p.condensed_off = text(codes, "condensed_off", in_codes);
    p.lpi8_code = text(codes, "lpi8_code", in_codes);
    p.lpi6_code = text(codes, "lpi6_code", in_codes);
    p.spare_code_1 = text(codes, "spare_code_1", in_codes);
    p.spare_code_2 = text(codes, "spare_code_2", in_codes);
    p.underline_on = text(codes, "underline_on", in_codes);
    p.underline_off = text(codes, "underline_off", in_codes);
    p.special_on = text(codes, "special_on", in_codes);
    p.special_off = text(codes, "special_off", in_codes);
    p.double_width_on = text(codes, "double_width_on", in_codes);
    p.double_width_off = text(codes, "double_width_off", in_codes);
    p.printer_reset = text(codes, "printer_reset", in_codes);

    s.error_sound = text(root, "error_sound");
    s.cash_drawer = text(root, "cash_drawer");

    // Three kinds of members follow: required ones read directly, later additions read only when
    // present, and whole numbers that need a range check on top of as_whole.
    const json& platform = object(root, "platform");
    const std::string in_platform = "platform.";
    s.platform.printer_output = text(platform, "printer_output", in_platform);
    // A hand-over written before the PDF sinks has no paper: Letter.
    if (platform.is_object() && platform.contains("printer_paper")) {
      s.platform.printer_paper = text(platform, "printer_paper", in_platform);
    }
    // One written before the margins has none: the standard ones.
    for (auto [key, margin] : {std::pair{"printer_margin_top", &s.platform.printer_margin_top},
                               std::pair{"printer_margin_left", &s.platform.printer_margin_left}}) {
      // Only absence keeps the default. A margin that is present but not a number, or outside the
      // limits, still counts as damage.
      if (platform.is_object() && platform.contains(key)) {
        *margin = as_number_in(platform.at(key), in_platform + key,
                               block_limits::printer_margin_min, block_limits::printer_margin_max);
      }
    }
    // A hand-over written before the data files has none: no data files.
    if (platform.is_object() && platform.contains("export_output")) {
      s.platform.export_output = text(platform, "export_output", in_platform);
    }
    s.platform.cash_drawer_device = text(platform, "cash_drawer_device", in_platform);
    s.platform.display = text(platform, "display", in_platform);
    s.platform.sound = text(platform, "sound", in_platform);
    s.platform.poll_step_us =
        as_whole(member(platform, "poll_step_us", in_platform), in_platform + "poll_step_us");
    // The range the settings file allows: a negative turn would make the
    // terminal's pauses wrap around.
    if (s.platform.poll_step_us < block_limits::poll_step_us_min ||
        s.platform.poll_step_us > block_limits::poll_step_us_max) {
      damaged(in_platform + "poll_step_us is out of range");
    }
    s.platform.printer_timeout =
        as_whole(member(platform, "printer_timeout", in_platform), in_platform + "printer_timeout");
    // The lower limit is 1, so a zero timeout is refused here, whereas a zero poll_step_us passes
    // its check above.
    if (s.platform.printer_timeout < block_limits::printer_timeout_min ||
        s.platform.printer_timeout > block_limits::printer_timeout_max) {
      damaged(in_platform + "printer_timeout is out of range");
    }
    return s;
  }

 private:
  std::string file_name_;
};

// Checks (or creates) one private directory.
void ensure_private_directory(const std::filesystem::path& dir) {
  // Creating comes first and an existing entry is no error, which avoids a gap between looking and
  // creating. The checks below run in both cases, so a directory found in place has to meet the
  // same conditions as a new one. Parent directories are not created.
  const std::string name = dir.string();
  if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) {
    // Saved at once, because building the message may call library functions that change errno.
    const int err = errno;
    throw HandoverError(
        error_code_from_errno(err, IoContext::write), name,
        "cannot create the private run directory " + name + ": " + std::strerror(err));
  }
  // lstat looks at the entry itself. With stat, a symbolic link to a directory would pass the
  // directory check below.
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) {
    const int err = errno;
    throw HandoverError(
        error_code_from_errno(err, IoContext::open_for_reading), name,
        "cannot examine the private run directory " + name + ": " + std::strerror(err));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw HandoverError(error_code::permission_denied, name,
                        "refusing the private run directory " + name +
                            ": it is not a directory (a symbolic link or a file is in its place)");
  }
  if (info.st_uid != ::geteuid()) {
    throw HandoverError(error_code::permission_denied, name,
                        "refusing the private run directory " + name +
                            ": it belongs to another user (uid " + std::to_string(info.st_uid) +
                            ")");
  }
  // The mask covers every permission bit of group and others: 0700 leaves 0 and passes, 0750
  // leaves 050 and is refused. Wrong permissions are reported, not repaired.
  if ((info.st_mode & 077) != 0) {
    throw HandoverError(error_code::permission_denied, name,
                        "refusing the private run directory " + name +
                            ": group or others have access to it (it must be mode 0700)");
  }
}

// Takes the result of getenv directly: null, an empty value and a relative path are turned down
// before the file system is asked. Unlike the check above this uses stat, so a symbolic link to a
// directory is accepted as a base.
bool is_absolute_directory(const char* value) {
  if (value == nullptr || value[0] != '/') return false;
  struct stat info {};
  return ::stat(value, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---------------------------------------------------------------------------
// Display

std::optional<DisplayKind> display_kind_from_name(std::string_view name) {
  // Names are compared exactly, so "Mono" gives no kind.
  if (name == "colour" || name == "color") return DisplayKind::colour80;
  if (name == "mono") return DisplayKind::mono;
  if (name == "colour40" || name == "color40") return DisplayKind::colour40;
  return std::nullopt;
}

// Each name returned is one display_kind_from_name accepts, but DisplayKind::none does not survive
// the round trip: it becomes "mono" and comes back as DisplayKind::mono.
std::string display_name(DisplayKind kind) {
  switch (kind) {
    case DisplayKind::colour80:
      return "colour";
    case DisplayKind::colour40:
      return "colour40";
    case DisplayKind::mono:
    case DisplayKind::none:
      break;
  }
  return "mono";
}

// ---------------------------------------------------------------------------
// Initialisation and printer profiles

void init_shared_state(SharedState& state, DisplayKind display) {
  // Only the members assigned in this function change. Paths, option texts, printer codes and
  // platform settings keep what they held, so calling it on a used block does not reset that
  // block.
  state.form_feed_text = repeated(12, 1);
  state.bell_text = repeated(7, 1);

  // DisplayKind::colour40 takes the monochrome branch although it is a colour display.
  const bool colour = display == DisplayKind::colour80;
  state.display_type = colour ? "GRAPHICS/COLOR" : "MONOCHROME";
  const auto& pairs = colour ? colour_defaults : mono_defaults;
  auto& entries = state.color_table.entries;
  // For pair 3 of the colour defaults, (15, 4), this sets entries[5] = 15, entries[6] = 4 and
  // entries[23] = 64 + 15 = 79. The pairs end at entries[18] and the attributes begin at
  // entries[21], so the two runs do not overlap; entries 19 and 20 are not touched.
  for (int k = 1; k <= 9; ++k) {
    const ColourPair& p = pairs[static_cast<std::size_t>(k - 1)];
    entries[static_cast<std::size_t>(2 * k - 1)] = p.foreground;
    entries[static_cast<std::size_t>(2 * k)] = p.background;
    entries[static_cast<std::size_t>(20 + k)] = attribute_byte(p.foreground, p.background);
  }
  entries[30] = 48;

  // The codes are CP437: 219 is the solid block, 205 the double and 196 the single horizontal
  // line, 175 the double right angle mark. Each frame line is 80 characters long; frame_lines[0]
  // stays as it was.
  state.cursor_block = repeated(219, 1);
  state.frame_lines[1] = repeated(219, 80);
  state.frame_lines[2] = repeated(205, 80);
  state.frame_lines[3] = repeated(196, 80);
  state.frame_lines[4] = repeated(175, 80);

  // The calendar tables travel in the block as copies of the date routines'
  // own tables.
  static_assert(std::tuple_size_v<decltype(state.day_names)> == day_names.size());
  // The loops below run to the size of the date routines' tables, so a table that grew would write
  // past the block's array. These checks turn that into a build error.
  static_assert(std::tuple_size_v<decltype(state.days_in_month)> == days_in_month.size());
  static_assert(std::tuple_size_v<decltype(state.cumulative_days)> == cumulative_days.size());
  for (std::size_t i = 0; i < day_names.size(); ++i) state.day_names[i] = day_names[i];
  // One month length is stored in three forms: a table value of 31 becomes the double 31, the int
  // 31 and the text "31". Slot 0 gets an empty text, since no month has that number.
  for (std::size_t m = 0; m < days_in_month.size(); ++m) {
    state.days_in_month[m] = days_in_month[m];
    state.days_in_month_whole[m] = days_in_month[m];
    state.days_in_month_texts[m] = m == 0 ? "" : std::to_string(days_in_month[m]);
    state.month_abbreviations[m] = month_abbreviations[m];
  }
  for (std::size_t i = 0; i < cumulative_days.size(); ++i) {
    state.cumulative_days[i] = cumulative_days[i];
  }
}

// Fills a fresh PrinterCodes and assigns it whole, which is how codes of an earlier profile
// disappear.
void set_printer_profile_a(SharedState& state) {
  PrinterCodes codes;
  codes.condensed_on = "\x0f";
  codes.condensed_off = "\x12";
  // The literal is split because a hex escape takes in every hex digit that follows: written
  // together, the 0 would become part of the escape. The same holds for the 2 below.
  codes.lpi8_code =
      "\x1b"
      "0";
  codes.lpi6_code =
      "\x1b"
      "2";
  // The explicit length of 3 is needed for the code that ends in a zero byte; without it the
  // string would stop after two bytes. Both codes are written alike.
  codes.underline_on = std::string("\x1b-\x01", 3);
  codes.underline_off = std::string("\x1b-\x00", 3);
  codes.double_width_on = "\x0e";
  codes.double_width_off = "\x14";
  // Must come after the codes it is built from. With both spare codes empty the result is three
  // bytes: 0x12, 0x1b and "2".
  codes.printer_reset =
      codes.condensed_off + codes.lpi6_code + codes.spare_code_1 + codes.spare_code_2;
  state.printer_codes = codes;
}

// Leaves the condensed_on, line-spacing, underline and spare codes empty.
void set_printer_profile_b(SharedState& state) {
  PrinterCodes codes;
  codes.condensed_off = "\x12";
  codes.special_on = std::string("\x1bX\x01", 3);
  codes.special_off = std::string("\x1bX\x00", 3);
  codes.double_width_on = "\x0e";
  codes.double_width_off = "\x14";
  // Four bytes, the last of them the zero byte of special_off, so this text has to be handled by
  // its length and not as a zero-terminated string.
  codes.printer_reset = codes.condensed_off + codes.special_off;
  state.printer_codes = codes;
}

// ---------------------------------------------------------------------------
// Configuration loaders

void load_company_file(SharedState& state, std::string& current_file_name) {
  // Set before the file is opened, so the caller has the name even when opening fails. No
  // separator is added: data_path "data/" gives "data/COMPANY.DTA", while "data" would give
  // "dataCOMPANY.DTA".
  current_file_name = state.data_path + "COMPANY.DTA";
  SeqReader file(current_file_name);
  // Reads into copies, so an exception part way leaves the block as it was. Starting from copies
  // also keeps the current contents of the index 0 slots, which the file does not supply.
  auto lines = state.company_lines;
  auto table = state.company_table;
  // The file is purely positional: 125 lines, then 5 rows of 4 cells, 145 values in all. Changing
  // the order of the loops would put values in the wrong places without any error.
  for (std::size_t i = 1; i <= 125; ++i) lines[i] = file.read_value();
  for (std::size_t row = 1; row <= 5; ++row) {
    for (std::size_t col = 1; col <= 4; ++col) table[row][col] = file.read_value();
  }
  // Both members are replaced only after the last read, so lines and table always come from the
  // same file.
  state.company_lines = std::move(lines);
  state.company_table = std::move(table);
}

// Works like load_company_file, with 25 values and slot 0 left as it was.
void load_daily_file(SharedState& state, std::string& current_file_name) {
  current_file_name = state.data_path + "DAILY.DTA";
  SeqReader file(current_file_name);
  auto lines = state.daily_lines;
  for (std::size_t i = 1; i <= 25; ++i) lines[i] = file.read_value();
  state.daily_lines = std::move(lines);
}

void load_options_file(SharedState& state, std::string& current_file_name) {
  current_file_name = state.data_path + "OPTIONS.DTA";
  SeqReader file(current_file_name);
  auto tables = state.option_tables;
  // Here slot 0 belongs to the file, unlike in the other two loaders: 8 groups of 26 entries make
  // 208 values.
  for (std::size_t g = 1; g <= 8; ++g) {
    for (std::size_t k = 0; k <= 25; ++k) tables[g][k] = file.read_value();
  }
  // These entries are fixed whatever the file says. Their values still have to be read above to
  // keep the later ones in step, and the texts must be set after the loop or the file would
  // overwrite them.
  for (std::size_t g = 1; g <= 4; ++g) tables[g][0] = "NONE ASSIGNED";
  tables[8][1] = "NOT FOR SALE";
  tables[8][2] = "FIXED AMOUNT";
  tables[8][3] = "LOWER DOLLAR AMOUNT";
  tables[8][4] = "LOWER PERCENTAGE";
  state.option_tables = std::move(tables);
}

// ---------------------------------------------------------------------------
// Hand-over file

HandoverError::HandoverError(int code, const std::string& file_name, std::string message)
    : BasicError(code, file_name), message_(std::move(message)) {
  // The error screen and the error log show what exactly is wrong.
  set_explanation(message_);
}

// The JSON text is complete before replace_file is called, so a failure while building it leaves
// an existing file alone. Mode 0600 also meets the permission check in read_handover.
void write_handover(const SharedState& state, const std::filesystem::path& file) {
  replace_file(file.string(), state_json(state).dump(1) + "\n", 0600);
}

SharedState read_handover(const std::filesystem::path& file) {
  const std::string name = file.string();
  // Without blocking: a FIFO in its place must not hold the start for ever
  // before the regular-file check below refuses it.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A missing file gets its own code and a plain message; other failures take their code from
  // errno.
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      throw HandoverError(error_code::file_not_found, name,
                          "hand-over file " + name + " not found");
    }
    throw HandoverError(error_code_from_errno(err, IoContext::open_for_reading), name,
                        "cannot open hand-over file " + name + ": " + std::strerror(err));
  }
  // Every check and the reading itself work on the one file as opened.
  struct FileCloser {
    // Closes the descriptor on every way out from here, including the throws below and those of
    // the parser.
    int fd;
    ~FileCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    throw HandoverError(error_code_from_errno(err, IoContext::read), name,
                        "cannot examine hand-over file " + name + ": " + std::strerror(err));
  }
  if (!S_ISREG(info.st_mode)) {
    throw HandoverError(handover_damaged_code, name,
                        "hand-over file " + name + " is not a regular file");
  }
  // The mask looks at write permission for group and others: 0644 leaves 0 and passes, 0664 leaves
  // 020 and is refused. Read permission for others is no reason to refuse.
  if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    throw HandoverError(error_code::permission_denied, name,
                        "refusing hand-over file " + name +
                            ": it must belong to this user and be writable by nobody else");
  }
  // Turns down an oversized file before reading any of it; a file of exactly 4194304 bytes still
  // passes.
  if (info.st_size > handover_size_limit) {
    throw HandoverError(handover_damaged_code, name,
                        "hand-over file " + name + " is damaged: it is far too large");
  }
  std::string bytes;
  char chunk[16384];
  // Reads to the end of the file instead of trusting the size from fstat. The file may grow in the
  // meantime, so the limit is tested again after each chunk. A read interrupted by a signal is
  // repeated, and errno is looked at only when read returned a negative value.
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      bytes.append(chunk, static_cast<std::size_t>(n));
      if (bytes.size() > static_cast<std::size_t>(handover_size_limit)) {
        throw HandoverError(handover_damaged_code, name,
                            "hand-over file " + name + " is damaged: it is far too large");
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      throw HandoverError(error_code_from_errno(err, IoContext::read), name,
                          "cannot read hand-over file " + name + ": " + std::strerror(err));
    }
  }

  return parse_handover(bytes, name);
}

// Turns a syntax error, which includes empty input, into a HandoverError with
// handover_damaged_code, keeping the parser's own description. Checks of the content follow in
// HandoverReader::state.
SharedState parse_handover(const std::string& bytes, const std::string& name) {
  HandoverReader reader(name);
  json root;
  try {
    root = json::parse(bytes);
  } catch (const json::exception& e) {
    reader.damaged(e.what());
  }
  return reader.state(root);
}

std::filesystem::path private_run_directory() {
  std::filesystem::path dir;
  // An unset or unusable XDG_RUNTIME_DIR falls through to the temporary directory. Once it is
  // accepted there is no second try: if the directory inside it cannot be created or fails a
  // check, the call throws.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); is_absolute_directory(runtime)) {
    dir = std::filesystem::path(runtime) / "qvm";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = is_absolute_directory(tmp) ? tmp : "/tmp";
    // The base may be shared by several users, so the user id keeps their directories apart: user
    // 1000 gets /tmp/qvm-1000 when TMPDIR is not usable.
    dir = base / ("qvm-" + std::to_string(::geteuid()));
  }
  // Runs on every call, so a path is returned only after the directory has passed the checks this
  // time.
  ensure_private_directory(dir);
  return dir;
}

}  // namespace qvm
