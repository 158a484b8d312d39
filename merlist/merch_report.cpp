/*
 * Prints the merchandise listing for the chosen item range, followed by a page of totals.
 * merch_print_run builds a MerchListingRun and calls its run, which reads the records in order,
 * works out each item's figures, adds them to the totals and sends a line through the pager. When
 * a data file is open, each printed item also goes there as a row. The totals belong to the caller
 * but hold figures only during a run: they are cleared at its start, at its end and when an
 * exception abandons it.
 */
#include "merlist/merch_report.h"

#include <string>
#include <string_view>

#include "common/files/record_file.h"
#include "common/printing/printing.h"
#include "common/printing/report_pager.h"
#include "common/runtime/error_screen.h"
#include "common/screen/keyboard.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/print_using.h"
#include "merlist/merch_columns.h"
#include "merlist/merch_data.h"
#include "merlist/merch_file.h"

namespace qvm {

namespace {

// Failing places of the print run (MERLIST's 300s).
namespace merlist_place {
constexpr int print_run = 300;
constexpr int open_merchandise = 310;
constexpr int item_lines = 320;
constexpr int totals_summary = 330;
}  // namespace merlist_place

constexpr std::string_view report_name = "Sales Merchandise Listing";
constexpr std::string_view listing_title = "SALES MERCHANDISE LISTING";
constexpr std::string_view summary_title = "SALES MERCHANDISE - TOTALS SUMMARY";

// Rows of the period sums.
constexpr std::size_t units_row = 0;
constexpr std::size_t dollars_row = 1;
constexpr std::size_t cogs_row = 2;

// The keyboard is looked at before every item; the looks it is sure to find
// quiet are made in bulk, at most this many at once (a look that shows the
// screen is at most that many items, a fraction of a millisecond, late).
constexpr long quiet_look_stretch = 256;

PagerLayout pager_layout(const MerchListOptions& options) {
  PagerLayout layout;
  // Any value but "6" takes the longer page; the form lets only "6" and "8" through.
  layout.page_limit = options.option(merch_option::lines_per_inch) == "6" ? 54 : 76;
  layout.headings = options.option(merch_option::headings) == "Y";
  layout.wide = options.option(merch_option::condensed) == "Y";
  layout.first_line = 9;
  return layout;
}

ReportPage listing_page() {
  ReportPage page;
  page.report_name = std::string(report_name);
  page.title = std::string(listing_title);
  return page;
}

// One object serves one print run. It keeps references to the caller's session, printer, options,
// totals and file, and the pager's callback holds its this pointer, so it must stay where it was
// built until run has ended.
class MerchListingRun {
 public:
  MerchListingRun(Session& session, PrinterPort& printer, const MerchListOptions& options,
                  MerchListTotals& totals, MerchandiseFile& merch)
      : session_(session),
        printer_(printer),
        options_(options),
        totals_(totals),
        merch_(merch),
        lines_(options.print_field_flags),
        pager_(session, printer, listing_page(), pager_layout(options)) {
    // The listing's pages carry the item number's and the chosen columns'
    // headings; the summary's page three empty lines in their place.
    pager_.column_headings = [this](ReportPager& pager) {
      // Both modes print the same number of lines, so the text below the headings starts at the
      // same height on listing and summary pages.
      for (int k = 0; k < merch_heading_line_count; ++k) {
        pager.print_line(summary_mode_ ? std::string() : lines_.heading_line(k));
      }
    };
  }

  void run();

 private:
  void add_to_totals(const MerchandiseFigures& figures);
  void print_summary_block();

  Session& session_;
  PrinterPort& printer_;
  const MerchListOptions& options_;
  MerchListTotals& totals_;
  MerchandiseFile& merch_;
  const MerchLineBuilder lines_;
  ReportPager pager_;
  // Looked at when a page's headings are printed, so switching it changes later pages without a
  // new callback.
  bool summary_mode_ = false;
};

// Adds every figure of the item, whether or not its column was chosen for printing, so the summary
// is complete even for a listing with a single column.
void MerchListingRun::add_to_totals(const MerchandiseFigures& figures) {
  const MerchandiseNumbers& numbers = figures.numbers;
  totals_.retail_value += figures.retail_value;
  totals_.sale_value += figures.sale_value;
  totals_.cost_value += figures.cost_value;
  totals_.units_on_hand += figures.total_on_hand;
  for (std::size_t period = 0; period < 3; ++period) {
    totals_.period_sums[units_row][period] += numbers.value(*merch_field::units_sold[period]);
    totals_.period_sums[dollars_row][period] += numbers.value(*merch_field::sales_dollars[period]);
    totals_.period_sums[cogs_row][period] += numbers.value(*merch_field::cost_of_goods[period]);
  }
}

// Always prints 31 lines: three period blocks of 8, then four values with three empty lines
// between them. That is below both page limits, 54 and 76, so the caller's one page_check
// beforehand is enough.
void MerchListingRun::print_summary_block() {
  // The templates are static, so they are parsed at the first summary only and reused by later
  // print runs.
  static const UsingTemplate units[3] = {UsingTemplate::parse("PERIOD A:    ###,###"),
                                         UsingTemplate::parse("PERIOD B:    ###,###"),
                                         UsingTemplate::parse("PERIOD C:    ###,###")};
  static const UsingTemplate dollars[3] = {UsingTemplate::parse("PERIOD A:    $$#,###.##"),
                                           UsingTemplate::parse("PERIOD B:    $$#,###.##"),
                                           UsingTemplate::parse("PERIOD C:    $$#,###.##")};
  static const UsingTemplate retail =
      UsingTemplate::parse("    TOTAL RETAIL VALUE OF ITEMS PRINTED:    $$##,###.##");
  static const UsingTemplate sale =
      UsingTemplate::parse("TOTAL SALE PRICE VALUE OF ITEMS PRINTED:    $$##,###.##");
  static const UsingTemplate cost =
      UsingTemplate::parse("       TOTAL COST OF SALE ITEMS PRINTED:    $$##,###.##");
  static const UsingTemplate on_hand =
      UsingTemplate::parse("    TOTAL ON HAND OF SALE ITEMS PRINTED: ###,###,###");
  const auto line = [&](const UsingTemplate& tmpl, double value) {
    pager_.print_line(tmpl.format({UsingValue::dbl(value)}));
  };
  const auto period_block = [&](std::string_view dashes, std::string_view heading,
                                const UsingTemplate(&templates)[3], std::size_t row) {
    pager_.print_line(dashes);
    pager_.print_line(heading);
    pager_.print_line(dashes);
    for (std::size_t period = 0; period < 3; ++period) {
      line(templates[period], totals_.period_sums[row][period]);
    }
    pager_.print_line("");
    pager_.print_line("");
  };
  period_block("---------------------------", "TOTAL OF PRINTED ITEMS SOLD", units, units_row);
  period_block("----------------------------------------",
               "TOTAL DOLLARS GENERATED BY PRINTED ITEMS", dollars, dollars_row);
  // Cost of goods is money as well, so it shares the dollar templates; only the heading and the
  // row of period_sums differ.
  period_block("-------------------------------", "TOTAL C.O.G.S. OF PRINTED ITEMS", dollars,
               cogs_row);
  line(retail, totals_.retail_value);
  pager_.print_line("");
  line(sale, totals_.sale_value);
  pager_.print_line("");
  line(cost, totals_.cost_value);
  pager_.print_line("");
  line(on_hand, totals_.units_on_hand);
}

void MerchListingRun::run() {
  ProgramStep step(session_, merlist_place::print_run);
  totals_.clear();
  printer_.set_width(merch_printer_line_width);
  check_printer_screen(session_, printer_, report_name);
  // May be null, in which case no data rows are written; the item loop tests it for each item.
  DataFile* const data = open_merch_data_file(printer_, options_.print_field_flags);
  print_printer_setup(printer_, session_.state.printer_codes,
                      {options_.option(merch_option::condensed) == "Y",
                       options_.option(merch_option::lines_per_inch) == "8",
                       options_.option(merch_option::special_print) == "Y"});
  {
    ProgramStep opening(session_, merlist_place::open_merchandise);
    merch_.open_merchandise_file(session_.state, session_.current_file_name);
  }

  {
    ProgramStep printing(session_, merlist_place::item_lines);
    // Turns item numbers into record numbers: 18001 to 18010 become records 1 to 10.
    const long first =
        whole_number(text_value(options_.option(merch_option::start_item))) - item_number_base;
    const long last =
        whole_number(text_value(options_.option(merch_option::end_item))) - item_number_base;
    MerchandisePass pass(merch_, session_.state.network_mode());
    MerchandiseRecord record;
    LineBuffer line;
    LookPacer looks(session_.keyboard, quiet_look_stretch);
    // An end below the start gives a loop without items; the closing line and a summary of zeros
    // are still printed.
    for (long n = first; n <= last; ++n) {
      session_.loop_counter_1 = static_cast<double>(n);
      if (looks.look_due()) {
        poll_print_keys(session_, printer_);
        // Tells the pacer how many items are left after this one: at record 4 of 10 that is 6.
        looks.looked(last - n);
      }
      pass.read(n, record);
      // Skipped before the totals and the pager, so a deleted record adds no figures and takes up
      // no line. The key look comes earlier, so a long stretch of deleted records still answers
      // the keyboard.
      if (record.is_deleted()) continue;
      const MerchandiseFigures figures = merchandise_figures(record, session_.today_number);
      add_to_totals(figures);
      // The page is checked before the line is counted and printed, so that an item which no
      // longer fits goes below the new page's headings.
      pager_.page_check();
      pager_.count_line();
      lines_.item_line(n, record, figures, line);
      pager_.print_line(line.view());
      if (data != nullptr)
        add_merch_data_row(*data, options_.print_field_flags, n, record, figures);
    }
  }
  // The listing's end: the rule and "End of Report." without a line
  // between, with or without headings.
  pager_.print_closing("End of Report.", false);
  printer_.form_feed();

  ProgramStep summary(session_, merlist_place::totals_summary);
  pager_.start_part(std::string(summary_title));
  // Set before the page_check and the summary block, so that a page begun there gets the empty
  // heading lines and not the listing's column headings.
  summary_mode_ = true;
  pager_.page_check();
  print_summary_block();
  // Needs the totals still filled, so it has to stay ahead of the clear below.
  add_merch_totals_file(printer_, totals_);
  pager_.print_closing("End of Report.");
  printer_.form_feed();

  summary_mode_ = false;
  totals_.clear();
  printer_.end_job();
}

}  // namespace

void merch_print_run(Session& session, PrinterPort& printer, const MerchListOptions& options,
                     MerchListTotals& totals, MerchandiseFile& merch) {
  MerchListingRun run(session, printer, options, totals, merch);
  try {
    // The run happens inside this call, so the lambda may hold the local run by reference. An
    // exception from it passes through the handler below and on to the caller, which is how a
    // restart reaches the form's run loop.
    print_as_one_job(printer, [&] { run.run(); });
  } catch (...) {
    // No figures of an abandoned run are left for the next.
    totals.clear();
    throw;
  }
}

void merch_print_run(Session& session, const MerchListOptions& options, MerchListTotals& totals,
                     MerchandiseFile& merch) {
  // Each print run gets its own PrinterPort, which ends with this function, also when the run is
  // left by an exception.
  PrinterPort printer(session);
  merch_print_run(session, printer, options, totals, merch);
}

}  // namespace qvm
