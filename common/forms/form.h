// Table-driven forms: a screen of fields edited one after the other with the
// field editor, the function-key table of the screen (captions, the
// fkey_actions it sets, where each key leads), and the navigation loop that
// acts on how each field ended.
//
// A form screen is a FormPage: its fields in order, its key table and how to
// draw it again. run_form edits the fields from one of them until a key
// leaves the page, and says how it was left (FormExit). Within the page:
//   Enter, F2   a typed value is stored (store hook, else into *value), the
//               field's value shown again, the next field (after the last the
//               first); Enter on nothing keeps the stored value
//   F1          (or any key whose ending is `previous`) the stored value
//               shown again, typing discarded, the previous field
//   Ctrl-D      the DOS-function screen; on its Esc the page is drawn again
//               (FormPage::redraw) and the same field edited
//   a key the table does not lead anywhere, with a live fkey_actions entry:
//               the field is edited again (a dead entry beeps in the editor)
// Every other ending leaves run_form: page_left / page_right (F3, F4 of a
// two-page form), leave (F10), save_and_print (Esc), destination (a key of
// the program's own, such as a code list). The caller shows the field again
// if it wants to (FormPage::show_value) and goes where the ending says.
//
// Usage, a page of two fields with Esc to print and F10 to leave:
//
//   FormKeys keys;
//   keys.set(1, cursor_up_label, 2, FormEnding::previous)
//       .set(2, cursor_down_label, 1, FormEnding::next)  // action 1: Enter
//       .set(10, abort_label, 12, FormEnding::leave);
//   FormPage page;
//   page.keys = keys;
//   page.fields = {
//       number_field(5, 43, 5, 18001, highest, &options.first_item, " #####"),
//       yes_no_field(8, 43, &options.headings, " !"),
//   };
//   page.redraw = [&](Session& s) { draw_my_page(s); };
//   draw_form_banner(session, "PRINT SALES MERCHANDISE LISTINGS ROUTINE", keys,
//                    "[Esc] = SAVE & PRINT");
//   ... labels ...; show_form_values(session, page);
//   const FormExit exit = run_form(session, page);
//   switch (exit.ending) { case FormEnding::save_and_print: ...; }
//
// Texts stay texts: a field's value is the text the user typed and sees; a
// program turns the texts into typed values once, when it uses them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/forms/field_editor.h"
#include "common/screen/session.h"

namespace qvm {

// How the editing of a page was left, or how one field ended.
enum class FormEnding {
  next,            // Enter, F2: the value accepted, on to the next field
  previous,        // F1: the previous field
  page_left,       // F3 on a two-page form
  page_right,      // F4 on a two-page form
  leave,           // F10: leave the form (to the reports menu, back to a menu)
  save_and_print,  // Esc
  destination,     // a key of the program's own; FormExit::destination says which
  restart_field,   // the field edited again, its typing discarded
};

// The fkey_actions entry a key table leaves as the starting program handed
// it over.
inline constexpr int keep_handed_over_action = -1;

// One function key of a screen: its caption on row 25, the fkey_actions
// entry the screen sets for it, and where it leads.
struct FormKey {
  std::string label;  // empty: no caption
  int action = keep_handed_over_action;
  FormEnding ending = FormEnding::restart_field;
  int destination = 0;  // for FormEnding::destination
};

// The function keys F1..F10 of a screen (entry 0 unused).
struct FormKeys {
  std::array<FormKey, 11> keys;

  // Sets key F`k`: caption, fkey_actions entry and ending. The editor takes
  // F2 as Enter when its action is 1; any other live action (not 0) hands the
  // key back, and the form looks the key up here.
  FormKeys& set(int k, std::string_view label, int action, FormEnding ending, int destination = 0);
  const FormKey& operator[](int k) const { return keys[static_cast<std::size_t>(k)]; }
};

// The captions the forms share.
inline constexpr std::string_view cursor_up_label = "CURSOR\x18";    // CURSOR↑
inline constexpr std::string_view cursor_down_label = "CURSOR\x19";  // CURSOR↓
inline constexpr std::string_view page_left_label = " PAGE\x1b ";    // " PAGE← "
inline constexpr std::string_view page_right_label = " PAGE\x1a ";   // " PAGE→ "
inline constexpr std::string_view abort_label = " ABORT ";

// What a store hook made of a typed value.
enum class FormStore {
  next,   // stored: show the value, on to the next field
  again,  // refused (or stored but to be edited again): the same field again
  done,   // stored, and the page is left with FormEnding::next (a menu choice)
};

// How a number field holds its minimum.
enum class MinimumCheck {
  // Enter on nothing keeps the stored value; a typed number below the
  // minimum is refused with the editor's "TOO SMALL!" and the field edited
  // again, with the key that ended the warning as its first key.
  typed_value,
  // The editor's own rule: Enter on nothing is refused with "TOO SMALL!"
  // when 0 is below the minimum; a typed number below it is accepted.
  editor,
};

// One field of a form.
struct FormField {
  int kind = field_kind::text;  // field_kind
  int row = 1;                  // where the editor edits it
  int col = 1;
  int length = 1;
  double min = 0;  // number fields
  double max = 0;
  MinimumCheck minimum = MinimumCheck::typed_value;
  // Where the value lives: the initial text of every edit and where a typed
  // value goes. A field whose value is not a text of its own leaves it null
  // and gives `initial` and `store`.
  std::string* value = nullptr;
  std::function<std::string()> initial;
  // A typed (non-empty) value, before it is stored. Absent: stored into
  // *value, FormStore::next.
  std::function<FormStore(Session&, const std::string& typed)> store;
  // Shows the stored value. Absent: `display` (a formatted-print template; a
  // template with "#" gets the number of the text) at display_row /
  // display_col (0: the edit cell) in the normal colour.
  std::function<void(Session&)> show;
  // Characters the field refuses as they are typed, and whether it refuses
  // control characters (FieldParams).
  std::string refused_characters;
  bool refuse_control_characters = false;
  std::string display;
  int display_row = 0;
  int display_col = 0;
};

// Fields of the usual kinds: a whole number, a Y/N flag, a date, a text.
FormField number_field(int row, int col, int length, double min, double max, std::string* value,
                       std::string display = {});
FormField yes_no_field(int row, int col, std::string* value, std::string display = " !");
FormField date_field(int row, int col, std::string* value, std::string display = {});
FormField text_field(int row, int col, int length, std::string* value, std::string display = {});

// One screen of a form.
struct FormPage {
  std::vector<FormField> fields;
  FormKeys keys;
  // What Esc does; with `escape_is_character` Esc is typed as a character.
  FormEnding escape = FormEnding::save_and_print;
  bool escape_is_character = false;
  // After the last field Enter goes on to the first; with `wrap` false it
  // leaves the page with FormEnding::next (a screen of one question, whose
  // Enter goes on to what the screen is for).
  bool wrap = true;
  // Draws the whole screen again (frame, labels, values), after the
  // DOS-function screen.
  std::function<void(Session&)> redraw;
  // Called each time the loop comes to field `index` (moving forward when
  // `forward`), before it is edited: draws what belongs beside the field;
  // false skips the field in the direction of the move.
  std::function<bool(Session&, std::size_t index, bool forward)> enter_field;

  // Shows field `index`'s stored value.
  void show_value(Session& session, std::size_t index) const;
};

struct FormExit {
  FormEnding ending = FormEnding::next;
  std::size_t field = 0;  // the field being edited when the page was left
  int destination = 0;
};

// Edits the page's fields from `first` until a key leaves the page.
FormExit run_form(Session& session, const FormPage& page, std::size_t first = 0);

// Every field's stored value.
void show_form_values(Session& session, const FormPage& page);

// Writes the table's captions into fkey_labels (show_key_help draws and
// clears them) and its actions into fkey_actions (keys set to
// keep_handed_over_action keep theirs).
void apply_form_keys(Session& session, const FormKeys& keys);
// Only the actions: a page that switches while the banner stays.
void apply_form_actions(Session& session, const FormKeys& keys);

// The banner of a form: screen_title and title_style, the standard frame,
// the key table applied, and the key lines (help line on row 23 when not
// empty, captions on rows 24 and 25).
void draw_form_banner(Session& session, std::string_view title, const FormKeys& keys,
                      std::string_view help_line, int title_style = 2);

// The start of a page of a multi-page form: when the banner is on the screen
// (`frame_drawn`), rows 2 to 21 are blanked and the table's actions applied;
// otherwise the banner is drawn and `frame_drawn` set. Then `tag` (" PAGE 1 ")
// at row 3, column 1 in the field colour, and the message colour for the
// page's text.
void start_form_page(Session& session, bool& frame_drawn, std::string_view title,
                     const FormKeys& keys, std::string_view help_line, std::string_view tag);

// The page's text from the cursor, one line per row.
void print_form_lines(Session& session, const std::vector<std::string>& lines);

// Save and print with no column chosen (the listing forms): the screen
// cleared in the normal colour, the bell, "NO PRINT FIELDS HAVE BEEN
// SPECIFIED!" on row 1 in the warning colour, "Enter a [Y] by those fields
// you wish to print." on row 3 in the message colour, and a pause of
// 2 x delay_count turns. The caller then draws its column page in full.
void no_print_fields_warning(Session& session);

}  // namespace qvm
