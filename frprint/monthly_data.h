// The monthly sales report's figures as data, beside the printed page: one
// JSON document (docs/monthly-report.schema.json describes it) and the same
// figures as a CSV file of name and value rows, the names the JSON paths.
// The numbers are those the page prints, at the precision they are worked
// out in (no template, so a figure the page marks with "%" is here whole).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "frprint/monthly_print.h"

namespace qvm {

class PrinterPort;

// The report as the JSON document.
nlohmann::ordered_json monthly_report_data(const MonthlyReportPage& page);

// The document's values as CSV rows: "name,value" and then one row per value,
// named by its path ("members.total", "top_distributors.1.cost").
std::string monthly_report_csv(const nlohmann::ordered_json& data);

// The two data files of the job the page is printed in (none without the
// export setting).
void add_monthly_data_files(PrinterPort& printer, const MonthlyReportPage& page);

}  // namespace qvm
