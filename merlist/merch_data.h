// The sales merchandise listing as data beside the printed listing: a CSV
// file with a row per printed item (its item number and the chosen columns,
// in column order) and a second file, "-totals.csv", of the totals summary's
// figures as name and value rows.
#pragma once

#include "merlist/merch_columns.h"
#include "merlist/merch_options.h"

namespace qvm {

class DataFile;
class PrinterPort;

// The item rows' file of the job, its header row written; none without the
// export setting.
DataFile* open_merch_data_file(PrinterPort& printer, const MerchPrintFlags& flags);

// The row of one printed item: the same values its line prints, as plain
// data (numbers in full, dates as ISO 8601, texts without their padding).
void add_merch_data_row(DataFile& data, const MerchPrintFlags& flags, long record_number,
                        const MerchandiseRecord& record, const MerchandiseFigures& figures);

// The totals summary's file of the job (none without the export setting).
void add_merch_totals_file(PrinterPort& printer, const MerchListTotals& totals);

}  // namespace qvm
