#include "movlist/titles_listing.h"

#include <string>

#include "common/basic_text.h"
#include "common/dos_function.h"
#include "common/error_screen.h"
#include "common/field_editor.h"
#include "common/keys_file.h"
#include "common/record_file.h"
#include "common/print_using.h"
#include "common/printing.h"
#include "common/screen.h"
#include "common/session.h"
#include "common/shared_state.h"
#include "movlist/movie_form.h"

namespace qvm {

namespace {

// Failing places of the titles' listing (see common/error_screen.h).
namespace titles_place {
constexpr int start = 510;
constexpr int option_form = 520;
constexpr int print_run = 530;
constexpr int removal = 540;
}  // namespace titles_place

const UsingTemplate& line_template() {
  static const UsingTemplate t = UsingTemplate::parse(
      "#####  \\                              \\  \\        \\  ######");
  return t;
}

const UsingTemplate& copy_template() {
  static const UsingTemplate t = UsingTemplate::parse("  ######");
  return t;
}

// The removal of title `n`, whose listing line has just been printed from
// `listed`. The line goes to the sink first; the record is read again and
// rewritten only when it is still the one listed, so that a copy another
// station gave the title in the meantime is not lost.
void remove_title(Session& session, PrinterPort& printer, MovieFiles& files, long n,
                  const TitleRecord& listed) {
  printer.deliver();
  ProgramStep step(session, titles_place::removal);
  if (files.read_title_record(n).bytes != listed.bytes) return;
  files.write_title_record(n, TitleRecord::removed());
}

class TitlesPrintRun {
 public:
  TitlesPrintRun(Session& session, PrinterPort& printer, const TitlesListing& listing,
                 MovieFiles& files)
      : session_(session), printer_(printer), listing_(listing), files_(files) {}

  void run() {
    check_printer_screen(session_, printer_, titles_report_name);
    printer_.set_width(titles_line_width);
    const PrinterCodes& codes = session_.state.printer_codes;
    printer_.print(codes.printer_reset);
    printer_.print_line(codes.condensed_on);

    page_number_ = 1;
    page_heading();

    const auto first = whole_number(text_value(listing_.titles_options[1]));
    const auto last = whole_number(text_value(listing_.titles_options[2]));
    const bool only_without_copies = listing_.titles_options[3] == "Y";
    const bool remove = listing_.titles_options[4] == "Y";
    for (long n = first; n <= last; ++n) {
      poll_print_keys(session_, printer_);
      const TitleRecord title = files_.read_title_record(n);
      if (!titles_line_wanted(title, only_without_copies)) continue;
      printer_.print_line(titles_listing_line(n, title));
      ++line_counter_;
      // The removal follows the delivered line at once, before a page
      // break, so that every line delivered has its removal made.
      if (remove && title.copy_count() == 0) remove_title(session_, printer_, files_, n, title);
      if (line_counter_ >= titles_page_limit) {
        closing_lines("Continued on next page...");
        ++page_number_;
        page_heading();
      }
    }
    closing_lines("End of Report.");
    printer_.end_job();
  }

 private:
  void page_heading() {
    ReportPage page;
    page.report_name = std::string(titles_report_name);
    page.title = std::string(titles_report_name);
    page.page_number = page_number_;
    page.wide = true;
    print_page_header(session_, printer_, page);
    printer_.end_line();
    for (std::string_view line : titles_column_headings) printer_.print_line(line);
    line_counter_ = titles_first_line;
  }

  void closing_lines(std::string_view text) {
    printer_.end_line();
    printer_.print_line(std::string(titles_rule_width, '='));
    printer_.end_line();
    printer_.print_line(text);
    printer_.form_feed();
  }

  Session& session_;
  PrinterPort& printer_;
  const TitlesListing& listing_;
  MovieFiles& files_;
  int page_number_ = 1;
  int line_counter_ = titles_first_line;
};

// ---------------------------------------------------------------------------
// The form

// The actions the form gives its keys. F2 must be 1, the action the editor
// takes as Enter; 3 is where Esc on the DOS-function screen leads.
namespace titles_action {
constexpr int next_field = 1;      // F2
constexpr int previous_field = 2;  // F1
constexpr int back_to_form = 3;    // Esc on the DOS-function screen
constexpr int leave = 12;          // F10
constexpr int escape = 13;         // Esc: save and print
}  // namespace titles_action

constexpr std::string_view form_title = "PRINT TITLES LISTINGS ROUTINE";
constexpr std::string_view form_help = "[Esc] = SAVE & PRINT";
constexpr int form_title_style = 2;
constexpr int value_col = 43;

const std::string number_display_template = " #####";
const std::string flag_display_template = " ! ";

// The removal notice, rows 9 to 13, column 1.
constexpr int notice_row = 9;
constexpr std::string_view notice_rule = "- - - - - - - - - -        - - - - - - - - - -";
constexpr std::string_view notice_word = "NOTICE ";
constexpr int notice_word_col = 21;
constexpr std::array<std::string_view, 4> notice_lines{
    "Any titles that do not have at least one movie",
    "assigned to them will be removed from your file.",
    "Also, you will need to re-index your titles'",
    "file after you perform this routine.",
};
constexpr std::size_t notice_blank_width = 49;

std::string title_count_text(const TitlesListing& t) {
  return number_text(static_cast<float>(t.title_count));
}

void print_in(Session& s, int row, int col, int colour_pair, std::string_view text) {
  s.screen.locate(row, col);
  s.screen.color_pair(colour_pair);
  s.screen.print(text);
}

// Written straight into video memory, in the attribute bytes of pairs 9
// and 5.
void show_removal_notice(Session& s, bool shown) {
  VideoMemory& video = s.screen.video();
  const int box = s.screen.colors().attribute(pair::box);
  if (!shown) {
    const std::string blanks(notice_blank_width, ' ');
    for (int row = notice_row; row < notice_row + 5; ++row) print_at(video, 0, blanks, row, 1, box);
    return;
  }
  print_at(video, 0, notice_rule, notice_row, 1, box);
  print_at(video, 0, notice_word, notice_row, notice_word_col,
           s.screen.colors().attribute(pair::warning));
  for (std::size_t k = 0; k < notice_lines.size(); ++k) {
    print_at(video, 0, notice_lines[k], notice_row + 1 + static_cast<int>(k), 1, box);
  }
}

// Option `n` in its display form at column 43 of row 2 + n; option 4 with
// the removal notice after it.
void show_titles_option(Session& s, const TitlesListing& t, int n) {
  const std::string& value = t.titles_options[static_cast<std::size_t>(n)];
  const std::string shown =
      n <= 2 ? print_using(number_display_template,
                           {UsingValue::single(static_cast<float>(text_value(value)))})
             : print_using(flag_display_template, {UsingValue::text(value)});
  print_in(s, 2 + n, value_col, pair::normal, shown);
  if (n == 4) show_removal_notice(s, value == "Y");
}

void draw_titles_form(Session& s, const TitlesListing& t) {
  s.screen_title = std::string(form_title);
  s.title_style = form_title_style;
  draw_screen_frame(s);
  s.state.fkey_labels[1] = "CURSOR\x18";
  s.state.fkey_labels[2] = "CURSOR\x19";
  s.state.fkey_labels[10] = " ABORT ";
  s.state.fkey_actions[1] = titles_action::previous_field;
  s.state.fkey_actions[2] = titles_action::next_field;
  s.state.fkey_actions[10] = titles_action::leave;
  show_key_help(s, form_help);

  const std::string count = title_count_text(t);
  const std::string pad(count.size() < 5 ? 5 - count.size() : 0, ' ');
  const std::string labels[] = {
      pad + "          START AT TITLE NUMBER (1-" + count + "): ",
      pad + "            END AT TITLE NUMBER (1-" + count + "): ",
      "    PRINT ONLY TITLES WITH 0 MOVIES (Y/N):  ",
      "    REMOVE ANY TITLES WITH 0 MOVIES (Y/N):  ",
  };
  s.screen.color_pair(pair::message);
  s.screen.locate(3, 1);
  for (const std::string& label : labels) {
    s.screen.print(label);
    s.screen.new_line();
  }
  for (int n = 1; n <= titles_option_count; ++n) show_titles_option(s, t, n);
}

FieldParams titles_field(const TitlesListing& t, int n) {
  FieldParams field;
  field.row = 2 + n;
  field.col = value_col;
  field.escape_action = titles_action::escape;
  field.initial = t.titles_options[static_cast<std::size_t>(n)];
  if (n <= 2) {
    field.field_type = field_kind::whole_number;
    field.length = static_cast<int>(title_count_text(t).size());
    field.min = 1;
    field.max = t.title_count;
  } else {
    field.field_type = field_kind::yes_no;
  }
  return field;
}

// When the editor shows a number field, six blanks follow its display text
// (the cursor block and the field), so that no digit of the value's display
// form is left beside it.
void blank_after_field(Session& s, const FieldParams& field) {
  print_in(s, field.row, field.col + 1 + field.length, pair::normal, std::string(6, ' '));
}

void print_titles(Session& s, TitlesListing& t, MovieFiles& files) {
  PrinterPort printer(s);
  titles_print_run(s, printer, t, files);
}

}  // namespace

std::array<std::string, titles_option_count + 1> default_titles_options(double title_count) {
  return {"", "1", number_text(static_cast<float>(title_count)), "Y", "N"};
}

std::string titles_listing_line(long n, const TitleRecord& title) {
  std::string line;
  line_template().write(line, {UsingValue::single(static_cast<float>(n)),
                               UsingValue::text(title.movie_title()),
                               UsingValue::text(title.date_added()),
                               UsingValue::single(static_cast<float>(title.copy_count()))});
  const auto copies = static_cast<long>(title.copy_count());
  for (int j = 1; j <= copies && j <= copy_slot_count; ++j) {
    const auto movie_number =
        static_cast<float>(text_value(title.copy_slot(j))) + static_cast<float>(movie_number_base);
    copy_template().write(line, {UsingValue::single(movie_number)});
  }
  return line;
}

bool titles_line_wanted(const TitleRecord& title, bool only_without_copies) {
  if (title.is_deleted()) return false;
  return !only_without_copies || title.copy_count() == 0;
}

void titles_print_run(Session& session, PrinterPort& printer, const TitlesListing& listing,
                      MovieFiles& files) {
  ProgramStep step(session, titles_place::print_run);
  TitlesPrintRun run(session, printer, listing, files);
  try {
    run.run();
  } catch (...) {
    // A run left before its end is an interrupted job: nothing of it passes
    // for a whole report (see PrinterPort::discard_job).
    printer.discard_job();
    throw;
  }
}

void titles_option_form(Session& session, TitlesListing& listing, MovieFiles& files) {
  ProgramStep step(session, titles_place::option_form);
  draw_titles_form(session, listing);
  int n = 1;
  for (;;) {
    const FieldParams field = titles_field(listing, n);
    if (n <= 2) blank_after_field(session, field);
    const EditResult result = edit_field(session, field);
    switch (result.kind) {
      case EditResult::Kind::accepted:
        if (!result.field_value.empty())
          listing.titles_options[static_cast<std::size_t>(n)] = result.field_value;
        show_titles_option(session, listing, n);
        n = n % titles_option_count + 1;
        break;
      case EditResult::Kind::escape:
        show_titles_option(session, listing, n);
        print_titles(session, listing, files);
        draw_titles_form(session, listing);
        n = 1;
        break;
      case EditResult::Kind::function_key:
        if (result.action == titles_action::leave) leave_to_reports_menu(session);
        if (result.action == titles_action::previous_field) {
          show_titles_option(session, listing, n);
          n = n == 1 ? titles_option_count : n - 1;
        } else {
          // A key the menu program left active: this form has no place for it.
          beep(session);
        }
        break;
      case EditResult::Kind::dos_function:
        if (perform_dos_function(session) == titles_action::back_to_form) {
          draw_titles_form(session, listing);
          n = 1;
        }
        break;
    }
  }
}

void titles_list_start(Session& session, TitlesListing& listing, MovieFiles& files,
                       const KeysFile& keys) {
  {
    ProgramStep step(session, titles_place::start);
    files.open_title_file(session.state, session.current_file_name);
    listing.title_count =
        static_cast<double>(keys.count_within(keys_record::titles, files.title_file().record_count()));
  }
  listing.titles_options = default_titles_options(listing.title_count);
  listing.started = true;
  titles_option_form(session, listing, files);
}

void titles_listing_screen(Session& session, TitlesListing& listing, MovieFiles& files,
                           const KeysFile& keys) {
  if (!listing.started) titles_list_start(session, listing, files, keys);
  if (!files.title_file().is_open()) {
    ProgramStep step(session, titles_place::start);
    files.open_title_file(session.state, session.current_file_name);
  }
  titles_option_form(session, listing, files);
}

}  // namespace qvm
