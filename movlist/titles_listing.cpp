#include "movlist/titles_listing.h"

#include <signal.h>

#include <optional>
#include <string>

#include "common/files/keys_file.h"
#include "common/files/record_file.h"
#include "common/forms/dos_function.h"
#include "common/forms/field_editor.h"
#include "common/forms/form.h"
#include "common/printing/printing.h"
#include "common/printing/report_pager.h"
#include "common/runtime/error_screen.h"
#include "common/screen/screen.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/print_using.h"
#include "movlist/movie_form.h"
#include "movlist/title_removal_log.h"

namespace qvm {

namespace {

// Failing places of the titles' listing (see common/runtime/error_screen.h).
namespace titles_place {
constexpr int start = 510;
constexpr int option_form = 520;
constexpr int print_run = 530;
constexpr int removal = 540;
}  // namespace titles_place

// Titles read at a time outside network mode: 64 KiB of TITLES.FIL.
constexpr long title_read_ahead = 65536 / title_record_length;

const UsingTemplate& copy_template() {
  static const UsingTemplate t = UsingTemplate::parse("  ######");
  return t;
}

// The interrupting signals wait while a removal is recorded and made, so
// that a signal never leaves a title in the removal log that is still in
// TITLES.FIL.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// The lasting record of a removal: the title's listing line appended to
// the removal log and flushed to disk, just before the title's record is
// rewritten.
void record_title_removal(Session& session, TitleRemovalLog& log, std::string_view line) {
  log.append(session.today_text, line);
}

// A removal the last run of this station recorded but did not make (it was
// killed between the two): made now, when the title is still the one the
// log lists, without a copy.
void complete_recorded_removal(MovieFiles& files, const TitleRemovalLog& log, long title_count) {
  const std::optional<std::string> line = log.last_line_of_this_station();
  if (!line || line->size() < 5) return;
  const long n = whole_number(text_value(line->substr(0, 5)));
  if (n < 1 || n > title_count) return;
  const TitleRecord title = files.read_title_record(n);
  if (title.is_deleted() || title.copy_count() != 0 || titles_listing_line(n, title) != *line) {
    return;
  }
  const SignalsHeld held;
  files.write_title_record(n, TitleRecord::removed());
}

// The removal of title `n`, whose listing line `line` has just been printed
// from `listed`. The line goes to the sink first (the job is kept from then
// on, whichever way it ends) and to the removal log; the record is read
// again and rewritten only when it is still the one listed, so that a copy
// another station gave the title in the meantime is not lost.
void remove_title(Session& session, PrinterPort& printer, MovieFiles& files, TitleRemovalLog& log,
                  long n, const TitleRecord& listed, std::string_view line) {
  printer.deliver("removed titles are listed in " + log.path());
  ProgramStep step(session, titles_place::removal);
  if (files.read_title_record(n).bytes != listed.bytes) return;
  const SignalsHeld held;
  record_title_removal(session, log, line);
  files.write_title_record(n, TitleRecord::removed());
}

// The print run: the page table of the titles' listing on the report pager
// (42 lines a page after the heading and the column block, closing lines
// that start with an empty line).
class TitlesPrintRun {
 public:
  TitlesPrintRun(Session& session, PrinterPort& printer, const TitlesListing& listing,
                 MovieFiles& files, TitleRemovalLog& log)
      : session_(session),
        printer_(printer),
        listing_(listing),
        files_(files),
        log_(log),
        pager_(session, printer, titles_page(), titles_layout()) {
    pager_.column_headings = [](ReportPager& pager) {
      pager.print_line("");
      for (std::string_view line : titles_column_headings) pager.print_line(line);
    };
  }

  void run() {
    check_printer_screen(session_, printer_, titles_report_name);
    DataFile* const data = open_titles_data_file(printer_);
    printer_.set_width(titles_line_width);
    // Always condensed; no lines-per-inch or special-print code.
    print_printer_setup(printer_, session_.state.printer_codes, {.condensed = true});
    pager_.page_check();

    const TitlesChoices choices = titles_choices(listing_);
    const bool remove = choices.remove_without_copies;
    if (remove) {
      ProgramStep step(session_, titles_place::removal);
      complete_recorded_removal(files_, log_, whole_number(listing_.title_count));
    }
    // A removal reads its record again before it rewrites it, so a title
    // read ahead is never what decides a removal on its own.
    RecordReadAhead titles(files_.title_file(), session_.state.network_mode(), title_read_ahead);
    TitleRecord title;
    LineBuffer line;
    for (long n = choices.first_title; n <= choices.last_title; ++n) {
      poll_print_keys(session_, printer_);
      titles.read(n, title.bytes);
      if (!titles_line_wanted(title, choices.only_without_copies)) continue;
      line.clear();
      write_titles_listing_line(line, n, title);
      pager_.print_line(line.view());
      pager_.count_line();
      // The removal follows the delivered line at once, before a page
      // break, so that every line delivered has its removal made.
      const bool removed = remove && title.copy_count() == 0;
      if (data != nullptr) add_titles_data_row(*data, n, title, removed);
      if (removed) remove_title(session_, printer_, files_, log_, n, title, line.view());
      pager_.page_check();
    }
    pager_.print_closing("End of Report.");
    printer_.form_feed();
    printer_.end_job();
  }

 private:
  static ReportPage titles_page() {
    ReportPage page;
    page.report_name = std::string(titles_report_name);
    page.title = std::string(titles_report_name);
    page.wide = true;
    return page;
  }
  static PagerLayout titles_layout() {
    PagerLayout layout;
    layout.page_limit = titles_page_limit;
    layout.first_line = titles_first_line;
    layout.wide = true;
    layout.blank_before_rule = true;
    return layout;
  }

  Session& session_;
  PrinterPort& printer_;
  const TitlesListing& listing_;
  MovieFiles& files_;
  TitleRemovalLog& log_;
  ReportPager pager_;
};

// ---------------------------------------------------------------------------
// The form

// The actions the form gives its keys. F2 must be 1, the action the editor
// takes as Enter.
namespace titles_action {
constexpr int next_field = 1;      // F2
constexpr int previous_field = 2;  // F1
constexpr int leave = 12;          // F10
}  // namespace titles_action

constexpr std::string_view form_title = "PRINT TITLES LISTINGS ROUTINE";
constexpr std::string_view form_help = "[Esc] = SAVE & PRINT";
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

FormKeys titles_form_keys() {
  FormKeys keys;
  keys.set(1, cursor_up_label, titles_action::previous_field, FormEnding::previous)
      .set(2, cursor_down_label, titles_action::next_field, FormEnding::next)
      .set(10, abort_label, titles_action::leave, FormEnding::leave);
  return keys;
}

// The form's page: fields 1 and 2 whole numbers of the length of
// title_count's digits from 1 to title_count (Enter on nothing refused, as
// the editor does; a typed number below 1 refused too), 3 and 4 yes/no
// fields, all at column 43 of rows 3 to 6. Option 4 is shown with the
// removal notice after it.
FormPage titles_form_page(TitlesListing& t) {
  FormPage page;
  page.keys = titles_form_keys();
  const int length = static_cast<int>(title_count_text(t).size());
  int row = 3;
  for (TitlesOption option : {TitlesOption::start_title, TitlesOption::end_title}) {
    FormField field = number_field(row++, value_col, length, 1, t.title_count, &t.option(option),
                                   number_display_template);
    field.minimum = MinimumCheck::editor;
    // Title 0 does not exist: a typed 0 (or a minus) is refused like an
    // empty field, rather than ending the print run on the error screen.
    field.store = [&t, option](Session& s, const std::string& typed) {
      if (text_value(typed) < 1) {
        if (const std::optional<Key> key = range_warning(s, RangeWarning::too_small)) {
          s.keyboard.unread(*key);
        }
        return FormStore::again;
      }
      t.option(option) = typed;
      return FormStore::next;
    };
    page.fields.push_back(std::move(field));
  }
  page.fields.push_back(yes_no_field(5, value_col, &t.option(TitlesOption::only_without_copies),
                                     flag_display_template));
  FormField remove = yes_no_field(6, value_col, &t.option(TitlesOption::remove_without_copies),
                                  flag_display_template);
  remove.show = [&t](Session& s) {
    s.screen.show_at(
        6, value_col, pair::normal,
        print_using(flag_display_template,
                    {UsingValue::text(t.option(TitlesOption::remove_without_copies))}));
    show_removal_notice(s, t.option(TitlesOption::remove_without_copies) == "Y");
  };
  page.fields.push_back(std::move(remove));
  // When the editor shows a number field, six blanks follow its display
  // text (the cursor block and the field), so that no digit of the value's
  // display form is left beside it.
  page.enter_field = [length](Session& s, std::size_t index, bool) {
    if (index <= 1) {
      s.screen.show_at(3 + static_cast<int>(index), value_col + 1 + length, pair::normal,
                       std::string(6, ' '));
    }
    return true;
  };
  return page;
}

void draw_titles_form(Session& s, const TitlesListing& t, const FormPage& page) {
  draw_form_banner(s, form_title, page.keys, form_help);
  const std::string count = title_count_text(t);
  const std::string pad(count.size() < 5 ? 5 - count.size() : 0, ' ');
  s.screen.locate(3, 1);
  s.screen.color_pair(pair::message);
  print_form_lines(s, {
                          pad + "          START AT TITLE NUMBER (1-" + count + "): ",
                          pad + "            END AT TITLE NUMBER (1-" + count + "): ",
                          "    PRINT ONLY TITLES WITH 0 MOVIES (Y/N):  ",
                          "    REMOVE ANY TITLES WITH 0 MOVIES (Y/N):  ",
                      });
  show_form_values(s, page);
}

void print_titles(Session& s, TitlesListing& t, MovieFiles& files) {
  PrinterPort printer(s);
  titles_print_run(s, printer, t, files);
}

}  // namespace

std::array<std::string, titles_option_count + 1> default_titles_options(double title_count) {
  return {"", "1", number_text(static_cast<float>(title_count)), "Y", "N"};
}

// The listing line of title `n` into `line`: the line template's four
// fields and a copy template per copy, each field written on its own. A copy
// slot of plain digits is read as the data files' numbers are; any other
// text goes through the general reading and the single-precision template.
void write_titles_listing_line(LineBuffer& line, long n, const TitleRecord& title) {
  static const UsingField number_column("#####");
  static const UsingField title_column("  \\                              \\");
  static const UsingField date_column("  \\        \\");
  static const UsingField count_column("  ######");
  static const UsingField& copy_column = count_column;
  number_column.write_number(line, static_cast<double>(static_cast<float>(n)));
  title_column.write_text(line, title.movie_title());
  date_column.write_text(line, title.date_added());
  const double count = title.copy_count();
  count_column.write_number(line, static_cast<double>(static_cast<float>(count)));
  const auto copies = static_cast<long>(count);
  std::string general;
  for (int j = 1; j <= copies && j <= copy_slot_count; ++j) {
    const std::string_view slot = title.copy_slot(j);
    std::uint64_t digits = 0;
    int decimals = 0;
    if (plain_field_number(slot, digits, decimals) && decimals == 0) {
      // A whole number of at most five digits and the base: exact in single
      // precision, so the value prints the same through either template.
      copy_column.write_number(line, static_cast<double>(digits + movie_number_base));
      continue;
    }
    const auto movie_number =
        static_cast<float>(text_value(slot)) + static_cast<float>(movie_number_base);
    general.clear();
    copy_template().write(general, {UsingValue::single(movie_number)});
    line.append(general);
  }
}

DataFile* open_titles_data_file(PrinterPort& printer) {
  DataFile* data = printer.open_data_file(".csv");
  if (data == nullptr) return nullptr;
  data->header({"title_number", "title", "date_added", "copies", "copy_1", "copy_2", "copy_3",
                "copy_4", "copy_5", "copy_6", "copy_7", "copy_8", "copy_9", "removed"});
  return data;
}

void add_titles_data_row(DataFile& data, long n, const TitleRecord& title, bool removed) {
  data.number(static_cast<double>(n)).text(title.movie_title());
  const std::string added = data_date(title.date_added());
  if (added.empty()) {
    data.text(title.date_added());
  } else {
    data.value(added);
  }
  const double count = title.copy_count();
  data.number(count);
  for (int j = 1; j <= copy_slot_count; ++j) {
    if (j > count) {
      data.value("");
      continue;
    }
    // The movie number the line prints: whole slot digits exactly, any
    // other text in single precision.
    const std::string_view slot = title.copy_slot(j);
    std::uint64_t digits = 0;
    int decimals = 0;
    if (plain_field_number(slot, digits, decimals) && decimals == 0) {
      data.number(static_cast<double>(digits + movie_number_base));
    } else {
      data.number(static_cast<float>(text_value(slot)) + static_cast<float>(movie_number_base));
    }
  }
  data.value(removed ? "Y" : "N").end_row();
}

std::string titles_listing_line(long n, const TitleRecord& title) {
  LineBuffer line;
  write_titles_listing_line(line, n, title);
  return std::string(line.view());
}

TitlesChoices titles_choices(const TitlesListing& listing) {
  TitlesChoices choices;
  choices.first_title = whole_number(text_value(listing.option(TitlesOption::start_title)));
  choices.last_title = whole_number(text_value(listing.option(TitlesOption::end_title)));
  choices.only_without_copies = listing.option(TitlesOption::only_without_copies) == "Y";
  choices.remove_without_copies = listing.option(TitlesOption::remove_without_copies) == "Y";
  return choices;
}

bool titles_line_wanted(const TitleRecord& title, bool only_without_copies) {
  if (title.is_deleted()) return false;
  return !only_without_copies || title.copy_count() == 0;
}

void titles_print_run(Session& session, PrinterPort& printer, const TitlesListing& listing,
                      MovieFiles& files) {
  ProgramStep step(session, titles_place::print_run);
  TitleRemovalLog log(session.state.data_path + std::string(title_removal_log_name),
                      station_name());
  TitlesPrintRun run(session, printer, listing, files, log);
  try {
    run.run();
  } catch (BasicError& error) {
    // A failed run keeps a job that holds lines of removed titles, as
    // incomplete; the error says where it and the removal log are.
    printer.discard_job();
    if (printer.kept_incomplete()) {
      error.add_note("incomplete report kept: " + printer.last_destination());
    }
    if (log.written()) error.add_note("removed titles are listed in " + log.path());
    throw;
  } catch (...) {
    // Any other way out ends the job as interrupted too.
    printer.discard_job();
    throw;
  }
}

void titles_option_form(Session& session, TitlesListing& listing, MovieFiles& files) {
  ProgramStep step(session, titles_place::option_form);
  FormPage page = titles_form_page(listing);
  page.redraw = [&](Session& s) { draw_titles_form(s, listing, page); };
  for (;;) {
    draw_titles_form(session, listing, page);
    const FormExit exit = run_form(session, page);
    if (exit.ending == FormEnding::leave) leave_to_reports_menu(session);
    if (exit.ending == FormEnding::save_and_print) {
      page.show_value(session, exit.field);
      print_titles(session, listing, files);
    }
  }
}

void titles_list_start(Session& session, TitlesListing& listing, MovieFiles& files,
                       const KeysFile& keys) {
  {
    ProgramStep step(session, titles_place::start);
    files.open_title_file(session.state, session.current_file_name);
    listing.title_count = static_cast<double>(
        keys.count_within(keys_record::titles, files.title_file().record_count()));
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
