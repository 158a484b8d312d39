/*
 * Turns a table of fields into an interactive screen, with one loop that edits a field, stores
 * what was typed and moves on. Each pass of run_form goes through edit_form_field, which builds
 * the editor's parameters, repeats the edit while the input is refused, and reduces the result to
 * a FieldEnd for the loop to act on. Values stay in the caller's strings or behind its hooks, so
 * the page keeps only pointers and functions that must outlive the run. The banner functions fill
 * the session's key labels and actions, which have to be in place before a field is edited.
 */
#include "common/forms/form.h"

#include <optional>
#include <utility>

#include "common/forms/dos_function.h"
#include "common/screen/keyboard.h"
#include "common/screen/screen.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/print_using.h"

namespace qvm {

namespace {

// The escape action the form's fields end with; any action but 0 would do.
constexpr int form_escape_action = 13;

// A menu choice is not counted here, so its min goes to the editor unchanged and typed_value has
// no effect on it.
bool is_number(int kind) {
  return kind == field_kind::whole_number || kind == field_kind::decimal_number;
}

// The hook wins over the pointer; a field with neither starts empty.
std::string initial_text(const FormField& field) {
  if (field.initial) return field.initial();
  return field.value != nullptr ? *field.value : std::string();
}

FieldParams params_of(const FormField& field, const FormPage& page) {
  FieldParams params;
  params.field_type = field.kind;
  params.row = field.row;
  params.col = field.col;
  params.length = field.length;
  params.max = field.max;
  // With the form's own check the editor takes Enter on nothing.
  params.min = is_number(field.kind) && field.minimum == MinimumCheck::typed_value ? 0 : field.min;
  params.initial = initial_text(field);
  params.escape_action = page.escape_is_character ? 0 : form_escape_action;
  params.refused_characters = field.refused_characters;
  params.refuse_control_characters = field.refuse_control_characters;
  return params;
}

// How the editing of one field ended, as the loop acts on it.
struct FieldEnd {
  FormEnding ending = FormEnding::next;
  std::string value;    // next: the typed text, possibly empty
  int destination = 0;  // destination
  bool redraw = false;  // back from the DOS-function screen
};

// The parameters are built once, so every repeat inside this loop starts again from the stored
// text, not from what was just typed.
FieldEnd edit_form_field(Session& s, const FormField& field, const FormPage& page) {
  const FieldParams params = params_of(field, page);
  for (;;) {
    const EditResult result = edit_field(s, params);
    switch (result.kind) {
      case EditResult::Kind::accepted:
        // Emptiness is tested first, so Enter on nothing is never compared with the minimum. With
        // min 18001, a typed "500" brings the warning and another edit, while an empty entry is
        // returned and keeps the stored value.
        if (is_number(field.kind) && field.minimum == MinimumCheck::typed_value &&
            !result.field_value.empty() && text_value(result.field_value) < field.min) {
          // The key that ended the warning is the first key of the next edit.
          if (const std::optional<Key> key = range_warning(s, RangeWarning::too_small)) {
            s.keyboard.unread(*key);
          }
          continue;
        }
        return {FormEnding::next, result.field_value, 0, false};
      case EditResult::Kind::escape:
        return {page.escape, {}, 0, false};
      case EditResult::Kind::function_key: {
        const FormKey& key = page.keys[result.key];
        // This continues the for loop, not the switch: the field is edited again without going
        // back to run_form, so enter_field is not called.
        if (key.ending == FormEnding::restart_field) continue;
        return {key.ending, {}, key.destination, false};
      }
      case EditResult::Kind::dos_function:
        // The screen returns only on Esc, to this form.
        perform_dos_function(s);
        // Returning instead of looping lets run_form redraw the page before the field is edited
        // again.
        return {FormEnding::restart_field, {}, 0, true};
    }
  }
}

// A "#" anywhere in the template selects the numeric form; the value is then narrowed to single
// precision before it is printed.
std::string formatted_value(const FormField& field) {
  const std::string text = initial_text(field);
  if (field.display.find('#') != std::string::npos) {
    return print_using(field.display, {UsingValue::single(static_cast<float>(text_value(text)))});
  }
  return print_using(field.display, {UsingValue::text(text)});
}

// The pointer is kept as given, so the string must live as long as the field. min and max stay 0
// unless the caller sets them.
FormField plain_field(int kind, int row, int col, int length, std::string* value,
                      std::string display) {
  FormField field;
  field.kind = kind;
  field.row = row;
  field.col = col;
  field.length = length;
  field.value = value;
  field.display = std::move(display);
  return field;
}

}  // namespace

FormKeys& FormKeys::set(int k, std::string_view label, int action, FormEnding ending,
                        int destination) {
  // at() throws for a key outside 0 to 10; a negative k becomes a huge index and throws too.
  FormKey& key = keys.at(static_cast<std::size_t>(k));
  key.label = std::string(label);
  key.action = action;
  key.ending = ending;
  key.destination = destination;
  return *this;
}

FormField number_field(int row, int col, int length, double min, double max, std::string* value,
                       std::string display) {
  FormField field =
      plain_field(field_kind::whole_number, row, col, length, value, std::move(display));
  field.min = min;
  field.max = max;
  return field;
}

FormField yes_no_field(int row, int col, std::string* value, std::string display) {
  return plain_field(field_kind::yes_no, row, col, 1, value, std::move(display));
}

FormField date_field(int row, int col, std::string* value, std::string display) {
  return plain_field(field_kind::date, row, col, 10, value, std::move(display));
}

FormField text_field(int row, int col, int length, std::string* value, std::string display) {
  return plain_field(field_kind::text, row, col, length, value, std::move(display));
}

// A show hook replaces the template entirely. With neither hook nor template nothing is drawn,
// which is what number, date and text fields do by default.
void FormPage::show_value(Session& session, std::size_t index) const {
  const FormField& field = fields.at(index);
  if (field.show) {
    field.show(session);
    return;
  }
  if (field.display.empty()) return;
  session.screen.show_at(field.display_row != 0 ? field.display_row : field.row,
                         field.display_col != 0 ? field.display_col : field.col, pair::normal,
                         formatted_value(field));
}

void show_form_values(Session& session, const FormPage& page) {
  for (std::size_t k = 0; k < page.fields.size(); ++k) page.show_value(session, k);
}

// The page needs at least one field. A first beyond the last field starts at field 0.
FormExit run_form(Session& session, const FormPage& page, std::size_t first) {
  const std::size_t count = page.fields.size();
  std::size_t i = first < count ? first : 0;
  bool forward = true;
  // The index is unsigned, so stepping back from 0 is handled apart. With 3 fields, forward goes
  // from 2 to 0 and back goes from 0 to 2, whatever page.wrap says.
  const auto step = [&](bool ahead) { i = ahead ? (i + 1) % count : (i == 0 ? count - 1 : i - 1); };
  for (;;) {
    // Runs before every edit, also when the same field comes round again. It must accept at least
    // one field, since a hook that skips them all would keep this loop going for ever.
    if (page.enter_field && !page.enter_field(session, i, forward)) {
      step(forward);
      continue;
    }
    const FormField& field = page.fields[i];
    FieldEnd end = edit_form_field(session, field, page);
    switch (end.ending) {
      case FormEnding::next: {
        FormStore stored = FormStore::next;
        // An empty value bypasses the store hook too, so a hook cannot be used to clear a field on
        // Enter.
        if (!end.value.empty()) {
          if (field.store) {
            stored = field.store(session, end.value);
          } else if (field.value != nullptr) {
            *field.value = std::move(end.value);
          }
        }
        // Leaves the switch with i and forward unchanged, so the same field is edited again and
        // its value is not shown first.
        if (stored == FormStore::again) break;
        page.show_value(session, i);
        // On a page of one question with wrap false, i is 0 and 0 + 1 equals count, so Enter
        // leaves even when nothing was typed.
        if (stored == FormStore::done || (!page.wrap && i + 1 == count)) {
          return {FormEnding::next, i, 0};
        }
        step(true);
        forward = true;
        break;
      }
      case FormEnding::previous:
        page.show_value(session, i);
        step(false);
        forward = false;
        break;
      case FormEnding::restart_field:
        // Only the DOS-function screen sets redraw; a page whose Esc ending is restart_field comes
        // here without it and just edits again.
        if (end.redraw && page.redraw) page.redraw(session);
        break;
      // The remaining endings leave at once: the typed text is dropped and the stored value is not
      // shown again.
      default:
        return {end.ending, i, end.destination};
    }
  }
}

void apply_form_actions(Session& session, const FormKeys& keys) {
  for (std::size_t k = 1; k <= 10; ++k) {
    if (keys.keys[k].action != keep_handed_over_action) {
      session.state.fkey_actions[k] = keys.keys[k].action;
    }
  }
}

void apply_form_keys(Session& session, const FormKeys& keys) {
  // Labels are all overwritten, empty ones included; only actions can be kept from before.
  for (std::size_t k = 1; k <= 10; ++k) session.state.fkey_labels[k] = keys.keys[k].label;
  apply_form_actions(session, keys);
}

void draw_form_banner(Session& session, std::string_view title, const FormKeys& keys,
                      std::string_view help_line, int title_style) {
  // The title and style go into the session before the frame is drawn from it, and the keys are
  // applied before show_key_help, which draws the labels and then clears them.
  session.screen_title = std::string(title);
  session.title_style = title_style;
  draw_screen_frame(session);
  apply_form_keys(session, keys);
  show_key_help(session, help_line);
}

void start_form_page(Session& session, bool& frame_drawn, std::string_view title,
                     const FormKeys& keys, std::string_view help_line, std::string_view tag) {
  if (frame_drawn) {
    clear_window(session.screen.video(), 2, 1, 21, 80);
    // Only actions are set here: the captions are already on the screen, and labels written now
    // would stay uncleared because show_key_help is not called.
    apply_form_actions(session, keys);
  } else {
    draw_form_banner(session, title, keys, help_line);
    frame_drawn = true;
  }
  session.screen.show_at(3, 1, pair::field, tag);
  session.screen.color_pair(pair::message);
}

void print_form_lines(Session& session, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The line break comes between lines, so the cursor stays at the end of the last one.
    if (i > 0) session.screen.new_line();
    session.screen.print(lines[i]);
  }
}

void no_print_fields_warning(Session& session) {
  Screen& screen = session.screen;
  screen.color_pair(pair::normal);
  screen.cls();
  beep(session);
  screen.show_at(1, 1, pair::warning, "NO PRINT FIELDS HAVE BEEN SPECIFIED!");
  screen.show_at(3, 1, pair::message, "Enter a [Y] by those fields you wish to print.");
  // Brings the message up before the pause, which would otherwise run with the old screen showing.
  session.keyboard.present_if_changed();
  session.console.pause_turns(static_cast<long>(2 * session.state.delay_count));
}

}  // namespace qvm
