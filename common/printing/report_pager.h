// The pages of a printed listing: the printer set-up from the listing's
// options, the line counter and the page check (page heading, the column
// headings the report supplies, "Continued on next page..."), the closing
// rule and text, and pages without headings separated by form feeds only.
//
// A listing sets its layout, runs page_check() before each line it prints
// (or after, as its own rule says), prints the line and counts it:
//
//   PagerLayout layout;
//   layout.page_limit = six_lpi ? 54 : 76;
//   layout.headings = options.headings;
//   layout.wide = options.condensed;
//   ReportPager pager(session, printer, report_page, layout);  // line counter at the limit
//   pager.column_headings = [&](ReportPager& p) {
//     for (const std::string& line : heading_lines) p.print_line(line);
//   };
//   print_printer_setup(printer, session.state.printer_codes,
//                       {options.condensed, options.eight_lpi, options.special});
//   for (each item) {
//     pager.page_check();
//     pager.print_line(item_line);
//     pager.count_line();
//   }
//   pager.print_closing("End of Report.");
//   printer.form_feed();
//   pager.start_part("SALES MERCHANDISE - TOTALS SUMMARY");  // the summary's own page 1
//   pager.page_check();
//
// A report with a page table of its own (MOVLIST's columns across) keeps
// it, and uses the line counter, the check and the closing lines from here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/printing/printing.h"
#include "common/screen/session.h"

namespace qvm {

struct PrinterCodes;

// The printer set-up a listing's options ask for: the reset code, then the
// condensed-on code, the 8-lines-per-inch code and the special-print code
// for the options chosen, then a line end.
struct PrinterSetup {
  bool condensed = false;
  bool eight_lines_per_inch = false;
  bool special = false;
};
void print_printer_setup(PrinterPort& printer, const PrinterCodes& codes,
                         const PrinterSetup& setup);

struct PagerLayout {
  int page_limit = 54;             // the line count at which a page is full
  bool headings = true;            // false: no headings or closing lines, pages apart by form feeds
  bool wide = false;               // the wide page heading; rules of 131 "=" (else 79)
  int first_line = 9;              // the line counter after a page heading and its column headings
  bool blank_before_rule = false;  // the closing lines start with an empty line
};

class ReportPager {
 public:
  // `page` names the report (report_name, title, subtitle); the page number
  // starts at 0 and the line counter at the page limit, so that the first
  // page_check starts page 1.
  ReportPager(Session& session, PrinterPort& printer, ReportPage page, PagerLayout layout);

  // Prints the column headings after every page heading (the report's own
  // lines, printed with print_line); may be empty.
  std::function<void(ReportPager&)> column_headings;

  // When the line counter has reached the page limit: with headings, the
  // closing lines with "Continued on next page..." and a form feed (after
  // the first page), then the next page's heading and column headings, and
  // the line counter at first_line; without headings a form feed (after the
  // first page) and the line counter at 1. Otherwise nothing. True when a
  // page was started.
  bool page_check() {
    if (line_counter_ < layout_.page_limit) return false;
    next_page();
    return true;
  }
  // Starts the next page at once: closing lines and form feed after the first
  // page, then as page_check.
  void new_page();

  // A line of the report and its CR LF, passed on as the printer port
  // sends what it gathers: a device or a command each line as it ends, a
  // folder, file or PDF in whole blocks and the rest at the end of the job.
  void print_line(std::string_view line);
  // Adds `lines` to the line counter.
  void count_line(long lines = 1) { line_counter_ += lines; }

  // The closing lines: an empty line when the layout says so, the rule of
  // W "=", an empty line (unless `blank_after_rule` is false) and `text`.
  void print_closing(std::string_view text, bool blank_after_rule = true);

  // A new part of the report with its own page numbers (a totals summary):
  // the title, page number 0, the line counter at the page limit.
  void start_part(std::string title);

  long line_counter() const { return line_counter_; }
  void set_line_counter(long lines) { line_counter_ = lines; }
  int page_number() const { return page_.page_number; }
  const PagerLayout& layout() const { return layout_; }
  int rule_width() const { return layout_.wide ? 131 : 79; }
  PrinterPort& printer() { return printer_; }

 private:
  void next_page();

  Session& session_;
  PrinterPort& printer_;
  ReportPage page_;
  PagerLayout layout_;
  long line_counter_;
};

}  // namespace qvm
