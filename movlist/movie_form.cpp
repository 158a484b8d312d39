/*
 * Runs the movie listing's option form as a loop over screens: a page or code list draws itself,
 * hands its fields to run_form and turns the exit into the FormPlace to show next. Answers go into
 * the MovieListing, where the drawing code, the width sums and the print run read them. Its
 * frame_drawn flag tells whether a page can keep the banner. Saving on page 2 starts the print run
 * and returns to page 1, while F10 leaves by a thrown StartProgram. The keys file must be open
 * first, because the record counts are read through it.
 */
#include "movlist/movie_form.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "common/forms/dos_function.h"
#include "common/forms/field_editor.h"
#include "common/forms/form.h"
#include "common/runtime/error_screen.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "movlist/movie_columns.h"
#include "movlist/movie_report.h"

namespace qvm {

namespace {

// Failing places of MOVLIST's start-up and form (see common/runtime/error_screen.h).
namespace movlist_place {
constexpr int keys_file = 110;
constexpr int movie_files = 120;
// Both pages and the code lists use this one place, so the number alone does not tell which of the
// screens was up.
constexpr int option_form = 200;
constexpr int save_and_print = 240;
}  // namespace movlist_place

// The fkey_actions entries the form gives the function keys (they travel
// on in the settings block). F2 must be 1, the action the editor takes as
// Enter; 3 is where Esc on the DOS-function screen leads.
namespace form_action {
constexpr int next_field = 1;      // Enter, F2
constexpr int previous_field = 2;  // F1
constexpr int other_page = 4;      // F3, F4 on a page
constexpr int page_one = 5;        // F3 on a list
constexpr int page_two = 6;        // F4 on a list
constexpr int first_list = 7;      // F5..F9: lists 1..5 are 7..11
constexpr int leave = 12;          // F10
}  // namespace form_action

constexpr std::string_view form_title = "PRINT MOVIE LISTINGS ROUTINE";
constexpr std::string_view form_help = "[Esc] = SAVE & PRINT";
constexpr int form_title_style = 2;
constexpr int leaving_title_style = 4;

// A text field of a formatted-print template: n characters between and
// including the backslashes.
std::string text_slot(int n) {
  // n counts the two backslashes and must be at least 2: text_slot(10) is a backslash, 8 spaces
  // and a backslash. A smaller n would turn into a huge unsigned length, for which std::string
  // throws.
  return "\\" + std::string(static_cast<std::size_t>(n - 2), ' ') + "\\";
}

const std::string option_number_template = " #";
const std::string option_name_template = "-" + text_slot(25);
// The trailing blanks wipe the choice number and name that may still stand in the cell from an
// earlier main sort.
const std::string not_applicable_text = " NA                          ";
const std::string movie_number_template = " #####";
const std::string date_template = " " + text_slot(10);
const std::string flag_template = " !";
const std::string flag_group_template = " !    !    ! ";
// The entry number, a hyphen and the name: "_-" prints the hyphen itself (a
// "-" right after a number field would be its trailing sign).
const std::string window_entry_template = "#_-" + text_slot(23);
const std::string title_width_template = " ##";
const std::string total_template = "####";
const std::string limit_template = "###";
const std::string list_entry_template = "##:   " + text_slot(20) + " ";
const std::string store_entry_template = "##:   " + text_slot(24) + " ";

using O = MovieOption;

// Gives a reference into the stored options, so a FormField built on its address points at the
// option itself and not at a copy. The listing must outlive such a field.
std::string& option(MovieListing& m, MovieOption o) { return m.options.option(o); }
const std::string& option(const MovieListing& m, MovieOption o) { return m.options.option(o); }
// Options are kept as text, the form in which they are typed and shown, and are turned into
// numbers only where one is needed.
double option_value(const MovieListing& m, MovieOption o) { return text_value(option(m, o)); }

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

// A visible pause of `turns` counted turns, with the screen shown first.
void pause(Session& s, double turns) {
  s.keyboard.present_if_changed();
  s.console.pause_turns(checked_whole(turns, 0, LONG_MAX));
}

// ---------------------------------------------------------------------------
// The key tables and where the keys lead

// Destinations of the keys of the program's own.
namespace destination {
// Negative, so that they cannot be taken for a list number: place_after tests these two values
// first and treats any other destination as the list to open.
constexpr int page_one = -1;
constexpr int page_two = -2;
// lists 1..5 are 1..5
}  // namespace destination

// Adds the keys that pages and lists have in common to a table in which the caller has set F3 and
// F4. The last argument for F5 to F9 is the list number that comes back as exit.destination, so F7
// opens list 3.
FormKeys keys_with_lists(FormKeys keys) {
  keys.set(1, cursor_up_label, form_action::previous_field, FormEnding::previous)
      .set(2, cursor_down_label, form_action::next_field, FormEnding::next)
      .set(5, "CATGRY", form_action::first_list, FormEnding::destination, 1)
      .set(6, "RATING", form_action::first_list + 1, FormEnding::destination, 2)
      .set(7, "MED TP", form_action::first_list + 2, FormEnding::destination, 3)
      .set(8, "P CODE", form_action::first_list + 3, FormEnding::destination, 4)
      .set(9, "STORES", form_action::first_list + 4, FormEnding::destination, 5)
      .set(10, abort_label, form_action::leave, FormEnding::leave);
  return keys;
}

// Pages 1 and 2: F3 and F4 go to the other page.
const FormKeys& page_keys() {
  // Built once, on the first call, and then shared; page_one_form and movie_option_page_two take a
  // copy into their FormPage.
  static const FormKeys keys = keys_with_lists(
      FormKeys{}
          .set(3, page_left_label, form_action::other_page, FormEnding::page_left)
          .set(4, page_right_label, form_action::other_page, FormEnding::page_right));
  return keys;
}

// The code lists: F3 and F4 go to page 1 and page 2.
const FormKeys& list_keys() {
  static const FormKeys keys = keys_with_lists(
      FormKeys{}
          .set(3, "PAGE 1", form_action::page_one, FormEnding::destination, destination::page_one)
          .set(4, "PAGE 2", form_action::page_two, FormEnding::destination, destination::page_two));
  return keys;
}

// Where a key that leaves a screen of the form leads; F10 leaves to the
// reports menu from here.
FormPlace place_after(Session& s, const FormExit& exit, int page) {
  // leave_to_reports_menu throws and never returns, so the leave case cannot run on into the page
  // cases. Page left and page right lead to the same place because there are just two pages: each
  // of them goes to the one not named by `page`.
  switch (exit.ending) {
    case FormEnding::leave:
      leave_to_reports_menu(s);
    case FormEnding::page_left:
    case FormEnding::page_right:
      return {page == 1 ? FormScreen::page_two : FormScreen::page_one, 0};
    default:
      break;
  }
  if (exit.destination == destination::page_one) return {FormScreen::page_one, 0};
  if (exit.destination == destination::page_two) return {FormScreen::page_two, 0};
  return {FormScreen::selection_list, exit.destination};
}

// A page keeps the banner when it is on the screen and only clears rows 2
// to 21; otherwise it draws the banner.
void start_page(Session& s, MovieListing& m, std::string_view tag) {
  // Code that overwrites the banner has to clear m.frame_drawn, or the next page would keep a
  // banner that is no longer there.
  start_form_page(s, m.frame_drawn, form_title, page_keys(), form_help, tag);
}

// ---------------------------------------------------------------------------
// Page 1

struct Cell {
  int row;
  int col;
};

// The options stand in their order on the page, in three groups.
Cell page_one_cell(MovieOption o) {
  // The option number gives the row, and each blank line between the groups adds one: option 8 is
  // at row 10, option 9 at row 12, option 13 at row 16 and option 14 at row 18. Option 18 stands
  // to the right on row 18, beside option 14. The prompts in draw_page_one must keep the same
  // rows.
  const int n = static_cast<int>(o);
  if (n <= 8) return {n + 2, 43};
  if (n <= 13) return {n + 3, 43};
  if (n <= 17) return {n + 4, 43};
  return {18, 70};
}

void show_sort_choice(Session& s, const MovieListing& m, MovieOption o, int row) {
  const double value = option_value(m, o);
  const auto index = static_cast<std::size_t>(value);
  // A value outside 1 to 6 gets an empty name. Entry 0 of the name table is only there so that the
  // choice number can be the index.
  const std::string_view name =
      value >= 1 && index < sort_category_names.size() ? sort_category_names[index] : "";
  s.screen.show_at(row, 43, pair::normal,
                   formatted(option_number_template, static_cast<float>(value)));
  s.screen.color_pair(pair::message);
  s.screen.print(formatted(option_name_template, name));
}

// NONE and ITEM NUMBER have no sub-category.
bool has_sub_sort(const MovieListing& m) {
  // Rests on NONE and ITEM NUMBER being the last two choices; a new sort category placed after
  // them would lose its sub-category.
  return option_value(m, O::main_sort) < movie_sort::none;
}

void show_page_one_value(Session& s, const MovieListing& m, MovieOption o) {
  const Cell cell = page_one_cell(o);
  switch (o) {
    case O::main_sort:
      show_sort_choice(s, m, o, cell.row);
      // Whether the sub-category applies depends on the main sort, so a change of the main sort
      // has to redraw both. The nested call takes the sub_sort case and goes no deeper.
      show_page_one_value(s, m, O::sub_sort);
      return;
    case O::sub_sort:
      if (has_sub_sort(m)) {
        show_sort_choice(s, m, o, cell.row);
      } else {
        s.screen.show_at(cell.row, cell.col, pair::message, not_applicable_text);
      }
      return;
    case O::first_movie:
    case O::last_movie:
      s.screen.show_at(cell.row, cell.col, pair::normal,
                       formatted(movie_number_template, static_cast<float>(option_value(m, o))));
      return;
    case O::added_before:
    case O::added_after:
      s.screen.show_at(cell.row, cell.col, pair::normal, formatted(date_template, option(m, o)));
      return;
    default:
      s.screen.show_at(cell.row, cell.col, pair::normal, formatted(flag_template, option(m, o)));
      return;
  }
}

void draw_page_one(Session& s, MovieListing& m) {
  start_page(s, m, " PAGE 1 ");
  std::string highest = number_text(static_cast<float>(m.options.highest_movie_number));
  // Pads a four-digit number to five places, so 1250 becomes \" 1250\". Without the blank the
  // closing \"): \" would move left and the prompt would no longer end next to the field at column
  // 43.
  if (highest.size() < 5) highest = " " + highest;
  print_form_lines(s, {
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
    const auto o = static_cast<MovieOption>(n);
    if (o != O::sub_sort) show_page_one_value(s, m, o);  // the main sort shows it as well
  }
}

// The help window beside the two sort options: what they can sort by.
void category_options_window(Session& s, MovieOption o) {
  s.screen.color_pair(pair::message);
  // Entry k goes to row 7 + k, just under the two heading rows: entry 1 is on row 8 and entry 6 on
  // row 13.
  const auto entry = [&](int k) {
    s.screen.locate(7 + k, 56);
    s.screen.print(
        print_using(window_entry_template,
                    {UsingValue::single(static_cast<float>(k)),
                     UsingValue::text(sort_category_names[static_cast<std::size_t>(k)])}));
  };
  if (o == O::main_sort) {
    s.screen.show_at(6, 56, pair::message, "CATEGORY OPTIONS     ");
    s.screen.show_at(7, 56, pair::message, "----------------     ");
    for (int k = 1; k <= 6; ++k) entry(k);
  } else {
    s.screen.show_at(6, 56, pair::message, "SUB-CATEGORY OPTIONS");
    s.screen.show_at(7, 56, pair::message, "-------------------  ");
    // The sub-category list ends with entry 5 on row 12, so row 13 is blanked to remove entry 6
    // when the main category window was there before.
    s.screen.show_at(13, 55, pair::message, std::string(23, ' '));
    for (int k = 1; k <= 5; ++k) entry(k);
  }
}

void clear_category_window(Session& s) { clear_window(s.screen.video(), 5, 55, 14, 80); }

// Builds the editor for one option: where it stands, how many characters it takes and its limits.
// page_one_form then replaces what happens on storing and showing, so checks that a plain range
// cannot express belong in store_page_one_value.
FormField page_one_field(MovieListing& m, MovieOption o) {
  const Cell cell = page_one_cell(o);
  const auto highest = static_cast<double>(m.options.highest_movie_number);
  std::string* value = &option(m, o);
  FormField field;
  switch (o) {
    case O::main_sort:
      field = number_field(cell.row, cell.col, 1, 1, 6, value);
      break;
    case O::sub_sort:
      field = number_field(cell.row, cell.col, 1, 1, 5, value);
      break;
    case O::first_movie:
    case O::last_movie:
      // The upper limit is the highest movie number at the time the page is built. The two fields
      // are checked one by one; nothing here compares the first number with the last.
      field = number_field(cell.row, cell.col, 5, 1001, highest, value);
      break;
    case O::added_before:
    case O::added_after:
      field = date_field(cell.row, cell.col, value);
      break;
    case O::lines_per_inch:
      // The range lets 7 through, since it can only give a lowest and a highest value;
      // store_page_one_value turns 7 away.
      field = number_field(cell.row, cell.col, 1, 6, 8, value);
      break;
    case O::columns_across:
      field = number_field(cell.row, cell.col, 1, 1, 3, value);
      break;
    default:
      field = yes_no_field(cell.row, cell.col, value);
      break;
  }
  return field;
}

// Stores an entered page-1 value; false when the option is to be edited
// again (a date the date check rejects, 7 lines per inch).
bool store_page_one_value(Session& s, MovieListing& m, MovieOption o, std::string value) {
  // An empty entry keeps the old value and counts as accepted, so it neither runs the checks nor
  // drops the sort file.
  if (value.empty()) return true;
  if (o == O::added_before || o == O::added_after) {
    const DateEntry date = validate_date_entry(value, year_of_date_text(s.today_text));
    if (!date.valid) return false;
    // The checked date text is stored in place of what was typed. The year of today's date is
    // handed to the check along with the entry.
    value = date.text;
  }
  if (o == O::lines_per_inch && value != "6" && value != "8") {
    beep(s);
    return false;
  }
  // The options up to the other store's items choose the copies and their
  // order (all but the duplicate titles, which the print run merges).
  if (o <= O::include_other_store && o != O::duplicate_titles) m.options.sort_file_valid = false;
  option(m, o) = value;
  if (o == O::include_other_store) {
    // The one answer is copied to all nine stores, replacing flags set singly on the store list.
    // To print some stores only, the list has to be filled in after this option.
    for (int code = 1; code <= 9; ++code) selection_flag(m, selection_list::store, code) = value;
  }
  return true;
}

FormPage page_one_form(MovieListing& m) {
  FormPage page;
  page.keys = page_keys();
  // Fields are added in option order from 1, which is what lets enter_field work out the option
  // from the field index.
  for (int n = 1; n <= movie_option_count; ++n) {
    const auto o = static_cast<MovieOption>(n);
    FormField field = page_one_field(m, o);
    // The option number is captured by value because the loop variable is gone when the editor
    // calls back; the listing is captured by reference and must live as long as the page.
    field.store = [&m, o](Session& s, const std::string& typed) {
      return store_page_one_value(s, m, o, typed) ? FormStore::next : FormStore::again;
    };
    field.show = [&m, o](Session& s) { show_page_one_value(s, m, o); };
    page.fields.push_back(std::move(field));
  }
  page.redraw = [&m](Session& s) {
    // Forces the banner to be drawn too, since a redraw cannot count on anything still being on
    // the screen.
    m.frame_drawn = false;
    draw_page_one(s, m);
  };
  page.enter_field = [&m](Session& s, std::size_t index, bool) {
    // Field indexes start at 0 and options at 1, so index 2 is the first movie number.
    const auto o = static_cast<MovieOption>(index + 1);
    // The help window belongs to the two sort options alone. It is removed on entering the option
    // right after them and on entering the last option of the page.
    if (o == O::first_movie || o == O::columns_across) clear_category_window(s);
    // Keeps the cursor out of the sub-category while the cell shows NA. It is tested on each
    // entry, so a new main sort takes effect at once.
    if (o == O::sub_sort && !has_sub_sort(m)) return false;
    if (o == O::main_sort || o == O::sub_sort) category_options_window(s, o);
    return true;
  };
  return page;
}

FormPlace movie_option_page_one(Session& s, MovieListing& m) {
  ProgramStep step(s, movlist_place::option_form);
  m.page = 1;
  draw_page_one(s, m);
  // A print run returns to page 1, and so does a restart, so clearing here keeps the totals of one
  // run out of the next.
  m.totals.clear();
  const FormExit exit = run_form(s, page_one_form(m));
  // Printing is started from page 2 only.
  if (exit.ending == FormEnding::save_and_print) return {FormScreen::page_two, 0};
  return place_after(s, exit, 1);
}

// ---------------------------------------------------------------------------
// Page 2

// The title width (field 0) at row 3, the flags where the column table puts
// them.
Cell page_two_cell(int field) {
  // The title width is no column of its own and takes its place from here instead of from the
  // column table.
  if (field == 0) return {3, 31};
  const MovieColumn& column = movie_columns()[static_cast<std::size_t>(field)];
  return {column.flag_row, column.flag_col};
}

void show_title_width(Session& s, const MovieListing& m) {
  s.screen.show_at(3, 31, pair::normal,
                   formatted(title_width_template, static_cast<float>(m.options.title_width)));
}

void show_print_flag(Session& s, MovieListing& m, int field) {
  if (field == 0) {
    show_title_width(s, m);
    return;
  }
  const Cell cell = page_two_cell(field);
  if (field < first_grouped_field) {
    s.screen.show_at(cell.row, cell.col, pair::normal,
                     formatted(flag_template, print_flag(m, field)));
    return;
  }
  // Grouped fields stand three to a row and are printed as one string, so a change to one redraws
  // its whole group. Integer division finds the first of the three: for the field 4 after
  // first_grouped_field, 4 / 3 is 1, and the group starts 3 after it.
  const int first = first_grouped_field + 3 * ((field - first_grouped_field) / 3);
  // With the template's blanks the three flags land at columns 68, 73 and 78, under the headings
  // A, B and C that page_two_lines sets. Template and headings have to be changed together.
  s.screen.show_at(cell.row, 67, pair::normal,
                   print_using(flag_group_template, {UsingValue::text(print_flag(m, first)),
                                                     UsingValue::text(print_flag(m, first + 1)),
                                                     UsingValue::text(print_flag(m, first + 2))}));
}

void show_total_column_width(Session& s, const MovieListing& m) {
  const int total = total_column_width(m.options);
  const int limit = column_width_limit(m.options);
  // A total equal to the limit still fits; only a larger one is shown in the warning colours.
  const int colours = total > limit ? pair::warning : pair::message;
  s.screen.show_at(21, 58, colours, formatted(total_template, static_cast<float>(total)));
  s.screen.show_at(21, 69, colours, formatted(limit_template, static_cast<float>(limit)));
}

// The page text: the column labels where the column table puts them (flags
// at column 31 have their label at column 1, the others at column 38), the
// title width prompt after the page tag, and the headings of the groups.
std::vector<std::string> page_two_lines(int title_width) {
  constexpr int first_row = 3;
  constexpr int last_row = 21;
  constexpr std::size_t right_col = 38;
  // Indexed directly by screen row, which is why they have 22 entries; rows 0 to 2 stay empty and
  // are not printed.
  std::array<std::string, last_row + 1> left;
  std::array<std::string, last_row + 1> right;
  left[first_row] = "  TITLE WIDTH (12-35):";
  for (int field = 1; field <= movie_print_field_count; ++field) {
    const MovieColumn& column = movie_columns()[static_cast<std::size_t>(field)];
    std::string label = movie_column_label(field, title_width);
    // A field without a label of its own is skipped, so that it does not wipe a label already
    // placed on the same row.
    if (label.empty()) continue;
    (column.flag_col < static_cast<int>(right_col) ? left : right)[column.flag_row] =
        std::move(label);
  }
  right[13] = "                              A    B    C";
  right[14] = "                             ---  ---  ---";
  // The text leaves gaps at columns 58 and 69, where show_total_column_width prints the total and
  // the limit.
  right[last_row] = "TOTAL COLUMN WIDTH =      MAX =";
  std::vector<std::string> lines;
  for (int row = first_row; row <= last_row; ++row) {
    // Row 3 follows the page tag, which takes columns 1 to 8.
    const std::size_t left_width = right_col - 1 - (row == first_row ? 8 : 0);
    std::string line = left[static_cast<std::size_t>(row)];
    // Pads a short label and would also cut one that is longer than the left half.
    line.resize(left_width, ' ');
    lines.push_back(line + right[static_cast<std::size_t>(row)]);
  }
  return lines;
}

void draw_page_two(Session& s, MovieListing& m) {
  start_page(s, m, " PAGE 2 ");
  print_form_lines(s, page_two_lines(m.options.title_width));
  for (int field = 1; field < first_grouped_field; ++field) show_print_flag(s, m, field);
  // Steps by three because one call of show_print_flag draws all the flags of a group.
  for (int field = first_grouped_field; field <= movie_print_field_count; field += 3) {
    show_print_flag(s, m, field);
  }
  show_title_width(s, m);
  show_total_column_width(s, m);
}

// The width is held twice, as title_width and as the width of column 1, and shown twice, in the
// prompt's field and in the title column's label at row 5. All four are brought up to date here,
// and the total is worked out last from the new width.
void store_title_width(Session& s, MovieListing& m, int width) {
  m.options.title_width = width;
  show_title_width(s, m);
  s.screen.show_at(5, 27, pair::message, number_text(static_cast<float>(width)));
  m.options.movie_column_widths[1] = width;
  show_total_column_width(s, m);
}

FormField page_two_field(MovieListing& m, int field) {
  const Cell cell = page_two_cell(field);
  FormField entry;
  if (field == 0) {
    // The title width is stored as an int, so there is no text for the editor to point at:
    // `initial` supplies the text and `store` turns the entry back into a number.
    entry = number_field(cell.row, cell.col, 2, min_title_width, max_title_width, nullptr);
    entry.initial = [&m] { return number_text(static_cast<float>(m.options.title_width)); };
    entry.store = [&m](Session& s, const std::string& typed) {
      store_title_width(s, m, static_cast<int>(text_value(typed)));
      return FormStore::next;
    };
  } else {
    entry = yes_no_field(cell.row, cell.col, &print_flag(m, field));
    entry.store = [&m, field](Session& s, const std::string& typed) {
      // The flag is stored before the total is worked out, so that the total shown and the check
      // below include the new answer. It stays stored when the field is edited again.
      print_flag(m, field) = typed;
      show_total_column_width(s, m);
      // The price and date columns are the ones that make a listing too
      // wide: over the limit, the field is edited again.
      if (field >= 18 && field <= 27 &&
          total_column_width(m.options) > column_width_limit(m.options)) {
        beep(s);
        return FormStore::again;
      }
      return FormStore::next;
    };
  }
  entry.show = [&m, field](Session& s) { show_print_flag(s, m, field); };
  return entry;
}

// Declared ahead because page 2 starts the printing, while the definition stands with the other
// save code below.
FormPlace save_and_print(Session& s, MovieListing& m, int field);

FormPlace movie_option_page_two(Session& s, MovieListing& m) {
  ProgramStep step(s, movlist_place::option_form);
  m.page = 2;
  draw_page_two(s, m);
  FormPage page;
  page.keys = page_keys();
  // Starts at 0 with the title width, so the index in the page equals the field number and
  // exit.field can go to save_and_print unchanged.
  for (int field = 0; field <= movie_print_field_count; ++field) {
    page.fields.push_back(page_two_field(m, field));
  }
  page.redraw = [&m](Session& session) {
    m.frame_drawn = false;
    draw_page_two(session, m);
  };
  const FormExit exit = run_form(s, page);
  if (exit.ending == FormEnding::save_and_print) {
    return save_and_print(s, m, static_cast<int>(exit.field));
  }
  return place_after(s, exit, 2);
}

// ---------------------------------------------------------------------------
// The code selection lists

struct ListKind {
  std::string_view title;
  int codes;  // codes 1..codes are offered
};

// Entry 0 is a filler, so that the list numbers 1 to 5 serve as indexes. The code counts set both
// how many lines are drawn and how many fields can be edited.
const std::array<ListKind, selection_list_count + 1> list_kinds{{
    {"", 0},
    {"SELECT CATEGORY OPTIONS TO PRINT", 25},
    {"SELECT RATING OPTIONS TO PRINT", 25},
    {"SELECT MEDIA TYPE OPTIONS TO PRINT", 25},
    {"SELECT PRICE CODE OPTIONS TO PRINT", 4},
    {"SELECT STORE NUMBER OPTIONS TO PRINT", 9},
}};

// Codes 1 to 13 fill rows 3 to 15 on the left, and codes from 14 on start again at row 3 in column
// 40; code 25 is on row 14. list_flag_cell must split at the same code.
Cell list_entry_cell(int code) { return code < 14 ? Cell{code + 2, 1} : Cell{code - 11, 40}; }
// Three columns to the right of the entry, in the blanks its template leaves after the colon. For
// code 1 the entry has \" 1:\" in columns 1 to 3, the flag in column 5 and the name from column 7.
Cell list_flag_cell(int code) { return code < 14 ? Cell{code + 2, 4} : Cell{code - 11, 43}; }

// Price codes and store numbers get a name made up here; the other three lists take theirs from
// the option tables in the shared state, by list and code.
std::string list_entry_text(const Session& s, int list, int code) {
  if (list == selection_list::price_code) return "PRICE CODE " + letter_of(code - 1);
  if (list == selection_list::store) return "STORE NUMBER " + number_text(static_cast<float>(code));
  return s.state.option_tables[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)];
}

void show_selection_flag(Session& s, MovieListing& m, int list, int code) {
  const Cell cell = list_flag_cell(code);
  s.screen.show_at(cell.row, cell.col, pair::normal,
                   formatted(flag_template, selection_flag(m, list, code)));
}

void draw_selection_list(Session& s, MovieListing& m, int list) {
  // The list puts its own title and keys on the screen, so the page shown after it has to draw its
  // banner again.
  m.frame_drawn = false;
  draw_form_banner(s, list_kinds[static_cast<std::size_t>(list)].title, list_keys(), form_help,
                   form_title_style);
  const std::string& tmpl =
      list == selection_list::store ? store_entry_template : list_entry_template;
  for (int code = 1; code <= list_kinds[static_cast<std::size_t>(list)].codes; ++code) {
    const Cell cell = list_entry_cell(code);
    const std::string entry = list_entry_text(s, list, code);
    s.screen.show_at(
        cell.row, cell.col, pair::message,
        print_using(tmpl, {UsingValue::single(static_cast<float>(code)), UsingValue::text(entry)}));
    // Has to come after the entry, whose blanks would otherwise overwrite the flag.
    show_selection_flag(s, m, list, code);
  }
}

FormPlace code_selection_list(Session& s, MovieListing& m, int list) {
  ProgramStep step(s, movlist_place::option_form);
  draw_selection_list(s, m, list);
  FormPage page;
  page.keys = list_keys();
  // m.page is left alone while a list is shown; it still names the page the user came from, also
  // when one list is opened from another.
  const int last = list_kinds[static_cast<std::size_t>(list)].codes;
  for (int code = 1; code <= last; ++code) {
    const Cell cell = list_flag_cell(code);
    FormField field = yes_no_field(cell.row, cell.col, &selection_flag(m, list, code));
    field.store = [&m, list, code](Session&, const std::string& typed) {
      selection_flag(m, list, code) = typed;
      // These flags choose which copies are listed, so a sort file made with the earlier flags no
      // longer fits. An answer drops it even if the flag stays the same.
      m.options.sort_file_valid = false;
      return FormStore::next;
    };
    field.show = [&m, list, code](Session& session) {
      show_selection_flag(session, m, list, code);
    };
    page.fields.push_back(std::move(field));
  }
  page.redraw = [&m, list](Session& session) { draw_selection_list(session, m, list); };
  const FormExit exit = run_form(s, page);
  if (exit.ending == FormEnding::save_and_print) {
    // The save key does not print from a list; it goes back to the page shown before, and from
    // page 1 it takes two more presses to print.
    return {m.page == 1 ? FormScreen::page_one : FormScreen::page_two, 0};
  }
  return place_after(s, exit, m.page);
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
  // Checked before anything is printed. The defaults set all column flags to \"N\", so saving
  // without choosing a column ends here and returns to page 2 with the options kept.
  if (!any_print_field(m)) {
    s.screen.color_pair(pair::normal);
    s.screen.cls();
    beep(s);
    s.screen.show_at(1, 1, pair::warning, "NO PRINT FIELDS HAVE BEEN SPECIFIED!");
    s.screen.show_at(3, 1, pair::message, "Enter a [Y] by those fields you wish to print.");
    pause(s, 2 * s.state.delay_count);
    m.frame_drawn = false;
    return {FormScreen::page_two, 0};
  }
  show_title_width(s, m);
  // `field` is the one the cursor was in; it is shown again with its stored value. For field 0
  // this repeats the title width.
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

bool titles_wanted(const Session& s) {
  return s.state.option_texts[option_entry::listing_mode] == "TITLES";
}

}  // namespace

// ---------------------------------------------------------------------------

int total_column_width(const MovieListOptions& options) {
  int total = 0;
  for (std::size_t field = 1; field <= movie_print_field_count; ++field) {
    if (options.movie_print_flags[field] != "Y") continue;
    // Field 1 is the title, whose width the user can change. With only the title and a column of
    // width 8 flagged, a title width of 35 gives 43.
    total += field == 1 ? options.title_width : options.movie_column_widths[field];
  }
  return total;
}

int column_width_limit(const MovieListOptions& options) {
  static constexpr std::array<std::array<int, 2>, 4> limits{
      {{0, 0}, {75, 127}, {33, 60}, {21, 37}}};
  auto across = static_cast<int>(text_value(options.option(MovieOption::columns_across)));
  // Anything outside 1 to 3 is treated as one column across, which also keeps the index off the
  // filler row 0. Two across with condensed print gives limits[2][1], which is 60.
  if (across < 1 || across > 3) across = 1;
  const bool condensed = options.option(MovieOption::condensed) == "Y";
  return limits[static_cast<std::size_t>(across)][condensed ? 1 : 0];
}

MovieListOptions default_movie_list_options(double today_number, long highest_movie_number) {
  MovieListOptions o;
  o.highest_movie_number = highest_movie_number;
  o.option(O::main_sort) = "1";
  o.option(O::sub_sort) = "2";
  o.option(O::first_movie) = "1001";
  o.option(O::last_movie) = number_text(static_cast<float>(highest_movie_number));
  // Ninety days ahead, so that copies added up to today are included unless the user sets an
  // earlier date.
  o.option(O::added_before) = date_text_of(today_number + 90);
  o.option(O::added_after) = "01-01-1980";
  o.option(O::duplicate_titles) = "N";
  o.option(O::in_sub_category_also) = "N";
  o.option(O::include_in) = "Y";
  o.option(O::include_out) = "Y";
  o.option(O::include_sold) = "N";
  o.option(O::include_damaged) = "N";
  o.option(O::include_other_store) = "N";
  o.option(O::headings) = "Y";
  o.option(O::condensed) = "N";
  o.option(O::special) = "N";
  o.option(O::lines_per_inch) = "6";
  o.option(O::columns_across) = "1";
  o.movie_print_flags.fill("N");
  // Entry 0 has no print flag, since field 0 of page 2 is the title width; the column loops start
  // at 1.
  o.movie_print_flags[0].clear();
  // The column widths and title_width must start from the same default, because the title's width
  // is kept in both.
  o.movie_column_widths = movie_column_default_widths(default_title_width);
  o.title_width = default_title_width;
  for (auto& list : o.selection_flags) list.fill("Y");
  o.sort_file_valid = false;
  return o;
}

void set_movie_list_defaults(const Session& session, MovieListing& listing) {
  const long highest = movie_number_base + listing.counts.movie_count;
  // The assignment below replaces the whole options object, so the sort entry count is saved first
  // and put back afterwards.
  const long entry_count = listing.options.sort_entry_count;
  listing.options = default_movie_list_options(session.today_number, highest);
  listing.options.sort_entry_count = entry_count;
  listing.totals.clear();
}

// Has to run before movie_list_start, which reads the record counts through these keys.
void movlist_start_up(Session& session, MovieListing& listing) {
  ProgramStep step(session, movlist_place::keys_file);
  listing.keys.open(session.state.data_path, session.state.network_mode(),
                    session.current_file_name);
}

void movie_list_start(Session& session, MovieListing& listing) {
  if (titles_wanted(session)) {
    show_titles_listing(session, listing);
    return;
  }
  {
    // The block ends this step before the form starts, so later failures are not put down to
    // opening the files. Both files must be open before the counts are read, and the counts are
    // needed for the highest movie number in the defaults.
    ProgramStep step(session, movlist_place::movie_files);
    listing.files.open_movie_file(session.state, session.current_file_name);
    listing.files.open_title_file(session.state, session.current_file_name);
    listing.counts = read_record_counts(listing.keys, listing.files);
  }
  set_movie_list_defaults(session, listing);
  // Set only once files, counts and defaults are in place. If one of the steps above throws, a
  // restart finds it false and goes through the whole start again instead of showing a form
  // without values.
  listing.started = true;
  listing.page = 1;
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
  // What an interrupted run left on the screen is unknown, so page 1 is drawn in full; the options
  // are not touched.
  listing.frame_drawn = false;
  run_movie_form(session, listing);
}

void run_movie_form(Session& session, MovieListing& listing, FormPlace place) {
  // Has no exit of its own: each screen returns the next place, and only an exception, such as the
  // StartProgram thrown for F10, ends the loop. place.list counts only for a selection list.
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
  // Cleared so that the titles mode does not carry over to the next start of the listing.
  session.state.option_texts[option_entry::listing_mode].clear();
  session.screen_title = "PROCEEDING TO REPORTS MENU";
  session.title_style = leaving_title_style;
  // Uses the title and style set just above, so they have to be assigned first. The screen is then
  // presented before the throw, or the message might not be seen.
  draw_screen_frame(session);
  session.keyboard.present_if_changed();
  // The value with which the menu program comes back to its reports menu.
  session.state.option_texts[option_entry::returned_from] = "MOVLIST";
  throw StartProgram{session.state.program_path + "MENU.EXE"};
}

}  // namespace qvm
