#include "movlist/movie_report.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/files/seq_file.h"
#include "common/printing/printing.h"
#include "common/printing/report_pager.h"
#include "common/screen/keyboard_codes.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "movlist/movie_files.h"
#include "movlist/movie_record_window.h"
#include "movlist/movie_selection.h"
#include "movlist/selected_copies.h"

namespace qvm {

namespace {

constexpr std::string_view listing_report_name = "Movie Listing";
constexpr std::string_view listing_title = "MOVIE LISTING";
constexpr std::string_view summary_title = "MOVIE LISTING - TOTALS SUMMARY";

// The pages of the listing: "Movie Listing" on the check-printer screen,
// the listing's title, nine lines counted for the heading and the column
// headings.
ReportPage listing_page() {
  ReportPage page;
  page.report_name = std::string(listing_report_name);
  page.title = std::string(listing_title);
  return page;
}

PagerLayout pager_layout(const MoviePageLayout& layout) {
  PagerLayout pager;
  pager.page_limit = layout.page_limit;
  pager.headings = layout.headings;
  pager.wide = layout.wide;
  pager.first_line = 9;
  return pager;
}

// The totals summary lines that carry a figure.
struct SummaryTemplates {
  UsingTemplate rents[3] = {UsingTemplate::parse("PERIOD A:###,###,###"),
                            UsingTemplate::parse("PERIOD B:###,###,###"),
                            UsingTemplate::parse("PERIOD C:###,###,###")};
  UsingTemplate dollars[3] = {UsingTemplate::parse("PERIOD A:$$#,###,###.##"),
                              UsingTemplate::parse("PERIOD B:$$#,###,###.##"),
                              UsingTemplate::parse("PERIOD C:$$#,###,###.##")};
  UsingTemplate retail =
      UsingTemplate::parse("TOTAL RETAIL PRICE OF MOVIES PRINTED:$$##,###,###.##");
  UsingTemplate sale = UsingTemplate::parse("  TOTAL SALE PRICE OF MOVIES PRINTED:$$##,###,###.##");
  UsingTemplate cost = UsingTemplate::parse("        TOTAL COST OF MOVIES PRINTED:$$##,###,###.##");
  UsingTemplate count = UsingTemplate::parse("      TOTAL NUMBER OF MOVIES PRINTED: ###,###,###");
};

// Blanks between two cells of a row or two copies of a heading line: the
// pitch less the first one's length; none when it is already as long as the
// pitch or longer.
void append_filled(std::string& out, int pitch, std::size_t used) {
  if (used >= static_cast<std::size_t>(pitch)) return;
  out.append(static_cast<std::size_t>(pitch) - used, ' ');
}

// The numeric value of a record's field.
template <typename Record>
double field_value(const Record& record, const FieldSpec& field) {
  return numeric_field_value(record.field(field));
}

// Entries of SORT.HLD the print run takes at a time: a window whose movie
// records are read ahead when it reads MOVIES.FIL, and a block when the
// selection pass kept what the print needs.
constexpr long read_ahead_window_entries = 65'536;
// How many entries ahead the print run asks for the kept values of a copy,
// and how many ahead it takes them (and asks for the copy's title), in a
// ring of entries.
constexpr std::size_t values_prefetch_distance = 16;
constexpr std::size_t fill_ahead_distance = 8;
constexpr std::size_t fill_ring_size = 16;
static_assert(fill_ahead_distance < fill_ring_size);
constexpr long print_block_entries = 4096;

// The entries of the print run, in a ring.
using EntryRing = std::array<ListingEntry, fill_ring_size>;

// With the kept values the entries a few turns ahead are filled before their
// turn, so that their titles can be asked for before their lines are made.
// The entries themselves stay in the print loop's ring: nothing this holds
// is handed to another function, so the loop need not read it back from
// memory after every call it makes.
class FillAhead {
 public:
  // True when entry k was filled ahead of its turn.
  bool filled(long k) const { return filled_for_[place(k)] == k; }

  // On the turn of entry k (at `slot` of the window of `record_numbers`):
  // asks for the kept values of the copy values_prefetch_distance entries
  // on, and fills the entry fill_ahead_distance on in `ring`, asking for its
  // title.
  void fill(const SelectedCopyValues& values, const TitleReader& titles,
            const std::vector<long>& record_numbers, std::size_t slot, long k, EntryRing& ring) {
    if (slot + values_prefetch_distance < record_numbers.size()) {
      values.prefetch(record_numbers[slot + values_prefetch_distance]);
    }
    if (slot + fill_ahead_distance < record_numbers.size()) {
      const long ahead = k + static_cast<long>(fill_ahead_distance);
      const std::size_t at = place(ahead);
      ListingEntry& later = ring[at];
      filled_for_[at] = 0;
      if (values.fill(record_numbers[slot + fill_ahead_distance], later)) {
        filled_for_[at] = ahead;
        // The copies of a title mostly follow one another: its title is
        // asked for once.
        const long title_ahead = whole_number(later.movie_number(movie_field::title_number));
        if (title_ahead != title_asked_for_) titles.prefetch(title_ahead);
        title_asked_for_ = title_ahead;
      }
    }
  }

  static std::size_t place(long k) { return static_cast<std::size_t>(k) % fill_ring_size; }

 private:
  std::array<long, fill_ring_size> filled_for_{};  // the entry each holds, 0 for none
  long title_asked_for_ = 0;                       // the title last asked for ahead
};

class MovieListingRun {
 public:
  MovieListingRun(Session& session, PrinterPort& printer, const MovieListOptions& options,
                  const MovieListChoices& choices, MovieListTotals& totals, MovieFiles& files,
                  const SelectedCopyValues* values)
      : session_(session),
        printer_(printer),
        options_(options),
        choices_(choices),
        totals_(totals),
        files_(files),
        layout_(movie_page_layout(choices)),
        main_sort_(choices.main_sort),
        sub_sort_(choices.sub_sort),
        values_(values),
        needs_(values != nullptr ? values->needs() : movie_field_needs(options, choices)),
        pager_(session, printer, listing_page(), pager_layout(layout_)) {
    templates_.reserve(movie_print_field_count + 1);
    for (int field = 0; field <= movie_print_field_count; ++field) {
      templates_.emplace_back(movie_column_template(field, options.title_width));
    }
    // The columns in print order: item number, title, then 3 to 45.
    auto add_if_flagged = [&](int field) {
      if (options.movie_print_flags[static_cast<std::size_t>(field)] == "Y")
        print_order_.push_back(field);
    };
    add_if_flagged(2);
    add_if_flagged(1);
    for (int field = 3; field <= movie_print_field_count; ++field) add_if_flagged(field);
    for (int field : print_order_) {
      const MovieColumn& column = movie_columns()[static_cast<std::size_t>(field)];
      line_steps_.push_back({column.write, &column, &templates_[static_cast<std::size_t>(field)]});
    }
  }

  void run(long entry_count);

 private:
  void start_job();
  void print_entries(long entry_count);
  long read_window(long k, long entry_count, RecordBlocks& hold, MovieRecordWindow& movies,
                   std::string& block, std::vector<long>& record_numbers) const;
  void take_title_numbers(const TitleNumberNeeds& needs, bool network, long title_number,
                          ListingEntry& entry, ListingEntry& side, long& side_number) const;
  bool repeats_title(const ListingEntry& entry, int trim_run);
  void add_to_totals(const ListingEntry& entry);
  void print_entry(const ListingEntry& entry, bool grouped, LineBuffer& line);
  void close_listing();
  void print_totals_summary();
  void finish_job();
  void build_heading_lines();
  void category_break(const ListingEntry& entry);
  void print_column_page();
  void write_report_line(std::string_view line);
  void open_column_hold();
  void build_detail_line(const ListingEntry& entry, LineBuffer& line) const;
  std::string heading_text(long sort_option, char letter, const ListingEntry& entry) const;
  void print_summary_block();
  void open_data_file();
  void add_data_row(const ListingEntry& entry);

  Session& session_;
  PrinterPort& printer_;
  const MovieListOptions& options_;
  const ColumnContext context_{session_};
  const MovieListChoices& choices_;
  MovieListTotals& totals_;
  MovieFiles& files_;
  const MoviePageLayout layout_;
  const long main_sort_;
  const long sub_sort_;
  // The value templates of the columns by field number (0 unused).
  std::vector<UsingField> templates_;
  std::vector<int> print_order_;
  // The detail line: each column's writer with its column and template.
  struct LineStep {
    ColumnWriter write;
    const MovieColumn* column;
    const UsingField* tmpl;
  };
  std::vector<LineStep> line_steps_;
  std::array<std::string, movie_heading_line_count> heading_lines_;
  const SelectedCopyValues* values_;
  const MovieFieldNeeds needs_;

  ReportPager pager_;
  std::string last_main_letter_;
  std::string last_sub_letter_;
  std::string last_printed_title_;
  bool summary_mode_ = false;
  bool empty_row_mark_ = false;
  std::string column_hold_path_;
  std::optional<SeqWriter> column_hold_;
  // The listing's data file (none without the export setting), and the
  // group headings the last entry was printed under.
  DataFile* data_ = nullptr;
  std::string group_heading_;
  std::string sub_group_heading_;
};

// The data file: a header row, then a row per printed entry with the
// headings of its group (grouped orders) and the chosen columns in print
// order.
void MovieListingRun::open_data_file() {
  data_ = printer_.open_data_file(".csv");
  if (data_ == nullptr) return;
  if (main_sort_ >= movie_sort::category && main_sort_ <= movie_sort::rent_price_code) {
    data_->value("group");
    if (sub_sort_ != movie_sort::none) data_->value("sub_group");
  }
  for (int field : print_order_) data_->value(movie_column_data_name(field));
  data_->end_row();
}

void MovieListingRun::add_data_row(const ListingEntry& entry) {
  if (main_sort_ >= movie_sort::category && main_sort_ <= movie_sort::rent_price_code) {
    data_->text(group_heading_);
    if (sub_sort_ != movie_sort::none) data_->text(sub_group_heading_);
  }
  for (const LineStep& step : line_steps_) {
    add_movie_column_data(context_, *step.column, entry, *data_);
  }
  data_->end_row();
}

void MovieListingRun::build_detail_line(const ListingEntry& entry, LineBuffer& line) const {
  line.clear();
  line.append("  ");
  for (const LineStep& step : line_steps_)
    step.write(context_, *step.column, entry, *step.tmpl, line);
}

std::string MovieListingRun::heading_text(long sort_option, char letter,
                                          const ListingEntry& entry) const {
  switch (sort_option) {
    case movie_sort::category:
      return std::string(context_.code_name(1, letter_index(std::string_view(&letter, 1))));
    case movie_sort::rating:
      return std::string(
                 context_.code_name(2, field_value(entry.title, title_field::rating_code))) +
             " RATED MOVIES";
    case movie_sort::media_type:
      return std::string(context_.code_name(3, entry.movie_number(movie_field::media_type_code))) +
             " MOVIES";
    case movie_sort::rent_price_code:
      return "RENT CODE " + std::string(entry.movie.rent_price_code()) + " MOVIES";
    default:
      return {};
  }
}

void MovieListingRun::open_column_hold() {
  column_hold_.reset();
  column_hold_.emplace(column_hold_path_, SeqWriter::Mode::create);
}

// A line of the listing body. With two or three columns a line that comes
// after a full page (the rest of an entry's heading block, or its detail
// line) first opens the next page and is counted there, so that every line
// is printed.
void MovieListingRun::write_report_line(std::string_view line) {
  if (layout_.columns == 1) {
    pager_.print_line(line);
    pager_.count_line();
    return;
  }
  pager_.page_check();
  column_hold_->write_line(line);
  pager_.count_line();
  if (pager_.line_counter() == layout_.page_limit) print_column_page();
}

// The column headings of every page, the same on each: made on the first
// page.
void MovieListingRun::build_heading_lines() {
  const auto title_headings = movie_column_headings(1, options_.title_width);
  for (int k = 0; k < movie_heading_line_count; ++k) {
    std::string heading = "  ";
    for (int field : print_order_) {
      if (field == 1) {
        heading += title_headings[static_cast<std::size_t>(k)];
      } else {
        heading += movie_columns()[static_cast<std::size_t>(field)].heading[k];
      }
    }
    std::string& line = heading_lines_[static_cast<std::size_t>(k)];
    line = heading;
    for (int column = 2; column <= layout_.columns; ++column) {
      append_filled(line, layout_.column_pitch, heading.size());
      line += heading;
    }
  }
}

void MovieListingRun::category_break(const ListingEntry& entry) {
  const std::string main_letter(1, entry.main_letter);
  const std::string sub_letter(1, entry.sub_letter);
  if (main_letter != last_main_letter_) {
    write_report_line("");
    group_heading_ = heading_text(main_sort_, entry.main_letter, entry);
    write_report_line(group_heading_);
    write_report_line("");
    last_sub_letter_ = ".";
    last_main_letter_ = main_letter;
  }
  if (sub_sort_ != movie_sort::none && sub_letter != last_sub_letter_) {
    sub_group_heading_ = heading_text(sub_sort_, entry.sub_letter, entry);
    write_report_line("  " + sub_group_heading_);
    last_sub_letter_ = sub_letter;
  }
}

void MovieListingRun::print_column_page() {
  if (layout_.columns == 1) return;
  column_hold_->close();
  column_hold_.reset();
  const std::size_t columns = static_cast<std::size_t>(layout_.columns);
  const std::size_t rows = static_cast<std::size_t>(layout_.rows_per_column);
  std::vector<std::string> cells(columns * rows);
  {
    SeqReader reader(column_hold_path_);
    bool at_end = false;
    for (std::size_t j = 0; j < columns && !at_end; ++j) {
      for (std::size_t i = 0; i < rows; ++i) {
        if (reader.at_end()) {
          at_end = true;
          break;
        }
        cells[j * rows + i] = reader.read_line();
      }
    }
  }
  std::string row;
  for (std::size_t i = 0; i < rows; ++i) {
    poll_print_keys(session_, printer_);
    bool all_empty = true;
    for (std::size_t j = 0; j < columns; ++j) all_empty = all_empty && cells[j * rows + i].empty();
    if (all_empty) {
      if (empty_row_mark_) continue;
      empty_row_mark_ = true;
    } else {
      empty_row_mark_ = false;
    }
    row = cells[i];
    for (std::size_t j = 1; j < columns; ++j) {
      append_filled(row, layout_.column_pitch, cells[(j - 1) * rows + i].size());
      row += cells[j * rows + i];
    }
    pager_.print_line(row);
  }
  open_column_hold();
}

void MovieListingRun::print_summary_block() {
  static const SummaryTemplates templates;
  auto line = [&](const UsingTemplate& tmpl, double value) {
    printer_.print_line(tmpl.format({UsingValue::dbl(value)}));
  };
  printer_.end_line();
  printer_.end_line();
  printer_.print_line("---------------------------------");
  printer_.print_line("TOTAL RENTS OF THE MOVIES PRINTED");
  printer_.print_line("---------------------------------");
  line(templates.rents[0], totals_.rents_a);
  line(templates.rents[1], totals_.rents_b);
  line(templates.rents[2], totals_.rents_c);
  printer_.end_line();
  printer_.end_line();
  printer_.print_line("---------------------------------------------");
  printer_.print_line("TOTAL DOLLARS GENERATED BY THE MOVIES PRINTED");
  printer_.print_line("---------------------------------------------");
  line(templates.dollars[0], totals_.dollars_a);
  line(templates.dollars[1], totals_.dollars_b);
  line(templates.dollars[2], totals_.dollars_c);
  printer_.end_line();
  printer_.end_line();
  printer_.end_line();
  line(templates.retail, totals_.retail_total);
  printer_.end_line();
  line(templates.sale, totals_.sale_total);
  printer_.end_line();
  line(templates.cost, totals_.cost_total);
  printer_.end_line();
  line(templates.count, totals_.movies_printed);
  pager_.print_closing("End of Report.");
  printer_.form_feed();
}

// The printer job: the listing, its closing lines and the totals summary.
void MovieListingRun::run(long entry_count) {
  start_job();
  print_entries(entry_count);
  close_listing();
  print_totals_summary();
  finish_job();
}

// The totals cleared, REPHOLD.FIL opened for two or three columns across,
// the check-printer screen, the printer set-up, and the column headings
// every page of the listing prints.
void MovieListingRun::start_job() {
  totals_.clear();
  column_hold_path_ = column_hold_path(session_.state);
  if (layout_.columns > 1) open_column_hold();
  printer_.set_width(230);
  check_printer_screen(session_, printer_, listing_report_name);
  open_data_file();

  print_printer_setup(printer_, session_.state.printer_codes,
                      {choices_.condensed, choices_.eight_lines_per_inch, choices_.special});
  pager_.column_headings = [this](ReportPager& pager) {
    if (summary_mode_) return;
    if (heading_lines_[0].empty()) build_heading_lines();
    for (const std::string& line : heading_lines_) pager.print_line(line);
  };
}

// The listing body, entry by entry: the copy (from the kept values or
// MOVIES.FIL) and its title, then, unless it repeats the title just printed,
// its figures in the totals and its lines.
void MovieListingRun::print_entries(long entry_count) {
  const bool merge_duplicates = choices_.merge_duplicate_titles;
  const int trim_run = session_.traits.trim_run;
  const bool grouped =
      main_sort_ >= movie_sort::category && main_sort_ <= movie_sort::rent_price_code;
  const bool network = session_.state.network_mode();
  const TitleNumberNeeds title_needs = title_number_needs(options_);
  const bool reads_title_numbers =
      std::find(title_needs.begin(), title_needs.end(), true) != title_needs.end();
  RecordBlocks hold(files_.sort_hold_file());
  TitleReader titles(files_, network);
  MovieRecordWindow movies(files_.movie_file(), values_ == nullptr);
  // The window of entries the run is on: entries block_first.. of SORT.HLD,
  // block_count of them, and the movie record each names.
  std::string block;
  std::vector<long> record_numbers;
  long block_first = 1;
  long block_count = 0;
  EntryRing ring;
  FillAhead ahead;
  ListingEntry title_side;  // the last title's numbers
  long title_side_number = 0;
  LineBuffer line;
  for (long k = 1; k <= entry_count; ++k) {
    poll_print_keys(session_, printer_);
    if (k >= block_first + block_count) {
      block_count = read_window(k, entry_count, hold, movies, block, record_numbers);
      block_first = k;
    }
    const std::size_t slot = static_cast<std::size_t>(k - block_first);
    ListingEntry& entry = ring[FillAhead::place(k)];
    if (values_ != nullptr) ahead.fill(*values_, titles, record_numbers, slot, k, ring);
    entry.record_number = record_numbers[slot];
    entry.main_letter = block[slot * sort_hold_record_length];
    entry.sub_letter = block[slot * sort_hold_record_length + 1];
    const bool filled =
        ahead.filled(k) || (values_ != nullptr && values_->fill(entry.record_number, entry));
    if (!filled) {
      movies.read(slot, entry.movie.bytes);
      read_movie_numbers(needs_, entry);
    }
    const long title_number = whole_number(entry.movie_number(movie_field::title_number));
    entry.title.bytes = titles.read(title_number, entry.record_number);
    if (reads_title_numbers) {
      take_title_numbers(title_needs, network, title_number, entry, title_side, title_side_number);
    }

    if (merge_duplicates && repeats_title(entry, trim_run)) continue;
    add_to_totals(entry);
    print_entry(entry, grouped, line);
  }
}

// Entries k.. of SORT.HLD into `block`, as many as a window takes, and the
// movie records they name into `record_numbers`, read ahead when the print
// run reads MOVIES.FIL; returns how many entries the window holds. With the
// selection's values the hold file is only read in blocks. When the file
// holds no entry k, that is input past its end.
long MovieListingRun::read_window(long k, long entry_count, RecordBlocks& hold,
                                  MovieRecordWindow& movies, std::string& block,
                                  std::vector<long>& record_numbers) const {
  const long window_entries = values_ != nullptr ? print_block_entries : read_ahead_window_entries;
  const long count = hold.read(k, std::min(window_entries, entry_count - k + 1), block);
  record_numbers.resize(static_cast<std::size_t>(count));
  for (long m = 0; m < count; ++m) {
    record_numbers[static_cast<std::size_t>(m)] = hold_ref_record(field_text(
        std::string_view(block).substr(static_cast<std::size_t>(m) * sort_hold_record_length,
                                       sort_hold_record_length),
        sort_hold_field::movie_record_ref));
  }
  movies.prepare(record_numbers);
  if (count == 0) throw BasicError(error_code::input_past_end, files_.sort_hold_file().path());
  return count;
}

// entry.title_numbers of its title, title `title_number`. Outside network
// mode a title stays as it was loaded, so its numbers are read again (into
// `side`, the numbers of title `side_number`) only when the title changes
// (its copies mostly follow one another); a station on a network reads the
// title anew for every copy, and its numbers with it.
void MovieListingRun::take_title_numbers(const TitleNumberNeeds& needs, bool network,
                                         long title_number, ListingEntry& entry, ListingEntry& side,
                                         long& side_number) const {
  if (network || title_number != side_number) {
    side.title = entry.title;
    read_title_numbers(needs, side);
    side_number = title_number;
  }
  entry.title_numbers = side.title_numbers;
}

// With duplicate titles left out: true for a copy whose title, as shown,
// is the one printed last; otherwise its title becomes that one.
bool MovieListingRun::repeats_title(const ListingEntry& entry, int trim_run) {
  const std::string_view shown_title =
      trim_text_view(entry.title.field(title_field::movie_title), trim_run);
  if (shown_title == last_printed_title_) return true;
  last_printed_title_.assign(shown_title);
  return false;
}

void MovieListingRun::add_to_totals(const ListingEntry& entry) {
  totals_.movies_printed += 1;
  totals_.retail_total += entry.movie_number(movie_field::retail_price);
  totals_.sale_total += entry.movie_number(movie_field::sale_price);
  totals_.cost_total += entry.movie_number(movie_field::purchase_price);
  totals_.rents_a += entry.movie_number(movie_field::times_rented_a);
  totals_.rents_b += entry.movie_number(movie_field::times_rented_b);
  totals_.rents_c += entry.movie_number(movie_field::times_rented_c);
  totals_.dollars_a += entry.movie_number(movie_field::dollars_generated_a);
  totals_.dollars_b += entry.movie_number(movie_field::dollars_generated_b);
  totals_.dollars_c += entry.movie_number(movie_field::dollars_generated_c);
}

// An entry's lines: the category headings where its group starts (grouped
// orders), then its detail line. Not inlined into the print loop: on its
// own, the walk over the columns keeps its values in registers across each
// column's writer, where inside the loop they are reloaded around every one
// of them (a million-entry print took about 3% longer that way).
[[gnu::noinline]] void MovieListingRun::print_entry(const ListingEntry& entry, bool grouped,
                                                    LineBuffer& line) {
  pager_.page_check();
  if (grouped) category_break(entry);
  build_detail_line(entry, line);
  write_report_line(line.view());
  if (data_ != nullptr) add_data_row(entry);
}

// The last page of columns, the closing line and the page's end.
void MovieListingRun::close_listing() {
  print_column_page();
  if (layout_.headings) pager_.print_closing("End of Report.");
  printer_.form_feed();
}

// The totals summary, a part of the job with a title of its own and no
// column headings.
void MovieListingRun::print_totals_summary() {
  pager_.start_part(std::string(summary_title));
  summary_mode_ = true;
  pager_.page_check();
  print_summary_block();
}

void MovieListingRun::finish_job() {
  if (column_hold_) column_hold_->close();
  column_hold_.reset();
  printer_.end_job();
}

}  // namespace

MoviePageLayout movie_page_layout(const MovieListChoices& choices) {
  MoviePageLayout layout;
  const long columns = choices.columns_across;
  layout.columns = columns >= 3 ? 3 : (columns == 2 ? 2 : 1);
  layout.headings = choices.headings;
  layout.wide = choices.condensed;
  layout.page_width = layout.wide ? 131 : 79;
  const bool eight_lpi = choices.eight_lines_per_inch;
  // {limit, lines per column} with headings, for 6 and 8 lines per inch.
  struct Base {
    int limit_6, rows_6, limit_8, rows_8;
  };
  static constexpr Base bases[4] = {
      {0, 0, 0, 0}, {54, 45, 72, 63}, {99, 45, 139, 65}, {144, 45, 204, 65}};
  static constexpr int extra_limit[4] = {0, 2, 12, 28};
  static constexpr int extra_rows[4] = {0, 0, 10, 12};
  const Base& base = bases[layout.columns];
  layout.page_limit = eight_lpi ? base.limit_8 : base.limit_6;
  layout.rows_per_column = eight_lpi ? base.rows_8 : base.rows_6;
  if (!layout.headings) {
    layout.page_limit += extra_limit[layout.columns];
    layout.rows_per_column += extra_rows[layout.columns];
  }
  if (layout.columns == 1) layout.rows_per_column = 0;
  if (layout.columns == 2) layout.column_pitch = layout.wide ? 67 : 42;
  if (layout.columns == 3) layout.column_pitch = layout.wide ? 45 : 27;
  return layout;
}

void movie_print_run(Session& session, PrinterPort& printer, const MovieListOptions& options,
                     const MovieListChoices& choices, MovieListTotals& totals, MovieFiles& files,
                     long entry_count, const SelectedCopyValues* values) {
  MovieListingRun run(session, printer, options, choices, totals, files, values);
  print_as_one_job(printer, [&] { run.run(entry_count); });
}

}  // namespace qvm
