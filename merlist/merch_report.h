// The printed sales merchandise listing: one line per live item of the
// chosen range of item numbers, in item-number order, with the chosen
// columns, page and column headings, and a totals summary page.
#pragma once

#include "merlist/merch_options.h"

namespace qvm {

struct Session;
class PrinterPort;
class MerchandiseFile;

inline constexpr int merch_printer_line_width = 230;

// The print run, as one printer job: the check-printer screen ("Sales
// Merchandise Listing"; Esc there throws RestartProgram before anything is
// printed), the printer set-up, MERCH.FIL reopened and read once from end to
// end of the range (MerchandisePass: in network mode each record at its
// turn, otherwise a block at a time; nothing else held but the totals), the
// item lines, the closing lines and the totals summary. Esc while printing ejects
// the page and throws RestartProgram. `totals` are cleared at the start and
// again at the end, so no run leaves figures for the next.
//
// Item numbers above 99,999 (records past 81,999) do not fit the item
// number's five digits: they print in full with the formatted print's
// overflow mark "%" in front, which widens their line by two characters.
void merch_print_run(Session& session, PrinterPort& printer, const MerchListOptions& options,
                     MerchListTotals& totals, MerchandiseFile& merch);

// The same on the printer the settings name (platform.printer_output).
void merch_print_run(Session& session, const MerchListOptions& options, MerchListTotals& totals,
                     MerchandiseFile& merch);

}  // namespace qvm
