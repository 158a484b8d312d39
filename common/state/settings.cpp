/*
 * Turns a TOML settings text into a checked Settings, and that into the SharedState a program
 * starts with. load_settings reads the file and hands its text to parse_settings, which begins
 * with the defaults and lets SettingsReader overwrite a field for each key it finds. The first bad
 * value ends the reading with a SettingsError, so no half-read Settings is returned.
 * build_state_from_settings copies the values over a newly initialised state and runs the file
 * loaders last.
 */
#include "common/state/settings.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "common/files/regular_file.h"
#include "common/values/cp437.h"

namespace qvm {
namespace {

// Names of the macro entries 0..11 by the key that plays them.
constexpr std::array<const char*, 12> macro_key_names = {
    "ctrl_home", "alt_1", "alt_2", "alt_3", "alt_4", "alt_5",
    "alt_6",     "alt_7", "alt_8", "alt_9", "alt_0", "alt_minus"};

// The settings compare their keywords in lower case, so "Mono" and "MONO" are the same value. The
// cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which UTF-8 bytes can be.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Parses a whole decimal number 0..limit; none for anything else.
std::optional<int> small_number(std::string_view text, int limit) {
  // Three digits keep n at 999 or less, so the sum below cannot overflow. Leading zeros count as
  // digits: "007" gives 7, but "0007" is refused.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > limit) return std::nullopt;
  return n;
}

// UTF-8 text of the settings file to CP437; a character code page 437 does
// not have is an error rather than a silent "?".
std::optional<std::string> to_cp437(std::string_view utf8) {
  std::string out = utf8_to_cp437(utf8, '?');
  if (std::count(out.begin(), out.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
    return std::nullopt;
  }
  return out;
}

// Works on one file and writes into the caller's Settings through a reference, which must outlive
// the reader. Most helpers check a node and return the value for read() to store; those for the
// tables and lists store their entries themselves.
class SettingsReader {
 public:
  SettingsReader(std::filesystem::path file, Settings& out) : file_(std::move(file)), out_(out) {
    // Uses file_ because the parameter has been moved from. The directory is made absolute once,
    // here, so paths resolved later do not depend on the current directory at that time.
    base_dir_ = std::filesystem::absolute(file_).lexically_normal().parent_path();
  }

  // Because this never returns, callers may use a value right after its check without an else
  // branch. The line comes from the node passed in, so pass the innermost node at fault, such as a
  // list entry rather than the list.
  [[noreturn]] void fail(const toml::node& node, const std::string& key,
                         const std::string& problem) const {
    throw SettingsError(file_, static_cast<int>(node.source().begin.line), key, problem);
  }

  // A toml::table is ordered by key, not by position in the file. With several bad values, the one
  // reported is therefore the first by key name.
  void read(const toml::table& root) {
    for (auto&& [key, node] : root) {
      const std::string name(key.str());
      if (name == "data_path") {
        out_.data_path = directory_prefix(node, name);
      } else if (name == "program_path") {
        out_.program_path = directory_prefix(node, name);
      } else if (name == "sort_path") {
        out_.sort_path = directory_prefix(node, name);
      } else if (name == "display") {
        const auto kind = display_kind_from_name(lower(string(node, name)));
        if (!kind) fail(node, name, "must be \"colour\", \"mono\" or \"colour40\"");
        out_.display = *kind;
      } else if (name == "printer_profile") {
        const std::string profile = lower(string(node, name));
        if (profile != "a" && profile != "b") fail(node, name, "must be \"A\" or \"B\"");
        // Stored as a capital whichever way it was typed, since build_state_from_settings compares
        // it with 'B'.
        out_.printer_profile = profile == "a" ? 'A' : 'B';
      } else if (name == "printer_output") {
        out_.printer_output = printer_output(node, name);
      } else if (name == "export_output") {
        out_.export_output = export_output(node, name);
      } else if (name == "printer_paper") {
        const std::string paper = lower(string(node, name));
        if (paper != "letter" && paper != "a4") fail(node, name, "must be \"letter\" or \"a4\"");
        out_.printer_paper = paper;
      } else if (name == "printer_margin_top") {
        out_.printer_margin_top = margin(node, name);
      } else if (name == "printer_margin_left") {
        out_.printer_margin_left = margin(node, name);
      } else if (name == "delay_count") {
        out_.delay_count = count(node, name, block_limits::delay_count_max);
      } else if (name == "idle_limit") {
        out_.idle_limit = count(node, name, block_limits::idle_limit_max);
      } else if (name == "error_sound") {
        out_.error_sound = on_off(node, name);
      } else if (name == "cash_drawer") {
        out_.cash_drawer = on_off(node, name);
      } else if (name == "cash_drawer_device") {
        out_.cash_drawer_device = path(node, name);
      } else if (name == "network") {
        // The network type has no field of its own: it is option text 66. A file that also gives
        // 66 under option_texts is refused by set_option_text, whichever of the two is read first.
        set_option_text(66, node, name);
      } else if (name == "sound") {
        const std::string sound = lower(string(node, name));
        if (sound != "bell" && sound != "off") fail(node, name, "must be \"bell\" or \"off\"");
        out_.sound = sound;
      } else if (name == "poll_step_us") {
        // value_exact takes a TOML integer only, so 2000.0 is refused as well as "2000". The range
        // is checked on the 64-bit value, before the cast to int could cut it.
        const auto step = node.value_exact<int64_t>();
        if (!step || *step < block_limits::poll_step_us_min ||
            *step > block_limits::poll_step_us_max) {
          // The limits are spelled out in this text, so a change to the poll_step_us limits must
          // be repeated here.
          fail(node, name, "must be a whole number of microseconds from 0 to 1000000");
        }
        out_.poll_step_us = static_cast<int>(*step);
      } else if (name == "printer_timeout") {
        const auto seconds = node.value_exact<int64_t>();
        if (!seconds || *seconds < block_limits::printer_timeout_min ||
            *seconds > block_limits::printer_timeout_max) {
          fail(node, name,
               "must be a whole number of seconds from " +
                   std::to_string(block_limits::printer_timeout_min) + " to " +
                   std::to_string(block_limits::printer_timeout_max));
        }
        out_.printer_timeout = static_cast<int>(*seconds);
      } else if (name == "page_refs") {
        page_refs(node, name);
      } else if (name == "macros") {
        macros(node, name);
      } else if (name == "option_texts") {
        option_texts(node, name);
      } else {
        // A misspelt key would otherwise leave its default in force without a word.
        fail(node, name, "unknown setting");
      }
    }
  }

 private:
  // Inches, whole or with decimals, printer_margin_min..printer_margin_max.
  double margin(const toml::node& node, const std::string& key) const {
    const auto inches = node.value<double>();
    // The comparison is written as a negated "in range" test so that nan, which TOML allows as a
    // number, is refused: every comparison with it is false.
    if (!inches || !(*inches >= block_limits::printer_margin_min &&
                     *inches <= block_limits::printer_margin_max)) {
      fail(node, key, "must be a number of inches from 0 to 2, such as 0.25");
    }
    return *inches;
  }

  std::string string(const toml::node& node, const std::string& key) const {
    const auto* value = node.as_string();
    if (value == nullptr) fail(node, key, "must be a text in double quotes");
    return value->get();
  }

  // For texts kept in code page 437. Paths do not come through here, since they must keep the
  // bytes the file system knows them by.
  std::string cp437_text(const toml::node& node, const std::string& key) const {
    const auto text = to_cp437(string(node, key));
    if (!text) fail(node, key, "holds a character that code page 437 does not have");
    return *text;
  }

  // A path relative to the settings file's directory made absolute.
  std::string resolve(std::string_view path) const {
    const std::filesystem::path p(path);
    if (p.is_absolute()) return p.lexically_normal().string();
    // Normalising works on the text alone, so the path need not exist and symbolic links are not
    // followed. With the settings file in /srv/shop, "../data" becomes "/srv/data".
    return (base_dir_ / p).lexically_normal().string();
  }

  std::string path(const toml::node& node, const std::string& key) const {
    const std::string text = string(node, key);
    // An empty path has to stay empty; resolve would turn it into the settings file's directory.
    if (text.empty()) return text;
    // A TOML text can hold character 0 through an escape, and system calls that take C strings
    // would end the path there.
    if (text.find('\0') != std::string::npos) fail(node, key, "a path cannot hold character 0");
    return resolve(text);
  }

  // Data, program and sort paths are prefixes: the programs put file names
  // directly behind them, so a directory gets its "/" here.
  std::string directory_prefix(const toml::node& node, const std::string& key) const {
    std::string prefix = path(node, key);
    // An empty prefix gets no "/", which would make it the root directory. A path typed with a
    // final "/" keeps it through normalising, so none is doubled.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix;
  }

  std::string printer_output(const toml::node& node, const std::string& key) const {
    const std::string text = string(node, key);
    // Only the first colon separates, so "file:out:1" has the target "out:1". Without a colon the
    // whole text is the kind and the target is empty, so a bare "dir" passes the check of kinds
    // and fails as naming no path.
    const auto colon = text.find(':');
    const std::string kind = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string target = colon == std::string::npos ? "" : text.substr(colon + 1);
    const bool command = kind == "command" || kind == "pdf-command";
    if (kind != "dir" && kind != "file" && kind != "device" && kind != "pdf" && !command) {
      fail(node, key,
           "must be \"dir:PATH\", \"file:PATH\", \"command:COMMAND\", \"device:PATH\", "
           "\"pdf:PATH\" or \"pdf-command:COMMAND\"");
    }
    if (target.empty()) fail(node, key, "names no " + std::string(command ? "command" : "path"));
    if (target.find('\0') != std::string::npos) fail(node, key, "cannot hold character 0");
    // A command is not a path, so it goes back as written; relative names inside it are not tied
    // to the settings file's directory.
    if (command) return text;
    return kind + ":" + resolve(target);
  }

  // The folder of the reports' data files: "dir:PATH", or "" for none.
  std::string export_output(const toml::node& node, const std::string& key) const {
    const std::string text = string(node, key);
    if (text.empty()) return text;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    if (text.rfind("dir:", 0) != 0) fail(node, key, "must be \"dir:PATH\" or \"\"");
    const std::string target = text.substr(4);
    if (target.empty()) fail(node, key, "names no path");
    if (target.find('\0') != std::string::npos) fail(node, key, "cannot hold character 0");
    return "dir:" + resolve(target);
  }

  // A count of turns or polls: a number from 0 to `limit`.
  double count(const toml::node& node, const std::string& key, double limit) const {
    const auto value = node.value<double>();
    // is_number admits only TOML integers and floats, whatever else value() might convert.
    // Fractions pass, and nan fails the negated range test.
    if (!node.is_number() || !value || !(*value >= 0 && *value <= limit)) {
      fail(node, key, "must be a number from 0 to " + number_text_of(limit));
    }
    return *value;
  }

  static std::string number_text_of(double value) {
    std::ostringstream text;
    // The default precision of six digits would print a limit such as 1000000 as "1e+06" in the
    // error text.
    text.precision(15);
    text << value;
    return text.str();
  }

  std::string on_off(const toml::node& node, const std::string& key) const {
    const std::string value = lower(string(node, key));
    if (value != "on" && value != "off") fail(node, key, "must be \"ON\" or \"OFF\"");
    // The result is in capitals however it was typed, so the state holds just these two spellings.
    return value == "on" ? "ON" : "OFF";
  }

  // A list shorter than the array is allowed: the pages it does not reach keep their defaults.
  // Being const does not stop the writes, as out_ is a reference to the caller's object.
  void page_refs(const toml::node& node, const std::string& key) const {
    const auto* list = node.as_array();
    if (list == nullptr) fail(node, key, "must be a list of numbers");
    // This check must come before the loop, which indexes the array by list position.
    if (list->size() > out_.page_refs.size()) {
      fail(node, key,
           "has more than " + std::to_string(out_.page_refs.size()) + " entries (pages 0 to 10)");
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      const toml::node& entry = *list->get(i);
      const auto value = entry.value<double>();
      if (!entry.is_number() || !value || !(*value >= 0 && *value <= block_limits::page_ref_max)) {
        fail(entry, key,
             "entry " + std::to_string(i) + " must be a number from 0 to " +
                 number_text_of(block_limits::page_ref_max));
      }
      out_.page_refs[i] = *value;
    }
  }

  void macros(const toml::node& node, const std::string& key) const {
    const auto* table = node.as_table();
    if (table == nullptr) fail(node, key, "must be a table [macros]");
    for (auto&& [macro_key, value] : *table) {
      const std::string name(macro_key.str());
      const std::string full = key + "." + name;
      // A number is tried first, then the key names, whose position in the list is the entry:
      // "alt_1" gives 1 and "alt_minus" gives 11. Entries 12 to 20 have no name and are reached by
      // number only. "1" and "alt_1" mean the same entry, and the one read later replaces the
      // other.
      std::optional<int> entry = small_number(name, 20);
      for (std::size_t i = 0; i < macro_key_names.size() && !entry; ++i) {
        if (name == macro_key_names[i]) entry = static_cast<int>(i);
      }
      if (!entry) {
        fail(value, full, "unknown macro (ctrl_home, alt_1 .. alt_0, alt_minus or 0 .. 20)");
      }
      // macro_from_settings_text knows neither file nor line, so its error is turned into a
      // SettingsError here. One thrown by string() passes through untouched, because SettingsError
      // is a runtime_error and not an invalid_argument.
      try {
        out_.macro_texts[static_cast<std::size_t>(*entry)] =
            macro_from_settings_text(string(value, full));
      } catch (const std::invalid_argument& e) {
        fail(value, full, e.what());
      }
    }
  }

  void set_option_text(int entry, const toml::node& node, const std::string& key) {
    // emplace leaves an existing entry alone and reports false, which catches doubles that TOML
    // sees as different keys, such as "5" and "05".
    if (!out_.option_texts.emplace(entry, cp437_text(node, key)).second) {
      fail(node, key, "option text " + std::to_string(entry) + " is given twice");
    }
  }

  void option_texts(const toml::node& node, const std::string& key) {
    const auto* table = node.as_table();
    if (table == nullptr) fail(node, key, "must be a table [option_texts]");
    for (auto&& [entry_key, value] : *table) {
      const std::string name(entry_key.str());
      const std::string full = key + "." + name;
      // The upper limit has to stay within the size of option_texts in SharedState, which
      // build_state_from_settings indexes with these numbers.
      const auto entry = small_number(name, 100);
      if (!entry) fail(value, full, "option text entries are numbered 0 to 100");
      set_option_text(*entry, value, full);
    }
  }

  std::filesystem::path file_;
  std::filesystem::path base_dir_;
  Settings& out_;
};

}  // namespace

// The base class is initialised first, so the message is built before file and key are moved into
// the members. An empty key drops its part of the message, leaving "FILE:LINE: problem".
SettingsError::SettingsError(std::filesystem::path file, int line, std::string key,
                             const std::string& problem)
    : std::runtime_error(file.string() + ":" + std::to_string(line) + ": " +
                         (key.empty() ? "" : key + ": ") + problem),
      file_(std::move(file)),
      line_(line),
      key_(std::move(key)) {}

Settings default_settings() { return Settings{}; }

Settings parse_settings(std::string_view toml_text, const std::filesystem::path& file) {
  toml::table root;
  // Syntax errors are given the same type as bad values, so callers have one exception to handle;
  // the key is empty because none was read.
  try {
    root = toml::parse(toml_text, file.string());
  } catch (const toml::parse_error& e) {
    throw SettingsError(file, static_cast<int>(e.source().begin.line), "",
                        std::string(e.description()));
  }
  // Keys absent from the text keep these values. Defaults do not pass through the reader, so an
  // unset printer_output stays the relative "dir:PRINTS", while one given in the file is made
  // absolute.
  Settings settings = default_settings();
  settings.source_file = file;
  SettingsReader(file, settings).read(root);
  return settings;
}

Settings load_settings(const std::filesystem::path& file) {
  std::string text;
  std::string problem;
  if (!read_regular_file(file.string(), text, problem)) {
    throw SettingsError(file, 0, "", "cannot read the settings file: " + problem);
  }
  return parse_settings(text, file);
}

// Each turn of the loop converts the plain text up to the next "{" and then adds one byte for the
// brace or key name found there. "A{F2}{{" gives "A", then code 202, then "{". A "}" with no "{"
// before it is plain text and is kept.
std::string macro_from_settings_text(std::string_view text) {
  struct Named {
    std::string_view name;
    int code;
  };
  static constexpr Named named[] = {{"Enter", 13}, {"Esc", 27}, {"Tab", 9}, {"Bksp", 8}};

  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    // Cutting at "{" cannot split a character, because a UTF-8 sequence of several bytes contains
    // no ASCII byte. Each piece can thus be converted on its own.
    const std::string_view plain =
        text.substr(pos, open == std::string_view::npos ? std::string_view::npos : open - pos);
    const auto converted = to_cp437(plain);
    if (!converted) {
      throw std::invalid_argument("holds a character that code page 437 does not have");
    }
    out += *converted;
    if (open == std::string_view::npos) break;
    // The doubled brace must be tested before the search for "}", or "{{" would be read as the
    // start of a key name.
    if (open + 1 < text.size() && text[open + 1] == '{') {
      out += '{';
      pos = open + 2;
      continue;
    }

    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      throw std::invalid_argument("\"{\" without \"}\" (write {{ for a brace)");
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // Negative means not recognised. Zero cannot serve for that, since {Chr-0} is a valid key with
    // code 0.
    int code = -1;
    if (name.size() >= 2 && name[0] == 'F') {
      // {F1} gives 201 and {F10} gives 210. {F0} and {F11} leave the code negative and end in the
      // error below.
      if (const auto n = small_number(name.substr(1), 10); n && *n >= 1) code = 200 + *n;
    } else if (name.size() == 5 && name.substr(0, 4) == "Alt-" && name[4] >= '0' &&
               name[4] <= '9') {
      const int digit = name[4] - '0';
      // The 0 key counts as the tenth, after 9: {Alt-1} gives 211, {Alt-9} gives 219 and {Alt-0}
      // gives 220.
      code = 210 + (digit == 0 ? 10 : digit);
    } else if (name.substr(0, 4) == "Chr-") {
      // The result is the bare byte, so {Chr-201} and {F1} cannot be told apart afterwards.
      if (const auto n = small_number(name.substr(4), 255)) code = *n;
    } else {
      for (const Named& entry : named) {
        if (name == entry.name) code = entry.code;
      }
    }
    if (code < 0) {
      throw std::invalid_argument("unknown key {" + std::string(name) +
                                  "} (use {F1}..{F10}, {Alt-1}..{Alt-0}, {Enter}, {Esc}, "
                                  "{Tab}, {Bksp}, {Chr-0}..{Chr-255} or {{)");
    }
    // Codes above 127 may turn negative where char is signed, but the byte stored is the same;
    // readers must go through unsigned char to get the code back.
    out += static_cast<char>(code);
    pos = close + 1;
  }
  return out;
}

// The state is initialised and given its printer profile first, so that the settings copied
// afterwards have the last word over both. current_file_name belongs to the caller and so is still
// readable when a loader throws and no state is returned.
SharedState build_state_from_settings(const Settings& settings, std::string& current_file_name) {
  SharedState state;
  init_shared_state(state, settings.display);
  // The reader lets only 'A' and 'B' through; in a Settings filled by other means, any other
  // letter selects profile A.
  if (settings.printer_profile == 'B') {
    set_printer_profile_b(state);
  } else {
    set_printer_profile_a(state);
  }

  state.data_path = settings.data_path;
  state.program_path = settings.program_path;
  state.sort_path = settings.sort_path;
  for (const auto& [entry, text] : settings.option_texts) {
    // Only the entries given are replaced. at() throws std::out_of_range for a number beyond the
    // table, which can come only from a Settings not filled by the reader.
    state.option_texts.at(static_cast<std::size_t>(entry)) = text;
  }
  state.delay_count = settings.delay_count;
  state.idle_limit = settings.idle_limit;
  state.macro_texts = settings.macro_texts;
  state.page_refs = settings.page_refs;
  state.error_sound = settings.error_sound;
  state.cash_drawer = settings.cash_drawer;

  state.platform.printer_output = settings.printer_output;
  state.platform.printer_paper = settings.printer_paper;
  state.platform.printer_margin_top = settings.printer_margin_top;
  state.platform.printer_margin_left = settings.printer_margin_left;
  state.platform.export_output = settings.export_output;
  state.platform.cash_drawer_device = settings.cash_drawer_device;
  state.platform.display = display_name(settings.display);
  state.platform.sound = settings.sound;
  state.platform.poll_step_us = settings.poll_step_us;
  state.platform.printer_timeout = settings.printer_timeout;

  // The loaders read from data_path, so they must follow the copying above.
  load_company_file(state, current_file_name);
  load_daily_file(state, current_file_name);
  load_options_file(state, current_file_name);
  return state;
}

}  // namespace qvm
