/*
 * Lets the user choose an item range, printer settings and print columns on a two-page form, then
 * starts the listing or returns to the reports menu. merch_list_restart loops between
 * option_page_one and option_page_two, each of which builds a FormPage, draws it, hands it to
 * run_form and turns the ending into the next page. Both pages work on one MerchListing: the
 * fields edit its options, and frame_drawn set to false asks for a full draw. merch_options_start
 * has to finish before a page is shown, because the item bounds come from the merchandise count.
 */
#include "merlist/merch_form.h"

#include <string>
#include <vector>

#include "common/forms/field_editor.h"
#include "common/forms/form.h"
#include "common/runtime/error_screen.h"
#include "common/screen/screen.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/print_using.h"
#include "merlist/merch_report.h"

namespace qvm {

namespace {

// Failing places of MERLIST's start-up and form (see common/runtime/error_screen.h).
namespace merlist_place {
constexpr int keys_file = 110;
constexpr int merchandise_file = 120;
constexpr int option_form = 200;
constexpr int save_and_print = 240;
}  // namespace merlist_place

constexpr std::string_view form_title = "PRINT SALES MERCHANDISE LISTINGS ROUTINE";
constexpr std::string_view form_help = "[Esc] = SAVE & PRINT";
constexpr int leaving_title_style = 4;

const std::string item_number_display = " #####";
const std::string flag_display = " !";
// The letters stand at offsets 1, 6 and 11, five apart like the columns 67, 72 and 77 of
// page_two_cell; if one spacing changes, the other has to follow.
const std::string flag_group_display = " !    !    ! ";
const std::string total_display = "####";

// Page 1 gives every key it uses the action 1; page 2 gives F1, F3 and F4
// the action 2 and F2 the action 1 (Enter), and leaves F10 at 1. F5 to F9
// keep the actions handed over.
const FormKeys& page_one_keys() {
  // Built at the first call and kept, so that the key lines in draw_page_one and the keys in
  // page_one_form come from one table.
  static const FormKeys keys = FormKeys{}
                                   .set(1, cursor_up_label, 1, FormEnding::previous)
                                   .set(2, cursor_down_label, 1, FormEnding::next)
                                   .set(3, page_left_label, 1, FormEnding::page_left)
                                   .set(4, page_right_label, 1, FormEnding::page_right)
                                   .set(10, abort_label, 1, FormEnding::leave);
  return keys;
}

const FormKeys& page_two_keys() {
  static const FormKeys keys = FormKeys{}
                                   .set(1, cursor_up_label, 2, FormEnding::previous)
                                   .set(2, cursor_down_label, 1, FormEnding::next)
                                   .set(3, page_left_label, 2, FormEnding::page_left)
                                   .set(4, page_right_label, 2, FormEnding::page_right)
                                   .set(10, abort_label, 1, FormEnding::leave);
  return keys;
}

// The field number, 1 to 41, is itself the index; there is no range check. page_two_form passes on
// the address of the returned string, so the listing has to outlive the form page.
std::string& flag(MerchListing& m, int field) {
  return m.options.print_field_flags[static_cast<std::size_t>(field)];
}

// Both pages ask this before a print run may start. Only an exact "Y" counts, and the search
// begins at 1 because element 0 belongs to no column.
bool any_print_field(const MerchListing& m) {
  for (int field = 1; field <= merch_print_field_count; ++field) {
    if (m.options.print_field_flags[static_cast<std::size_t>(field)] == "Y") return true;
  }
  return false;
}

enum class FormPlace { page_one, page_two };

// ---------------------------------------------------------------------------
// Page 1

void draw_page_one(Session& s, MerchListing& m, const FormPage& page) {
  start_form_page(s, m.frame_drawn, form_title, page_one_keys(), form_help, " PAGE 1 OF 2 ");
  // With 250 merchandise records the upper bound shown is 18250, the same highest_item_number that
  // page_one_form gives its number fields as their limit.
  const std::string highest = number_text(static_cast<float>(m.options.highest_item_number));
  print_form_lines(s, {
                          "",
                          "",
                          "       START AT ITEM NUMBER (18001-" + highest + "): ",
                          "         END AT ITEM NUMBER (18001-" + highest + "): ",
                          "",
                          "                     PRINT HEADINGS (Y/N): ",
                          "                USE CONDENSED PRINT (Y/N): ",
                          "                  USE SPECIAL PRINT (Y/N): ",
                          "                  LINES PER INCH (6 OR 8): ",
                      });
  show_form_values(s, page);
}

FormPage page_one_form(MerchListing& m) {
  const auto highest = static_cast<double>(m.options.highest_item_number);
  FormPage page;
  page.keys = page_one_keys();
  // Options 1 and 2 go to rows 5 and 6, and the flags below, options 3 to 5, to rows 8 to 10.
  // These rows match the prompt lines in draw_page_one, blank lines included, so a prompt that
  // moves needs its row changed here too.
  for (int n : {merch_option::start_item, merch_option::end_item}) {
    page.fields.push_back(
        number_field(4 + n, 43, 5, 18001, highest, &m.options.option(n), item_number_display));
  }
  for (int n : {merch_option::headings, merch_option::condensed, merch_option::special_print}) {
    page.fields.push_back(yes_no_field(5 + n, 43, &m.options.option(n), flag_display));
  }
  FormField lines =
      number_field(11, 43, 1, 6, 8, &m.options.option(merch_option::lines_per_inch), flag_display);
  // 7 is within the bounds but no printer setting: the bell, and the option
  // again.
  lines.store = [&m](Session& s, const std::string& typed) {
    if (typed != "6" && typed != "8") {
      beep(s);
      return FormStore::again;
    }
    // Written only after the check, so a refused 7 leaves the earlier 6 or 8 in place.
    m.options.option(merch_option::lines_per_inch) = typed;
    return FormStore::next;
  };
  page.fields.push_back(std::move(lines));
  // The page is built afresh at each redraw instead of being captured, since the local page is
  // returned from this function; only m is held by reference. The flag is cleared first so that
  // the banner and key lines are drawn again too.
  page.redraw = [&m](Session& s) {
    m.frame_drawn = false;
    draw_page_one(s, m, page_one_form(m));
  };
  return page;
}

// ---------------------------------------------------------------------------
// Page 2

struct Cell {
  int row;
  int col;
};

// Where flag `field` is edited: fields 1 to 17 down the left, 18 to 20 at
// the top right, 21 to 41 in rows of three under A, B and C.
Cell page_two_cell(int field) {
  // Field 1 is on row 5 and field 17 on row 21.
  if (field <= 17) return {field + 4, 31};
  // Fields 18, 19 and 20 are on rows 3, 4 and 5.
  if (field <= 20) return {field - 15, 72};
  // As 21 is a multiple of 3, the three fields of a row share one quotient. Field 21 gives 7 + 3 =
  // row 10, column 67; field 32 gives 10 + 3 = row 13, column 77. From field 33 on, 7 is added to
  // skip the PERIODS heading: 11 + 7 = row 18.
  return {field / 3 + (field <= 32 ? 3 : 7), 67 + 5 * ((field - 21) % 3)};
}

// Fields up to 20 are shown singly; from 21 on, the whole row of three is printed again, whichever
// of its flags was asked for.
void show_flag(Session& s, MerchListing& m, int field) {
  const Cell cell = page_two_cell(field);
  if (field <= 20) {
    s.screen.show_at(cell.row, cell.col, pair::normal,
                     print_using(flag_display, {UsingValue::text(flag(m, field))}));
    return;
  }
  // Finds the first field of the row: for field 31, 10 / 3 is 3, so first is 30 and the row shows
  // 30, 31 and 32.
  const int first = 21 + 3 * ((field - 21) / 3);
  s.screen.show_at(cell.row, 67, pair::normal,
                   print_using(flag_group_display, {UsingValue::text(flag(m, first)),
                                                    UsingValue::text(flag(m, first + 1)),
                                                    UsingValue::text(flag(m, first + 2))}));
}

void show_total_column_width(Session& s, const MerchListing& m) {
  const int total = merch_total_column_width(m.options.print_field_flags);
  // A total equal to the limit still fits: without condensed print 74 keeps the message colour and
  // 75 gets the warning colour. The colour is only a hint; a print run is not refused for its
  // width.
  const int colours = total > merch_column_width_limit(m.options) ? pair::warning : pair::message;
  s.screen.show_at(21, 60, colours,
                   print_using(total_display, {UsingValue::single(static_cast<float>(total))}));
}

void draw_page_two(Session& s, MerchListing& m) {
  start_form_page(s, m.frame_drawn, form_title, page_two_keys(), form_help, " PAGE 2 OF 2 ");
  print_form_lines(
      s, {
             "                        LAST RECEIPT DATE............(12): ",
             "                                     LAST SALE DATE...............(12): ",
             "DESCRIPTION..............(22):       DAYS SINCE LAST SALE..........(7): ",
             "STOCKING INFORMATION.....(22):                                     STOCK LEVEL ",
             "UNIT OF MEASURE...........(6):                                    -------------",
             "TAX (YES OR NO)...........(9):                                     A    B    C",
             "COSTING METHOD............(9):                                    ---  ---  ---",
             "VENDOR ONE...............(22):       COST PER UNIT...........(9):",
             "VENDOR TWO...............(22):       QUANTITY ON HAND........(9):",
             "RETAIL PRICE..............(9):       TOTAL COST..............(9):",
             "SALE PRICE................(9):       PROFIT MARGIN...........(9):",
             "MINIMUM QUANTITY ON HAND.(10):                                       PERIODS   ",
             "MAXIMUM QUANTITY ON HAND.(10):                                    -------------",
             "PERCENT MEMBER DISCOUNT..(10):                                     A    B    C",
             "RE-ORDER QUANTITY........(10):                                    ---  ---  ---",
             "AVERAGE DELIVERY TIME....(10):       TOTAL UNITS SOLD........(7):",
             "COMMENTS ABOUT ITEM......(37):       TOTAL SALES DOLLARS....(10):",
             "QUANTITY ON ORDER........(10):       TOTAL COST OF GOODS S..(10):",
             "QUANTITY ON BACK ORDER...(10):         TOTAL COLUMN WIDTH =      ",
         });
  for (int field = 1; field <= 20; ++field) show_flag(s, m, field);
  // Steps by three because one show_flag call prints a full row; seven calls cover fields 21 to
  // 41.
  for (int field = 21; field <= merch_print_field_count; field += 3) show_flag(s, m, field);
  show_total_column_width(s, m);
}

FormPage page_two_form(MerchListing& m) {
  FormPage page;
  page.keys = page_two_keys();
  for (int field = 1; field <= merch_print_field_count; ++field) {
    const Cell cell = page_two_cell(field);
    FormField f = yes_no_field(cell.row, cell.col, &flag(m, field));
    // The field number is captured by value, since the loop variable has moved on by the time the
    // form calls this. The flag is stored before the total is shown, so the width on the screen
    // already counts the new answer.
    f.store = [&m, field](Session& s, const std::string& typed) {
      flag(m, field) = typed;
      show_total_column_width(s, m);
      return FormStore::next;
    };
    f.show = [&m, field](Session& s) { show_flag(s, m, field); };
    page.fields.push_back(std::move(f));
  }
  page.redraw = [&m](Session& s) {
    m.frame_drawn = false;
    draw_page_two(s, m);
  };
  return page;
}

// ---------------------------------------------------------------------------
// Save and print

// Esc with at least one column chosen: the stored value of the field shown
// again, then the print run; afterwards (printed, or abandoned by a
// restart) page 1 with a full draw.
FormPlace save_and_print(Session& s, MerchListing& m, const FormPage& page, std::size_t field) {
  ProgramStep step(s, merlist_place::save_and_print);
  page.show_value(s, field);
  // The print run uses the screen itself, so the form has to be drawn in full when page 1 comes
  // back.
  m.frame_drawn = false;
  merch_print_run(s, m.options, m.totals, m.merch);
  return FormPlace::page_one;
}

FormPlace option_page_one(Session& s, MerchListing& m) {
  ProgramStep step(s, merlist_place::option_form);
  const FormPage page = page_one_form(m);
  draw_page_one(s, m, page);
  const FormExit exit = run_form(s, page);
  switch (exit.ending) {
    case FormEnding::save_and_print:
      // Without a column to print, page 2 is where to choose one.
      if (!any_print_field(m)) return FormPlace::page_two;
      return save_and_print(s, m, page, exit.field);
    case FormEnding::leave:
      // Never returns, so control cannot run on into the default case. There, every other ending,
      // such as a page key, turns to page 2.
      merlist::leave_to_reports_menu(s);
    default:
      return FormPlace::page_two;
  }
}

FormPlace option_page_two(Session& s, MerchListing& m) {
  ProgramStep step(s, merlist_place::option_form);
  const FormPage page = page_two_form(m);
  draw_page_two(s, m);
  const FormExit exit = run_form(s, page);
  switch (exit.ending) {
    case FormEnding::save_and_print:
      // Here the user is already on the page where columns are chosen, so a warning is given in
      // place of the page change that page 1 makes. The page is then drawn in full, with its flags
      // unchanged.
      if (!any_print_field(m)) {
        no_print_fields_warning(s);
        m.frame_drawn = false;
        return FormPlace::page_two;
      }
      return save_and_print(s, m, page, exit.field);
    case FormEnding::leave:
      merlist::leave_to_reports_menu(s);
    default:
      return FormPlace::page_one;
  }
}

}  // namespace

// Looks at the option at each call, so a change of condensed print on page 1 takes effect when
// page 2 next shows its total. Anything but "Y" gives the narrow limit.
int merch_column_width_limit(const MerchListOptions& options) {
  return options.option(merch_option::condensed) == "Y" ? 126 : 74;
}

// The steps build on each other: the count needs both files open, and the default options need the
// count. Each open has its own ProgramStep in its own block, so a failure there belongs to place
// 110 or 120.
void merch_options_start(Session& session, MerchListing& listing) {
  {
    ProgramStep step(session, merlist_place::keys_file);
    listing.keys.open(session.state.data_path, session.state.network_mode(),
                      session.current_file_name);
  }
  {
    ProgramStep step(session, merlist_place::merchandise_file);
    listing.merch.open_merchandise_file(session.state, session.current_file_name);
    listing.merchandise_count =
        read_merchandise_count(listing.keys, listing.merch.file().record_count());
  }
  // Replaces whatever the user had entered, which is why a restart after a completed start must
  // not come through here again.
  listing.options = default_merch_list_options(listing.merchandise_count);
  listing.totals.clear();
  listing.frame_drawn = false;
  // Set last, so that if an open or the count throws, the next merch_list_restart does the whole
  // start again.
  listing.started = true;
}

void merch_list_restart(Session& session, MerchListing& listing) {
  if (!listing.started) merch_options_start(session, listing);
  listing.frame_drawn = false;
  // A restart begins at page 1 even if it was page 2 that was interrupted; from then on, each
  // page's return value picks the next one.
  FormPlace place = FormPlace::page_one;
  for (;;) {
    place = place == FormPlace::page_one ? option_page_one(session, listing)
                                         : option_page_two(session, listing);
  }
}

namespace merlist {

void leave_to_reports_menu(Session& session) {
  session.screen_title = "PROCEEDING TO REPORTS MENU";
  session.title_style = leaving_title_style;
  draw_screen_frame(session);
  disk_warning(session);
  // Puts the banner on the screen now, as the throw below ends this program's part and no later
  // form step would do it.
  session.keyboard.present_if_changed();
  // The value with which the menu program comes back to its reports menu.
  session.state.option_texts[option_entry::returned_from] = "MOVLIST";
  throw StartProgram{session.state.program_path + "MENU.EXE"};
}

}  // namespace merlist

}  // namespace qvm
