#include "common/forms/field_editor.h"

#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "common/forms/cash_drawer.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/cp437.h"

namespace qvm {

namespace {

// The codes below the blank and DEL: no file line may hold one.
constexpr bool is_control_character(std::uint8_t c) { return c < ' ' || c == 127; }

constexpr std::uint8_t filler_char = 22;  // ▬
constexpr int warning_col = 68;
constexpr long warning_polls = 700;
constexpr int menu_row = 24;
constexpr int menu_col = 21;

enum class Warning { none, too_large, too_small, refused_character };

constexpr std::string_view refused_character_text = "COMMAS AND DOUBLE QUOTES NOT ALLOWED!";

// What one key did to the field.
struct Outcome {
  std::optional<EditResult> result;  // the field ended
  Warning warning = Warning::none;
};

// One call of edit_field: the typed text and its cursor position over the
// field parameters. handle() changes the state for one key; the drawing of
// the field is in show(), redraw_after_typing() and redraw_after_backspace().
class FieldEditor {
 public:
  FieldEditor(Session& session, const FieldParams& field)
      : s_(session), f_(field), type_(field.field_type) {
    length_ = field.length;
    if (type_ == field_kind::yes_no || type_ == field_kind::menu_choice) length_ = 1;
    if (type_ == field_kind::date) length_ = 10;
    initial_ = trim_program_text(session, field.initial);
    if (type_ == field_kind::menu_choice) {
      row_ = menu_row;
      col_ = menu_col;
    } else {
      row_ = field.row;
      col_ = field.col;
      display_ = initial_;
      const auto length = static_cast<std::size_t>(length_ > 0 ? length_ : 0);
      if (display_.size() < length)
        display_.append(length - display_.size(), static_cast<char>(filler_char));
    }
  }

  void show() {
    Screen& screen = s_.screen;
    if (type_ == field_kind::menu_choice) {
      screen.locate(menu_row, 1);
      screen.print("Enter Selection -> ( )");
    }
    screen.locate(row_, col_);
    screen.color_pair(pair::warning);
    screen.print(s_.state.cursor_block);
    screen.color_pair(pair::field);
    screen.print(display_);
    screen.color_pair(pair::normal);
  }

  Outcome handle(Key key) {
    return key.is_extended() ? extended(key.extended) : character(key.code);
  }

 private:
  Outcome extended(std::uint8_t c) {
    const ProgramTraits& traits = s_.traits;
    const SharedState& state = s_.state;
    if (c == key::left && traits.editor_arrows_and_macros) return backspace();
    if (c == key::right && traits.editor_arrows_and_macros) {
      const auto p = static_cast<std::size_t>(p_);
      return typed(p <= initial_.size() ? static_cast<std::uint8_t>(initial_[p - 1]) : ' ');
    }
    if (c == key::alt_d && traits.cash_drawer_key) {
      open_cash_drawer(s_);
      return {};
    }
    if (c == key::function_key(2) && state.fkey_actions[2] == 1) return enter();
    if (c >= key::ctrl_home && c <= key::alt_minus && traits.editor_arrows_and_macros &&
        !state.macro_texts[c - key::ctrl_home].empty()) {
      play_macro(s_, state.macro_texts[c - key::ctrl_home]);
      return {};
    }
    if (c >= key::f1 && c <= key::f10) {
      const int k = c - (key::f1 - 1);
      const int action = state.fkey_actions[static_cast<std::size_t>(k)];
      if (action == 0) {
        beep(s_);
        return {};
      }
      return {EditResult::function_key(k, action)};
    }
    beep(s_);
    return {};
  }

  Outcome character(std::uint8_t c) {
    if (c == 0 || c == key::tab) {
      beep(s_);
      return {};
    }
    if (c == key::ctrl_d) return {EditResult::dos_function()};
    if (c == key::ctrl_c) ctrl_c_screen(s_);
    if (s_.traits.convert_comma_and_quote) {
      if (c == ',') c = '-';
      if (c == '"') c = '\'';
    }
    if (c == key::esc && f_.escape_action != 0) return {EditResult::escape(f_.escape_action)};
    if (c == key::enter) return enter();
    if (c == key::backspace) return backspace();
    return typed(c);
  }

  // A character to go into the field, checked against the field type.
  Outcome typed(std::uint8_t c) {
    if (f_.refuse_control_characters && is_control_character(c)) return refused();
    if (f_.refused_characters.find(static_cast<char>(c)) != std::string::npos)
      return {std::nullopt, Warning::refused_character};
    if (p_ == length_ + 1) return {std::nullopt, Warning::too_large};
    const bool digit = c >= '0' && c <= '9';
    switch (type_) {
      case field_kind::text:
        break;
      case field_kind::yes_no:
        if (c == 'y' || c == '1') c = 'Y';
        if (c == 'n' || c == '2') c = 'N';
        if (c != 'Y' && c != 'N') return refused();
        break;
      case field_kind::date:
        if (std::string_view("./+' `=[]*").find(static_cast<char>(c)) != std::string_view::npos)
          c = '-';
        if (!digit && c != '-') return refused();
        break;
      case field_kind::whole_number:
      case field_kind::decimal_number: {
        const bool point = type_ == field_kind::decimal_number && c == '.' && decimal_at_ == 0;
        if (!digit && !(c == '-' && p_ == 1) && !point) return refused();
        if (text_value(value_ + static_cast<char>(c)) > f_.max)
          return {std::nullopt, Warning::too_large};
        if (point) decimal_at_ = p_;
        break;
      }
      case field_kind::menu_choice:
        if (c < '1' || c > '9') return refused();
        if (c - '0' > f_.max) return {std::nullopt, Warning::too_large};
        value_.assign(1, static_cast<char>(c));  // the position stays at 1
        return enter();
      default:
        return refused();
    }
    value_ += static_cast<char>(c);
    ++p_;
    redraw_after_typing();
    return {};
  }

  Outcome refused() {
    beep(s_);
    return {};
  }

  Outcome enter() {
    const bool numeric = type_ >= field_kind::whole_number && type_ <= field_kind::menu_choice;
    // A menu choice leaves the position at 1, so its digit is checked here.
    if (numeric && p_ == 1 && text_value(value_) < f_.min)
      return {std::nullopt, Warning::too_small};
    Screen& screen = s_.screen;
    screen.locate(row_, col_);
    screen.color_pair(pair::normal);
    screen.print(value_ + " ");
    return {EditResult::accepted(value_)};
  }

  Outcome backspace() {
    if (p_ == 1) {
      short_beep(s_);
      return {};
    }
    value_.pop_back();
    --p_;
    if (decimal_at_ == p_) decimal_at_ = 0;
    redraw_after_backspace();
    return {};
  }

  void redraw_after_typing() {
    Screen& screen = s_.screen;
    screen.locate(row_, col_);
    screen.color_pair(pair::field);
    screen.print(value_);
    screen.color_pair(pair::warning);
    screen.print(s_.state.cursor_block);
    screen.color_pair(pair::normal);
  }

  void redraw_after_backspace() {
    Screen& screen = s_.screen;
    screen.locate(row_, col_);
    screen.color_pair(pair::field);
    screen.print(value_);
    screen.color_pair(pair::warning);
    screen.print(s_.state.cursor_block);
    screen.color_pair(pair::field);
    const int tail = length_ - static_cast<int>(value_.size());
    if (tail > 0) {
      const auto n = static_cast<std::size_t>(tail);
      screen.print(n >= display_.size() ? display_ : display_.substr(display_.size() - n));
    }
    screen.color_pair(pair::normal);
  }

  Session& s_;
  const FieldParams& f_;
  int type_;
  int length_ = 1;
  int row_ = 1;
  int col_ = 1;
  std::string initial_;  // trimmed
  std::string display_;  // initial text and filler
  std::string value_;
  int p_ = 1;           // cursor position: 1 + characters typed (a menu choice stays at 1)
  int decimal_at_ = 0;  // position the "." was typed at, 0 for none
};

// The polls of the key loop up to its next key. Without idle counting they
// are one wait for the key. MOVLIST and MERLIST count them and block on the
// keyboard once idle_limit empty polls have passed: the polls still to go
// before that are one wait with their deadline.
std::optional<Key> next_key(Session& s, double& idle) {
  if (!s.traits.counts_idle_polls || s.state.idle_limit == 0) return s.keyboard.poll_for(-1);
  // The polls after which the counter first exceeds the limit (at least one).
  const double to_go = std::floor(s.state.idle_limit - idle) + 1;
  const long polls = to_go < 1                               ? 1
                     : to_go > static_cast<double>(LONG_MAX) ? LONG_MAX
                                                             : static_cast<long>(to_go);
  auto key = s.keyboard.poll_for(polls);
  if (key) return key;
  idle += static_cast<double>(polls);
  if (idle > s.state.idle_limit) return s.keyboard.wait_key();
  return std::nullopt;
}

}  // namespace

std::optional<Key> range_warning(Session& s, RangeWarning warning) {
  Screen& screen = s.screen;
  const int row = s.traits.warning_row;
  beep(s);
  const std::string_view text = warning == RangeWarning::too_large   ? "TOO LARGE!"
                                : warning == RangeWarning::too_small ? "TOO SMALL!"
                                                                     : refused_character_text;
  const int col = warning == RangeWarning::refused_character
                      ? screen_cols + 1 - static_cast<int>(text.size())
                      : warning_col;
  screen.color_pair(pair::warning);
  screen.locate(row, col);
  screen.print(text);
  screen.color_pair(pair::normal);
  std::optional<Key> key = s.keyboard.poll_for(warning_polls);
  screen.locate(row, col);
  screen.print(std::string(text.size(), ' '));
  if (!key) s.keyboard.flush_keyboard();
  return key;
}

namespace {

// The session's print notice ("Printed 3 pages to ...") on the help row
// until the first key; then the row as it was.
class HelpRowNotice {
 public:
  static constexpr int row = 23;
  explicit HelpRowNotice(Session& session) : s_(session) {
    if (session.print_notice.empty()) return;
    VideoMemory& video = session.screen.video();
    for (int col = 1; col <= 80; ++col) {
      saved_[static_cast<std::size_t>(col - 1)] = {video.char_at(row, col),
                                                   video.attr_at(row, col)};
    }
    std::string text = utf8_to_cp437(session.print_notice);
    session.print_notice.clear();
    if (text.size() > 80) text = "..." + text.substr(text.size() - 77);
    text.resize(80, ' ');
    print_at(video, 0, text, row, 1, session.screen.colors().attribute(pair::help));
    shown_ = true;
  }
  void end() {
    if (!shown_) return;
    shown_ = false;
    for (int col = 1; col <= 80; ++col) {
      const auto& [ch, attr] = saved_[static_cast<std::size_t>(col - 1)];
      s_.screen.video().set_cell(row, col, ch, attr);
    }
  }

 private:
  Session& s_;
  std::array<std::pair<std::uint8_t, std::uint8_t>, 80> saved_{};
  bool shown_ = false;
};

}  // namespace

EditResult edit_field(Session& session, const FieldParams& field) {
  FieldEditor editor(session, field);
  editor.show();
  HelpRowNotice notice(session);
  double idle = 0;
  for (;;) {
    std::optional<Key> key = next_key(session, idle);
    if (!key) continue;
    notice.end();
    idle = 0;
    while (key) {
      Outcome outcome = editor.handle(*key);
      if (outcome.result) return *outcome.result;
      if (outcome.warning == Warning::none) break;
      key = range_warning(session, outcome.warning == Warning::too_large ? RangeWarning::too_large
                                   : outcome.warning == Warning::too_small
                                       ? RangeWarning::too_small
                                       : RangeWarning::refused_character);
    }
  }
}

void show_key_help(Session& session, std::string_view help_line) {
  Screen& screen = session.screen;
  screen.color_pair(pair::help);
  if (!help_line.empty()) {
    screen.locate(23, 1);
    screen.print(help_line);
  }
  screen.locate(24, 1);
  screen.print(" [F1]    [F2]    [F3]    [F4]    [F5]    [F6]    [F7]    [F8]    [F9]    [F10]");
  screen.color_pair(pair::field);
  for (int k = 1; k <= 10; ++k) {
    const std::string& label = session.state.fkey_labels[static_cast<std::size_t>(k)];
    screen.locate(25, 8 * k - 7);
    screen.print(label.empty() ? std::string(7, ' ') : label);
  }
  screen.color_pair(pair::message);
  for (int k = 1; k <= 10; ++k) session.state.fkey_labels[static_cast<std::size_t>(k)].clear();
}

void play_macro(Session& session, std::string_view text) { session.keyboard.play_macro(text); }

void ctrl_c_screen(Session& session) {
  Screen& screen = session.screen;
  screen.cls();
  beep(session);
  screen.color_pair(pair::message);
  screen.print("CTRL-C PRESSED");
  screen.new_line();
  screen.new_line();
  screen.print("PRESS [X] TO EXIT TO SYSTEM - OR - ANY OTHER KEY TO RESUME PROGRAM");
  const Key key = session.keyboard.wait_key();
  if (key == Key::character('X')) throw ExitToSystem{};
  throw RestartProgram{};
}

}  // namespace qvm
