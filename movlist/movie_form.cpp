#include "movlist/movie_form.h"

#include <optional>
#include <string>
#include <vector>

#include "common/basic_error.h"
#include "common/basic_text.h"
#include "common/dates.h"
#include "common/dos_function.h"
#include "common/error_screen.h"
#include "common/field_editor.h"
#include "common/print_using.h"
#include "common/shared_state.h"
#include "movlist/movie_report.h"

namespace qvm {

static_assert(movie_field_widths[45] == 9 && movie_field_widths[27] == 7,
              "one width for each of the 45 fields");

namespace {

// Failing places of MOVLIST's start-up and form (see common/error_screen.h).
namespace movlist_place {
constexpr int keys_file = 110;
constexpr int movie_files = 120;
constexpr int option_form = 200;
constexpr int save_and_print = 240;
}  // namespace movlist_place

// The destinations of the form: the action numbers it gives the function
// keys and Esc. F2 must be 1, the action the editor takes as Enter; 3 is
// where Esc on the DOS-function screen leads.
namespace form_action {
constexpr int next_field = 1;      // Enter, F2
constexpr int previous_field = 2;  // F1
constexpr int back_to_form = 3;    // Esc on the DOS-function screen: the screen again, in full
constexpr int other_page = 4;      // F3, F4 on a page
constexpr int page_one = 5;        // F3 on a list
constexpr int page_two = 6;        // F4 on a list
constexpr int first_list = 7;      // F5..F9: lists 1..5 are 7..11
constexpr int leave = 12;          // F10
constexpr int escape = 13;         // Esc
}  // namespace form_action

constexpr std::string_view form_title = "PRINT MOVIE LISTINGS ROUTINE";
constexpr std::string_view form_help = "[Esc] = SAVE & PRINT";
constexpr int form_title_style = 2;
constexpr int leaving_title_style = 4;

// The editor's range warning, which the form repeats for a typed number
// below a field's minimum.
constexpr int warning_col = 68;
constexpr long warning_polls = 700;

// A text field of a formatted-print template: n characters between and
// including the backslashes.
std::string text_field(int n) {
  return "\\" + std::string(static_cast<std::size_t>(n - 2), ' ') + "\\";
}

const std::string option_number_template = " #";
const std::string option_name_template = "-" + text_field(25);
const std::string not_applicable_text = " NA                          ";
const std::string movie_number_template = " #####";
const std::string date_template = " " + text_field(10);
const std::string flag_template = " !";
const std::string flag_group_template = " !    !    ! ";
// The entry number, a hyphen and the name: "_-" prints the hyphen itself (a
// "-" right after a number field would be its trailing sign).
const std::string window_entry_template = "#_-" + text_field(23);
const std::string title_width_template = " ##";
const std::string total_template = "####";
const std::string limit_template = "###";
const std::string list_entry_template = "##:   " + text_field(20) + " ";
const std::string store_entry_template = "##:   " + text_field(24) + " ";

std::string& option(MovieListing& m, int n) {
  return m.options.movie_options[static_cast<std::size_t>(n)];
}
const std::string& option(const MovieListing& m, int n) {
  return m.options.movie_options[static_cast<std::size_t>(n)];
}
double option_value(const MovieListing& m, int n) { return text_value(option(m, n)); }

std::string& print_flag(MovieListing& m, int field) {
  return m.options.movie_print_flags[static_cast<std::size_t>(field)];
}
std::string& selection_flag(MovieListing& m, int list, int code) {
  return m.options.selection_flags[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)];
}

std::string formatted(std::string_view tmpl, float number) {
  return print_using(tmpl, {UsingValue::single(number)});
}
std::string formatted(std::string_view tmpl, std::string_view text) {
  return print_using(tmpl, {UsingValue::text(text)});
}

void show_at(Session& s, int row, int col, int colour_pair, std::string_view text) {
  s.screen.locate(row, col);
  s.screen.color_pair(colour_pair);
  s.screen.print(text);
}

// A visible pause of `turns` counted turns, with the screen shown first.
void pause(Session& s, double turns) {
  s.keyboard.present_if_changed();
  s.console.pause_turns(static_cast<long>(turns));
}

// ---------------------------------------------------------------------------
// Editing one field of the form

// How a field of the form ended.
struct Ending {
  enum class Kind {
    accepted,    // Enter or F2, with the typed text (possibly empty)
    previous,    // F1
    escape,      // Esc
    leave_for,   // F3..F9: another page or list; `action` says which
    redraw_here  // back from the DOS-function screen: draw this screen again
  };
  Kind kind = Kind::accepted;
  std::string value;
  int action = 0;
};

// "TOO SMALL!" as the editor shows it: beep, the warning at column 68 of the
// warning row until a key comes or 700 polls pass; then the warning is
// erased, and the key (if any) is kept for the next edit.
void too_small_warning(Session& s) {
  const int row = s.traits.warning_row;
  beep(s);
  show_at(s, row, warning_col, pair::warning, "TOO SMALL!");
  s.screen.color_pair(pair::normal);
  std::optional<Key> key;
  for (long polls = 0; polls < warning_polls && !key; ++polls) key = s.keyboard.poll();
  s.screen.locate(row, warning_col);
  s.screen.print("          ");
  if (key) {
    s.keyboard.unread(*key);  // the key is the first key of the next edit
  } else {
    s.keyboard.flush_keyboard();
  }
}

// Edits one field. On this form Enter on an empty field keeps the option's
// value, so a number field goes to the editor without its minimum (which the
// editor would hold against the empty field); a number typed below the
// minimum is refused here with the editor's "TOO SMALL!" and the field is
// edited again.
//
// F1, Esc and F3..F9 end the field to the form, F10 leaves to the reports
// menu, Ctrl-D opens the DOS-function screen, whose Esc comes back here.
Ending edit_form_field(Session& s, FieldParams field) {
  const double min = field.min;
  const bool number = field.field_type == field_kind::whole_number;
  if (number) field.min = 0;
  field.escape_action = form_action::escape;
  for (;;) {
    const EditResult result = edit_field(s, field);
    switch (result.kind) {
      case EditResult::Kind::accepted:
        if (number && !result.field_value.empty() && text_value(result.field_value) < min) {
          too_small_warning(s);
          continue;
        }
        return {Ending::Kind::accepted, result.field_value, 0};
      case EditResult::Kind::escape:
        return {Ending::Kind::escape, {}, result.action};
      case EditResult::Kind::function_key:
        if (result.action == form_action::previous_field) return {Ending::Kind::previous, {}, 0};
        if (result.action == form_action::leave) leave_to_reports_menu(s);
        return {Ending::Kind::leave_for, {}, result.action};
      case EditResult::Kind::dos_function:
        if (perform_dos_function(s) == form_action::back_to_form) {
          return {Ending::Kind::redraw_here, {}, 0};
        }
        continue;  // no other destination: the field starts over
    }
  }
}

FieldParams form_field(int type, int row, int col, int length = 1, double min = 0, double max = 0) {
  FieldParams field;
  field.field_type = type;
  field.row = row;
  field.col = col;
  field.length = length;
  field.min = min;
  field.max = max;
  return field;
}

// Where a function key of the form leads.
FormPlace place_of_action(int action, int page) {
  if (action >= form_action::first_list && action < form_action::first_list + selection_list_count)
    return {FormScreen::selection_list, action - form_action::first_list + 1};
  if (action == form_action::page_one) return {FormScreen::page_one, 0};
  if (action == form_action::page_two) return {FormScreen::page_two, 0};
  // other_page
  return {page == 1 ? FormScreen::page_two : FormScreen::page_one, 0};
}

// ---------------------------------------------------------------------------
// The banner and the key lines

struct KeyLine {
  std::array<std::string_view, 11> labels;  // 1..10
  std::array<int, 11> actions{};            // 1..10
};

const KeyLine page_keys{
    {"", "CURSOR\x18", "CURSOR\x19", " PAGE\x1b ", " PAGE\x1a ", "CATGRY", "RATING", "MED TP",
     "P CODE", "STORES", " ABORT "},
    {0, form_action::previous_field, form_action::next_field, form_action::other_page,
     form_action::other_page, form_action::first_list, form_action::first_list + 1,
     form_action::first_list + 2, form_action::first_list + 3, form_action::first_list + 4,
     form_action::leave}};

const KeyLine list_keys{
    {"", "CURSOR\x18", "CURSOR\x19", "PAGE 1", "PAGE 2", "CATGRY", "RATING", "MED TP", "P CODE",
     "STORES", " ABORT "},
    {0, form_action::previous_field, form_action::next_field, form_action::page_one,
     form_action::page_two, form_action::first_list, form_action::first_list + 1,
     form_action::first_list + 2, form_action::first_list + 3, form_action::first_list + 4,
     form_action::leave}};

void draw_banner(Session& s, std::string_view title, const KeyLine& keys) {
  s.screen_title = std::string(title);
  s.title_style = form_title_style;
  draw_screen_frame(s);
  for (std::size_t k = 1; k <= 10; ++k) {
    s.state.fkey_labels[k] = std::string(keys.labels[k]);
    s.state.fkey_actions[k] = keys.actions[k];
  }
  show_key_help(s, form_help);
}

// A page keeps the banner when it is on the screen and only clears rows 2
// to 21; otherwise it draws the banner.
void start_page(Session& s, MovieListing& m, std::string_view tag) {
  if (m.frame_drawn) {
    clear_window(s.screen.video(), 2, 1, 21, 80);
  } else {
    draw_banner(s, form_title, page_keys);
    m.frame_drawn = true;
  }
  show_at(s, 3, 1, pair::field, tag);
  s.screen.color_pair(pair::message);
}

// The page text from the cursor, one line per row.
void print_lines(Session& s, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) s.screen.new_line();
    s.screen.print(lines[i]);
  }
}

// ---------------------------------------------------------------------------
// Page 1

struct Cell {
  int row;
  int col;
};

Cell page_one_cell(int n) {
  if (n <= 8) return {n + 2, 43};
  if (n <= 13) return {n + 3, 43};
  if (n <= 17) return {n + 4, 43};
  return {18, 70};
}

void show_sort_choice(Session& s, const MovieListing& m, int n, int row) {
  const double value = option_value(m, n);
  const auto index = static_cast<std::size_t>(value);
  const std::string_view name =
      value >= 1 && index < sort_category_names.size() ? sort_category_names[index] : "";
  show_at(s, row, 43, pair::normal, formatted(option_number_template, static_cast<float>(value)));
  s.screen.color_pair(pair::message);
  s.screen.print(formatted(option_name_template, name));
}

void show_page_one_value(Session& s, const MovieListing& m, int n) {
  const Cell cell = page_one_cell(n);
  switch (n) {
    case 1:
      show_sort_choice(s, m, 1, cell.row);
      show_page_one_value(s, m, 2);
      return;
    case 2:
      if (option_value(m, 1) < 5) {
        show_sort_choice(s, m, 2, cell.row);
      } else {
        show_at(s, cell.row, cell.col, pair::message, not_applicable_text);
      }
      return;
    case 3:
    case 4:
      show_at(s, cell.row, cell.col, pair::normal,
              formatted(movie_number_template, static_cast<float>(option_value(m, n))));
      return;
    case 5:
    case 6:
      show_at(s, cell.row, cell.col, pair::normal, formatted(date_template, option(m, n)));
      return;
    default:
      show_at(s, cell.row, cell.col, pair::normal, formatted(flag_template, option(m, n)));
      return;
  }
}

void draw_page_one(Session& s, MovieListing& m) {
  start_page(s, m, " PAGE 1 ");
  std::string highest = number_text(static_cast<float>(m.options.highest_movie_number));
  if (highest.size() < 5) highest = " " + highest;
  print_lines(s, {
                     "   MAIN CATEGORY TO SORT BY (1-6): ",
                     "            SUB-CATEGORY TO SORT BY (1-5): ",
                     "       START AT MOVIE NUMBER (1001-" + highest + "): ",
                     "         END AT MOVIE NUMBER (1001-" + highest + "): ",
                     "         INCLUDE ONLY MOVIES ADDED BEFORE: ",
                     "          INCLUDE ONLY MOVIES ADDED AFTER: ",
                     "             PRINT DUPLICATE TITLES (Y/N): ",
                     "         PRINT IN SUB-CATEGORY ALSO (Y/N): ",
                     "",
                     "                 INCLUDE \"IN\" ITEMS (Y/N): ",
                     "                INCLUDE \"OUT\" ITEMS (Y/N): ",
                     "               INCLUDE \"SOLD\" ITEMS (Y/N): ",
                     "            INCLUDE \"DAMAGED\" ITEMS (Y/N): ",
                     "        INCLUDE \"OTHER STORE\" ITEMS (Y/N): ",
                     "",
                     "                     PRINT HEADINGS (Y/N):      COLUMNS ACROSS (1-3):",
                     "                USE CONDENSED PRINT (Y/N): ",
                     "                  USE SPECIAL PRINT (Y/N): ",
                     "                  LINES PER INCH (6 OR 8): ",
                 });
  for (int n = 1; n <= movie_option_count; ++n) {
    if (n != 2) show_page_one_value(s, m, n);  // option 1 shows option 2 as well
  }
}

// The help window beside options 1 and 2: what they can sort by.
void category_options_window(Session& s, int n) {
  s.screen.color_pair(pair::message);
  const auto entry = [&](int k) {
    s.screen.locate(7 + k, 56);
    s.screen.print(
        print_using(window_entry_template,
                    {UsingValue::single(static_cast<float>(k)),
                     UsingValue::text(sort_category_names[static_cast<std::size_t>(k)])}));
  };
  if (n == 1) {
    show_at(s, 6, 56, pair::message, "CATEGORY OPTIONS     ");
    show_at(s, 7, 56, pair::message, "----------------     ");
    for (int k = 1; k <= 6; ++k) entry(k);
  } else {
    show_at(s, 6, 56, pair::message, "SUB-CATEGORY OPTIONS");
    show_at(s, 7, 56, pair::message, "-------------------  ");
    show_at(s, 13, 55, pair::message, std::string(23, ' '));
    for (int k = 1; k <= 5; ++k) entry(k);
  }
}

void clear_category_window(Session& s) { clear_window(s.screen.video(), 5, 55, 14, 80); }

FieldParams page_one_field(const MovieListing& m, int n) {
  const Cell cell = page_one_cell(n);
  const auto highest = static_cast<double>(m.options.highest_movie_number);
  FieldParams field;
  switch (n) {
    case 1:
      field = form_field(field_kind::whole_number, cell.row, cell.col, 1, 1, 6);
      break;
    case 2:
      field = form_field(field_kind::whole_number, cell.row, cell.col, 1, 1, 5);
      break;
    case 3:
    case 4:
      field = form_field(field_kind::whole_number, cell.row, cell.col, 5, 1001, highest);
      break;
    case 5:
    case 6:
      field = form_field(field_kind::date, cell.row, cell.col);
      break;
    case 17:
      field = form_field(field_kind::whole_number, cell.row, cell.col, 1, 6, 8);
      break;
    case 18:
      field = form_field(field_kind::whole_number, cell.row, cell.col, 1, 1, 3);
      break;
    default:
      field = form_field(field_kind::yes_no, cell.row, cell.col);
      break;
  }
  field.initial = option(m, n);
  return field;
}

// Stores an entered page-1 value; false when the option is to be edited
// again (a date the date check rejects, 7 lines per inch).
bool store_page_one_value(Session& s, MovieListing& m, int n, std::string value) {
  if (value.empty()) return true;
  if (n == 5 || n == 6) {
    const DateEntry date = validate_date_entry(value, year_of_date_text(s.today_text));
    if (!date.valid) return false;
    value = date.text;
  }
  if (n == 17 && value != "6" && value != "8") {
    beep(s);
    return false;
  }
  if (n <= 13 && n != 7) m.options.sort_file_valid = false;
  option(m, n) = value;
  if (n == 13) {
    for (int code = 1; code <= 9; ++code) selection_flag(m, 5, code) = value;
  }
  return true;
}

FormPlace movie_option_page_one(Session& s, MovieListing& m) {
  ProgramStep step(s, movlist_place::option_form);
  m.page = 1;
  draw_page_one(s, m);
  m.totals.clear();
  int n = 1;
  for (;;) {
    if (n == 3 || n == 18) clear_category_window(s);
    // NONE and ITEM NUMBER have no sub-category.
    if (n == 2 && option_value(m, 1) > 4) {
      n = m.moving_forward ? 3 : 1;
      continue;
    }
    if (n == 1 || n == 2) category_options_window(s, n);
    const Ending end = edit_form_field(s, page_one_field(m, n));
    switch (end.kind) {
      case Ending::Kind::accepted:
        if (!store_page_one_value(s, m, n, end.value)) break;  // the same option again
        show_page_one_value(s, m, n);
        n = n % movie_option_count + 1;
        m.moving_forward = true;
        break;
      case Ending::Kind::previous:
        show_page_one_value(s, m, n);
        n = n == 1 ? movie_option_count : n - 1;
        m.moving_forward = false;
        break;
      case Ending::Kind::escape:
        // Printing is started from page 2 only.
        return {FormScreen::page_two, 0};
      case Ending::Kind::leave_for:
        return place_of_action(end.action, 1);
      case Ending::Kind::redraw_here:
        m.frame_drawn = false;
        draw_page_one(s, m);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Page 2

Cell page_two_cell(int field) {
  if (field == 0) return {3, 31};
  if (field <= 17) return {field + 4, 31};
  if (field <= 27) return {field - 15, 72};
  return {(field - 1) / 3 + 6, 67 + 5 * ((field - 28) % 3)};
}

void show_title_width(Session& s, const MovieListing& m) {
  show_at(s, 3, 31, pair::normal,
          formatted(title_width_template, static_cast<float>(m.options.title_width)));
}

void show_print_flag(Session& s, MovieListing& m, int field) {
  if (field == 0) {
    show_title_width(s, m);
    return;
  }
  const Cell cell = page_two_cell(field);
  if (field <= 27) {
    show_at(s, cell.row, cell.col, pair::normal, formatted(flag_template, print_flag(m, field)));
    return;
  }
  const int first = 28 + 3 * ((field - 28) / 3);
  show_at(s, cell.row, 67, pair::normal,
          print_using(flag_group_template, {UsingValue::text(print_flag(m, first)),
                                            UsingValue::text(print_flag(m, first + 1)),
                                            UsingValue::text(print_flag(m, first + 2))}));
}

void show_total_column_width(Session& s, const MovieListing& m) {
  const int total = total_column_width(m.options);
  const int limit = column_width_limit(m.options);
  const int colours = total > limit ? pair::warning : pair::message;
  show_at(s, 21, 58, colours, formatted(total_template, static_cast<float>(total)));
  show_at(s, 21, 69, colours, formatted(limit_template, static_cast<float>(limit)));
}

void draw_page_two(Session& s, MovieListing& m) {
  start_page(s, m, " PAGE 2 ");
  const std::string width = number_text(static_cast<float>(m.options.title_width));
  print_lines(
      s, {
             "  TITLE WIDTH (12-35):       RETAIL PRICE..................(9): ",
             "                                     CURRENT SALE PRICE............(9): ",
             "MOVIE TITLE..............(" + width + "):       PURCHASE PRICE................(9): ",
             "ITEM NUMBER...............(7):       LOWER LIMIT ON SALE PRICE.....(9): ",
             "RATING....................(8):       DEPRECIATION METHOD USED.....(15): ",
             "MAIN CATEGORY............(14):       WHERE PURCHASED..............(15): ",
             "SUB-CATEGORY.............(14):       DATE PURCHASED...............(12): ",
             "RUN TIME IN MINUTES.......(6):       DAYS SINCE PURCHASE...........(7): ",
             "YEAR MOVIE WAS MADE.......(6):       DATE OF LAST RENT............(12): ",
             "MEDIA TYPE...............(14):       DAYS SINCE LAST RENT..........(7): ",
             "STEREO (YES OR NO)........(8):                                     A    B    C",
             "RENTAL PRICE CODE.........(7):                                    ---  ---  ---",
             "STARRING.................(22):       REQUESTED BUT OUT.......(9):",
             "COMMENTS ABOUT TITLE.....(37):       TOTAL RATING SCORE......(9):",
             "TITLE NUMBER..............(7):       TOTAL RATING RESPONSES..(9):",
             "NUMBER OF COPIES ON FILE..(8):       RATING CARD AVERAGE.....(9):",
             "SHELF NUMBER OR COMMENTS.(22):       TOTAL TIMES RENTED......(9):",
             "ITEM'S STATUS.............(6):       TOTAL DOLLARS GENERATED.(9):",
             "ITEM STORE NUMBER LOCAL...(7):       TOTAL COLUMN WIDTH =      MAX =",
         });
  for (int field = 1; field <= 27; ++field) show_print_flag(s, m, field);
  for (int field = 28; field <= movie_print_field_count; field += 3) show_print_flag(s, m, field);
  show_title_width(s, m);
  show_total_column_width(s, m);
}

void store_title_width(Session& s, MovieListing& m, int width) {
  m.options.title_width = width;
  show_title_width(s, m);
  show_at(s, 5, 27, pair::message, number_text(static_cast<float>(width)));
  m.options.movie_column_widths[1] = width;
  show_total_column_width(s, m);
}

FieldParams page_two_field(MovieListing& m, int field) {
  const Cell cell = page_two_cell(field);
  if (field == 0) {
    FieldParams width = form_field(field_kind::whole_number, cell.row, cell.col, 2, min_title_width,
                                   max_title_width);
    width.initial = number_text(static_cast<float>(m.options.title_width));
    return width;
  }
  FieldParams flag = form_field(field_kind::yes_no, cell.row, cell.col);
  flag.initial = print_flag(m, field);
  return flag;
}

FormPlace save_and_print(Session& s, MovieListing& m, int field);

FormPlace movie_option_page_two(Session& s, MovieListing& m) {
  ProgramStep step(s, movlist_place::option_form);
  m.page = 2;
  draw_page_two(s, m);
  int field = 0;
  for (;;) {
    const Ending end = edit_form_field(s, page_two_field(m, field));
    switch (end.kind) {
      case Ending::Kind::accepted:
        if (field == 0) {
          if (end.value.empty()) {
            show_title_width(s, m);
          } else {
            store_title_width(s, m, static_cast<int>(text_value(end.value)));
          }
        } else if (!end.value.empty()) {
          print_flag(m, field) = end.value;
          show_total_column_width(s, m);
          // The price and date columns are the ones that make a listing too
          // wide: over the limit, the field is edited again.
          if (field >= 18 && field <= 27 &&
              total_column_width(m.options) > column_width_limit(m.options)) {
            beep(s);
            break;
          }
          show_print_flag(s, m, field);
        } else {
          show_print_flag(s, m, field);
        }
        field = field == movie_print_field_count ? 0 : field + 1;
        break;
      case Ending::Kind::previous:
        show_print_flag(s, m, field);
        field = field == 0 ? movie_print_field_count : field - 1;
        break;
      case Ending::Kind::escape:
        return save_and_print(s, m, field);
      case Ending::Kind::leave_for:
        return place_of_action(end.action, 2);
      case Ending::Kind::redraw_here:
        m.frame_drawn = false;
        draw_page_two(s, m);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// The code selection lists

struct ListKind {
  std::string_view title;
  int codes;  // codes 1..codes are offered
};

const std::array<ListKind, selection_list_count + 1> list_kinds{{
    {"", 0},
    {"SELECT CATEGORY OPTIONS TO PRINT", 25},
    {"SELECT RATING OPTIONS TO PRINT", 25},
    {"SELECT MEDIA TYPE OPTIONS TO PRINT", 25},
    {"SELECT PRICE CODE OPTIONS TO PRINT", 4},
    {"SELECT STORE NUMBER OPTIONS TO PRINT", 9},
}};

Cell list_entry_cell(int code) { return code < 14 ? Cell{code + 2, 1} : Cell{code - 11, 40}; }
Cell list_flag_cell(int code) { return code < 14 ? Cell{code + 2, 4} : Cell{code - 11, 43}; }

std::string list_entry_text(const Session& s, int list, int code) {
  if (list == 4) return "PRICE CODE " + letter_of(code - 1);
  if (list == 5) return "STORE NUMBER " + number_text(static_cast<float>(code));
  return s.state.option_tables[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)];
}

void show_selection_flag(Session& s, MovieListing& m, int list, int code) {
  const Cell cell = list_flag_cell(code);
  show_at(s, cell.row, cell.col, pair::normal,
          formatted(flag_template, selection_flag(m, list, code)));
}

void draw_selection_list(Session& s, MovieListing& m, int list) {
  m.frame_drawn = false;
  draw_banner(s, list_kinds[static_cast<std::size_t>(list)].title, list_keys);
  const std::string& tmpl = list == 5 ? store_entry_template : list_entry_template;
  for (int code = 1; code <= list_kinds[static_cast<std::size_t>(list)].codes; ++code) {
    const Cell cell = list_entry_cell(code);
    const std::string entry = list_entry_text(s, list, code);
    show_at(
        s, cell.row, cell.col, pair::message,
        print_using(tmpl, {UsingValue::single(static_cast<float>(code)), UsingValue::text(entry)}));
    show_selection_flag(s, m, list, code);
  }
}

FormPlace code_selection_list(Session& s, MovieListing& m, int list) {
  ProgramStep step(s, movlist_place::option_form);
  draw_selection_list(s, m, list);
  const int last = list_kinds[static_cast<std::size_t>(list)].codes;
  int code = 1;
  for (;;) {
    const Cell cell = list_flag_cell(code);
    FieldParams field = form_field(field_kind::yes_no, cell.row, cell.col);
    field.initial = selection_flag(m, list, code);
    const Ending end = edit_form_field(s, field);
    switch (end.kind) {
      case Ending::Kind::accepted:
        if (!end.value.empty()) {
          selection_flag(m, list, code) = end.value;
          m.options.sort_file_valid = false;
        }
        show_selection_flag(s, m, list, code);
        code = code % last + 1;
        break;
      case Ending::Kind::previous:
        show_selection_flag(s, m, list, code);
        code = code == 1 ? last : code - 1;
        break;
      case Ending::Kind::escape:
        return {m.page == 1 ? FormScreen::page_one : FormScreen::page_two, 0};
      case Ending::Kind::leave_for:
        return place_of_action(end.action, m.page);
      case Ending::Kind::redraw_here:
        draw_selection_list(s, m, list);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Save and print

bool any_print_field(const MovieListing& m) {
  for (int field = 1; field <= movie_print_field_count; ++field) {
    if (m.options.movie_print_flags[static_cast<std::size_t>(field)] == "Y") return true;
  }
  return false;
}

FormPlace save_and_print(Session& s, MovieListing& m, int field) {
  ProgramStep step(s, movlist_place::save_and_print);
  if (!any_print_field(m)) {
    s.screen.color_pair(pair::normal);
    s.screen.cls();
    beep(s);
    show_at(s, 1, 1, pair::warning, "NO PRINT FIELDS HAVE BEEN SPECIFIED!");
    show_at(s, 3, 1, pair::message, "Enter a [Y] by those fields you wish to print.");
    pause(s, 2 * s.state.delay_count);
    m.frame_drawn = false;
    return {FormScreen::page_two, 0};
  }
  show_title_width(s, m);
  show_print_flag(s, m, field);
  m.frame_drawn = false;
  // The selection (unless SORT.HLD still holds it) and the print run; with
  // no copy selected the run has shown its message. Either way, and after an
  // abandoned run (a restart), the form comes back at page 1 in full.
  run_movie_listing(s, m.options, m.totals, m.files);
  return {FormScreen::page_one, 0};
}

// ---------------------------------------------------------------------------
// The titles' listing

void show_titles_listing(Session& s, MovieListing& m) { m.titles_listing(s, m); }

bool titles_wanted(const Session& s) { return s.state.option_texts[65] == "TITLES"; }

}  // namespace

// ---------------------------------------------------------------------------

int total_column_width(const MovieListOptions& options) {
  int total = 0;
  for (std::size_t field = 1; field <= movie_print_field_count; ++field) {
    if (options.movie_print_flags[field] != "Y") continue;
    total += field == 1 ? options.title_width : options.movie_column_widths[field];
  }
  return total;
}

int column_width_limit(const MovieListOptions& options) {
  static constexpr std::array<std::array<int, 2>, 4> limits{
      {{0, 0}, {75, 127}, {33, 60}, {21, 37}}};
  auto across = static_cast<int>(text_value(options.movie_options[18]));
  if (across < 1 || across > 3) across = 1;
  const bool condensed = options.movie_options[15] == "Y";
  return limits[static_cast<std::size_t>(across)][condensed ? 1 : 0];
}

MovieListOptions default_movie_list_options(double today_number, long highest_movie_number) {
  MovieListOptions o;
  o.highest_movie_number = highest_movie_number;
  o.movie_options = {"",
                     "1",
                     "2",
                     "1001",
                     number_text(static_cast<float>(highest_movie_number)),
                     date_text_of(today_number + 90),
                     "01-01-1980",
                     "N",
                     "N",
                     "Y",
                     "Y",
                     "N",
                     "N",
                     "N",
                     "Y",
                     "N",
                     "N",
                     "6",
                     "1"};
  o.movie_print_flags.fill("N");
  o.movie_print_flags[0].clear();
  o.movie_column_widths = movie_field_widths;
  o.title_width = default_title_width;
  o.movie_column_widths[1] = default_title_width;
  for (auto& list : o.selection_flags) list.fill("Y");
  o.sort_file_valid = false;
  return o;
}

void set_movie_list_defaults(const Session& session, MovieListing& listing) {
  const long highest = movie_number_base + static_cast<long>(listing.counts.movie_count);
  const long entry_count = listing.options.sort_entry_count;
  listing.options = default_movie_list_options(session.today_number, highest);
  listing.options.sort_entry_count = entry_count;
  listing.totals.clear();
}

void movlist_start_up(Session& session, MovieListing& listing) {
  ProgramStep step(session, movlist_place::keys_file);
  listing.keys.load(session.state, session.current_file_name);
}

void movie_list_start(Session& session, MovieListing& listing) {
  if (titles_wanted(session)) {
    show_titles_listing(session, listing);
    return;
  }
  {
    ProgramStep step(session, movlist_place::movie_files);
    listing.files.open_movie_file(session.state, session.current_file_name);
    listing.files.open_title_file(session.state, session.current_file_name);
    listing.counts = read_record_counts(listing.keys);
  }
  set_movie_list_defaults(session, listing);
  listing.started = true;
  listing.page = 1;
  listing.moving_forward = true;
  listing.frame_drawn = false;
  run_movie_form(session, listing);
}

void movie_list_restart(Session& session, MovieListing& listing) {
  if (titles_wanted(session)) {
    show_titles_listing(session, listing);
    return;
  }
  if (!listing.started) {
    movie_list_start(session, listing);
    return;
  }
  listing.frame_drawn = false;
  run_movie_form(session, listing);
}

void run_movie_form(Session& session, MovieListing& listing, FormPlace place) {
  for (;;) {
    switch (place.screen) {
      case FormScreen::page_one:
        place = movie_option_page_one(session, listing);
        break;
      case FormScreen::page_two:
        place = movie_option_page_two(session, listing);
        break;
      case FormScreen::selection_list:
        place = code_selection_list(session, listing, place.list);
        break;
    }
  }
}

void leave_to_reports_menu(Session& session) {
  session.state.option_texts[65].clear();
  session.screen_title = "PROCEEDING TO REPORTS MENU";
  session.title_style = leaving_title_style;
  draw_screen_frame(session);
  session.keyboard.present_if_changed();
  // The value with which the menu program comes back to its reports menu.
  session.state.option_texts[8] = "MOVLIST";
  throw StartProgram{session.state.program_path + "MENU.EXE"};
}

}  // namespace qvm
