/*
 * Keeps the pages of a listing, with page number 0 meaning that none has been printed yet. The
 * constructor and start_part both set that state and put the counter at the page limit, so the
 * next page_check begins page 1 with no closing lines or form feed before it. page_check and
 * new_page share next_page for the work.
 */
#include "common/printing/report_pager.h"

#include <utility>

#include "common/state/shared_state.h"

namespace qvm {

void print_printer_setup(PrinterPort& printer, const PrinterCodes& codes,
                         const PrinterSetup& setup) {
  printer.print(codes.printer_reset);
  if (setup.condensed) printer.print(codes.condensed_on);
  if (setup.eight_lines_per_inch) printer.print(codes.lpi8_code);
  if (setup.special) printer.print(codes.special_on);
  printer.end_line();
}

ReportPager::ReportPager(Session& session, PrinterPort& printer, ReportPage page,
                         PagerLayout layout)
    : session_(session),
      printer_(printer),
      page_(std::move(page)),
      layout_(layout),
      line_counter_(layout.page_limit) {
  page_.page_number = 0;
  page_.wide = layout_.wide;
}

void ReportPager::new_page() { next_page(); }

void ReportPager::next_page() {
  if (!layout_.headings) {
    if (page_.page_number > 0) printer_.form_feed();
    line_counter_ = 1;
    ++page_.page_number;
    return;
  }
  if (page_.page_number > 0) {
    print_closing("Continued on next page...");
    printer_.form_feed();
  }
  // Raised before the heading prints, because print_page_header gets its number from page_.
  ++page_.page_number;
  print_page_header(session_, printer_, page_);
  if (column_headings) column_headings(*this);
  // Overwrites whatever column_headings counted, so first_line must already allow for those rows.
  line_counter_ = layout_.first_line;
}

void ReportPager::print_line(std::string_view line) { printer_.print_report_line(line); }

void ReportPager::print_closing(std::string_view text, bool blank_after_rule) {
  if (layout_.blank_before_rule) print_line("");
  print_line(page_rule(layout_.wide));
  if (blank_after_rule) print_line("");
  print_line(text);
}

// Prints nothing itself: the old part's closing text and form feed must come first, since
// next_page sends neither at page number 0.
void ReportPager::start_part(std::string title) {
  page_.title = std::move(title);
  page_.page_number = 0;
  line_counter_ = layout_.page_limit;
}

}  // namespace qvm
