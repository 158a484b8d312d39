// The field entry editor all typed input goes through, the help and
// function-key lines at the bottom of a form, keystroke macros and the Ctrl-C
// screen. Alt-D in the editor opens the cash drawer (common/forms/cash_drawer.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/screen/session.h"

namespace qvm {

// Field types.
namespace field_kind {
inline constexpr int text = 1;
inline constexpr int yes_no = 2;          // length 1: "Y" or "N"
inline constexpr int date = 3;            // length 10: digits and "-"
inline constexpr int whole_number = 4;    // digits, "-" first, not above max
inline constexpr int decimal_number = 5;  // as whole_number plus one "."
inline constexpr int menu_choice = 6;     // one digit 1..max at row 24, column 21, taken at once
}  // namespace field_kind

// What a form sets before each edit_field. A form keeps one FieldParams and
// changes only what differs from field to field, so min, max and
// escape_action stay as it last set them.
struct FieldParams {
  int field_type = field_kind::text;
  int row = 1;  // position of the field (not used by menu_choice)
  int col = 1;
  int length = 1;         // forced to 1 for yes_no and menu_choice, 10 for date
  std::string initial;    // shown before editing, trimmed with the program's trim_text
  double max = 0;         // largest number accepted while typing (types 4..6)
  double min = 0;         // smallest number accepted by Enter on an empty field (types 4..6)
  int escape_action = 0;  // 0: Esc is an ordinary character; else Esc ends with it
  std::string help_line;  // row 23, drawn by show_key_help
  // Characters the field does not take (a text kept in a file that other
  // programs read as comma-separated values): typing one is refused with the
  // refused-character warning and the field stays open.
  std::string refused_characters;
  // A text kept one value a line in a file: a control character (0 to 31 or
  // 127: a Ctrl-Z the file would read as its end, a line feed that would
  // shift every later line) typed, pasted or played by a macro is refused
  // with the beep and the field stays open.
  bool refuse_control_characters = false;
};

struct EditResult {
  enum class Kind { accepted, escape, function_key, dos_function };
  Kind kind = Kind::accepted;
  std::string field_value;  // accepted: the typed text, possibly empty
  int action = 0;           // escape: escape_action; function_key: fkey_actions[key]
  int key = 0;              // function_key: 1..10

  static EditResult accepted(std::string value) { return {Kind::accepted, std::move(value), 0, 0}; }
  static EditResult escape(int action) { return {Kind::escape, {}, action, 0}; }
  static EditResult function_key(int key, int action) {
    return {Kind::function_key, {}, action, key};
  }
  static EditResult dos_function() { return {Kind::dos_function, {}, 0, 0}; }
  bool operator==(const EditResult&) const = default;
};

// Edits one field in place until Enter (or the automatic Enter of a menu
// choice), an Esc with an escape action, an active function key or Ctrl-D.
// Ctrl-C does not return: its screen throws ExitToSystem or RestartProgram.
EditResult edit_field(Session& session, const FieldParams& field);

// The editor's range warning, for forms that check a bound themselves: a
// beep, "TOO LARGE!" or "TOO SMALL!" at column 68 of the program's warning row
// in the warning colour until a key comes or 700 empty polls pass, then the
// warning erased. Returns the key that ended it, not yet handled (the editor
// handles it at once; a form puts it back for its next edit); with no key,
// whatever was typed meanwhile is discarded.
// `refused_character` is the warning for a character the field does not take:
// "COMMAS AND DOUBLE QUOTES NOT ALLOWED!" ending at column 80, shown the same
// way.
enum class RangeWarning { too_large, too_small, refused_character };
std::optional<Key> range_warning(Session& session, RangeWarning warning);

// Rows 23..25: the help line (when not empty), the function-key captions and
// the labels of state.fkey_labels; then the message colour, and the labels
// are cleared for the next form.
void show_key_help(Session& session, std::string_view help_line);

// Types the keystrokes of a macro text (see Keyboard::play_macro).
void play_macro(Session& session, std::string_view text);

// The Ctrl-C screen: waits for one key, then throws ExitToSystem for "X" and
// RestartProgram for any other key.
[[noreturn]] void ctrl_c_screen(Session& session);

}  // namespace qvm
