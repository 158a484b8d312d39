/*
 * Prints the top of a report page between two rules, with centred lines fitted to the rule's
 * length, 79 or 131 characters.
 */
#include "common/printing/printing.h"

#include <string>
#include <string_view>

#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"

namespace qvm {

std::string_view page_rule(bool wide) {
  // Static, because the returned view points into these strings and must outlive the call.
  static const std::string narrow_rule(79, '=');
  static const std::string wide_rule(131, '=');
  return wide ? wide_rule : narrow_rule;
}

void print_page_header(Session& session, PrinterPort& printer, const ReportPage& page) {
  const std::string_view rule = page_rule(page.wide);
  const int w = static_cast<int>(rule.size());
  printer.print_line(rule);
  printer.print_line(center_text(session.state.company_lines[1], w));
  printer.print("   ");
  printer.print(session.today_text);
  // Column 63 on a narrow page (79 - 16), 115 on a wide one (131 - 16); the label takes 13 of
  // those 16.
  printer.tab(w - 16);
  printer.print("Page Number: ");
  printer.print(number_text(static_cast<float>(page.page_number)));
  printer.end_line();
  printer.print_line(center_text(page.title, w));
  if (!page.subtitle.empty()) printer.print_line(center_text(page.subtitle, w));
  printer.print_line(rule);
}

}  // namespace qvm
