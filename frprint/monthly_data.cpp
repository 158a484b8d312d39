/*
 * Turns one filled MonthlyReportPage into an ordered JSON document and flattens that document into
 * CSV rows, so both data files come from a single tree of values. add_monthly_data_files is the
 * way in from a print job: it asks the printer for a file, builds the document with
 * monthly_report_data and hands it to monthly_report_csv, which never looks at the page itself. A
 * field added to the document therefore reaches the CSV with no further code. The small
 * conversions choose between null, integer, double and true or false, and the CSV writer picks its
 * text by those same types.
 */
#include "frprint/monthly_data.h"

#include <string>

#include "common/printing/printing.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

using json = nlohmann::ordered_json;

// A number at the precision it was worked out in, as the CSV file writes it
// (data_number): a whole number as an integer, any other as the double
// nearest to those digits, so that the two files hold the same values.
json number_of_text(const std::string& text) {
  if (text.empty()) return nullptr;
  // Fewer than 18 characters, sign included, fit a 64-bit integer, so stoll cannot overflow here.
  // "250" becomes the integer 250; "12.5" has a point and goes to stod.
  if (text.find('.') == std::string::npos && text.size() < 18) return std::stoll(text);
  return std::stod(text);
}
json number(float value) { return number_of_text(data_number(value)); }
json number(double value) { return number_of_text(data_number(value)); }
json typed_number(const std::string& text) { return number(text_value(text)); }
// The first character alone decides: "y" and "Yes" give true, while an empty answer is false just
// like "N".
bool yes(const std::string& answer) {
  return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

// total goes through the float overload of number and the other two through the double one, so
// each is written at its own precision.
json count_with_change(float total, double added, double last_month) {
  return {{"total", number(total)}, {"added", number(added)}, {"last_month", number(last_month)}};
}

// Walks the tree depth first and carries the path down in name. An object adds its key, with a dot
// unless the path is still empty: members, then members.total. An array adds positions counted
// from 1, so the first closed day is closed_days.1. An empty array gives no row at all.
void add_csv_rows(const json& value, const std::string& name, std::string& out) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      add_csv_rows(member, name.empty() ? key : name + "." + key, out);
    }
    return;
  }
  if (value.is_array()) {
    for (std::size_t k = 0; k < value.size(); ++k) {
      add_csv_rows(value[k], name + "." + std::to_string(k + 1), out);
    }
    return;
  }
  append_csv_field(out, name);
  out += ',';
  if (value.is_string()) {
    append_csv_field(out, value.get<std::string>());
  } else if (value.is_boolean()) {
    out += value.get<bool>() ? "true" : "false";
  } else if (value.is_number_float()) {
    // The double nearest to the digits of data_number: the same digits.
    out += data_number(value.get<double>());
  } else {
    // Integers and null end up here: dump writes the bare digits or the word null.
    out += value.dump();
  }
  out += "\r\n";
}

}  // namespace

json monthly_report_data(const MonthlyReportPage& page) {
  const MonthlyCounts& c = page.counts;
  const MonthlyFigures& f = page.figures;
  const ExpenseEntries& e = page.expenses;
  const auto sum = [&](int line) { return number(c.month_sums[static_cast<std::size_t>(line)]); };
  json top = json::array();
  // The front rows are the largest purchases because gather_monthly_counts has sorted the table by
  // cost. row.number was set before that sort, so it still identifies the distributor and is not a
  // rank.
  for (std::size_t k = 0; k < 4 && k < c.distributors.size(); ++k) {
    const DistributorRow& row = c.distributors[k];
    top.push_back({{"number", row.number},
                   {"name", data_text(row.name)},
                   {"quantity", number(row.quantity)},
                   {"cost", number(row.cost)}});
  }
  // ordered_json keeps the keys as listed here, so this is also the order of the CSV rows. The
  // numbers given to sum are line numbers of the daily log, added up over the month by
  // add_daily_logs.
  return {
      {"report", "monthly sales report"},
      {"store",
       {{"number", data_text(page.store_number)},
        {"city", data_text(page.store_city)},
        {"state", data_text(page.store_state)}}},
      {"period",
       {{"month", page.range.month},
        {"year", page.range.year},
        {"first_day", data_date(date_text_of(page.range.first_day_number))},
        {"last_day", data_date(date_text_of(page.range.last_day_number))}}},
      {"report_date", data_date(page.today_text)},
      {"members", count_with_change(c.total_members, page.added.members, page.last_month.members)},
      {"movies", count_with_change(c.total_movies, page.added.movies, page.last_month.movies)},
      {"vcrs", count_with_change(c.total_vcrs, page.added.vcrs, page.last_month.vcrs)},
      {"month_counts",
       {{"movies_rented", sum(26)},
        {"vcrs_rented", sum(27)},
        {"vcr_turndowns", sum(28)},
        {"vcr_reservations", sum(29)},
        {"movie_reservations", sum(30)},
        {"customer_transactions", sum(31)},
        {"business_visits", sum(32)},
        {"employee_training_meetings", sum(33)},
        {"rent_to_own_sales", sum(34)},
        {"calls_made", sum(35)}}},
      {"staff",
       {{"employees", typed_number(e.employee_count)},
        {"trained_employees", typed_number(e.trained_employee_count)}}},
      {"expenses",
       {{"advertising", typed_number(e.advertising_expense)},
        {"labor", typed_number(e.labor_expense)},
        {"rent", typed_number(e.rent_expense)}}},
      {"revenues_and_costs",
       {{"movie_rental_revenue", sum(1)},
        {"vcr_rental_revenue", sum(2)},
        {"membership_sales_revenue", sum(3)},
        {"merchandise_sales_revenue", number(f.merchandise_sales)},
        {"rent_to_own_payments_received", sum(8)},
        {"total_sales", number(f.total_sales)},
        {"merchandise_cost", number(f.merchandise_cost)},
        {"rent_to_own_half", sum(40)},
        {"net_sales", number(f.net_sales)}}},
      {"payments",
       {{"royalty_percent", typed_number(page.royalty_percent)},
        {"royalty", number(f.royalty_payment)},
        {"advertising_percent", typed_number(page.advertising_percent)},
        {"advertising", number(f.advertising_payment)}}},
      {"previous_month_net_profit", typed_number(e.previous_month_net_profit)},
      {"included",
       {{"newsletter", yes(e.newsletter_included)},
        {"weekly_summary", yes(e.weekly_summary_included)},
        {"income_statement", yes(e.income_statement_included)}}},
      {"top_distributors", top},
      {"closed_days", c.closed_days},
  };
}

std::string monthly_report_csv(const json& data) {
  std::string out = "name,value\r\n";
  // The empty name marks the root and keeps a leading dot off the top-level keys.
  add_csv_rows(data, "", out);
  return out;
}

void add_monthly_data_files(PrinterPort& printer, const MonthlyReportPage& page) {
  DataFile* document = printer.open_data_file(".json");
  // Leaving here also spares the work of building the document.
  if (document == nullptr) return;
  const json data = monthly_report_data(page);
  document->write(data.dump(2) + "\n");
  printer.open_data_file(".csv")->write(monthly_report_csv(data));
}

}  // namespace qvm
