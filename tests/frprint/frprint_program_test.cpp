// FRPRINT as a whole, run headless in this process on small fixture stores:
// the printed monthly report against reviewed golden files (and its sums and
// payments against a calculation of the test's own, in whole cents), the
// menu's hand-overs, the editors and FRANCH.DTA.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files/file_lock.h"
#include "common/runtime/program.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/cp437.h"
#include "common/values/print_using.h"
#include "frprint/frprint_program.h"
#include "frprint/monthly_screens.h"
#include "tests/fixtures/frprint/franchise_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/golden.h"
#include "tests/support/pause_watching_console.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

using namespace franchise_fixture;

constexpr const char* today = "04-10-2026";

fs::path golden_path(const std::string& name) {
  return fs::path(QVM_TEST_DIR) / "golden" / "frprint" / name;
}

// Compares `actual` with the golden file, or rewrites it in the regenerate
// mode of scripts/regen_frprint_golden.sh.
void expect_golden(const std::string& name, const std::string& actual) {
  EXPECT_TRUE(test_support::matches_golden(golden_path(name), actual,
                                           "scripts/regen_frprint_golden.sh",
                                           test_support::GoldenRewrite::in_regenerate_mode));
}

// A fixture store in a temporary folder with a settings file naming it.
struct StoreRun {
  StoreRun() {
    store.franchise = sample_franchise();
    store.distributor_names = sample_distributors();
    std::ofstream(dir.path() / "settings.toml")
        << "data_path = \"" << (dir.path() / "data").string() << "/\"\n"
        << "program_path = \"" << (dir.path() / "prog").string() << "/\"\n"
        << "delay_count = 2\n";
  }
  void write() { write_store(dir.path() / "data", store); }
  ProgramRun run(const std::string& keys, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--config",  (dir.path() / "settings.toml").string(),
                                  "--today",   today,
                                  "--keys",    keys,
                                  "--printer", "file:" + printer().string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(frprint_program(), args);
  }
  fs::path data(const std::string& name) const { return dir.path() / "data" / name; }
  fs::path printer() const { return dir.path() / "printer.prn"; }
  std::string printed() const { return read_file(printer()); }

  TempDir dir{"qvm-frprint"};
  Store store;
};

// ------------------------------------------------------------------ the fixture months

// A day's figures in whole cents (amounts) or units (counts), from the day
// number and a scale, so that every day differs.
struct DayFigures {
  std::map<int, long> cents;   // money lines
  std::map<int, long> counts;  // count lines 23..35
};

DayFigures day_figures(int day, long scale) {
  DayFigures f;
  f.cents[1] = scale * (21000 + 137 * day);  // movie rentals
  f.cents[2] = scale * (1990 + 995 * (day % 3));
  f.cents[3] = scale * (day % 4 == 0 ? 2000 : 0);
  f.cents[4] = scale * (day % 5 == 0 ? 24995 : 0);
  f.cents[5] = scale * (995 * (day % 2));
  f.cents[6] = scale * (499 * (day % 4));
  f.cents[7] = scale * (75 * (10 + day));
  f.cents[8] = scale * (day % 7 == 0 ? 2500 : 0);
  f.cents[36] = f.cents[4] * 70 / 100;
  f.cents[37] = f.cents[5] * 40 / 100;
  f.cents[38] = f.cents[6] / 2;
  f.cents[39] = f.cents[7] * 45 / 100;
  f.cents[40] = f.cents[8] / 2;
  for (int line = 26; line <= 35; ++line) f.counts[line] = (day * line) % 17;
  return f;
}

std::string money(long cents) {
  const long whole = std::labs(cents) / 100;
  const long part = std::labs(cents) % 100;
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld.%02ld", cents < 0 ? "-" : "", whole, part);
  return text;
}

LogLines log_lines(const DayFigures& f) {
  LogLines lines;
  for (const auto& [line, cents] : f.cents) lines[line] = money(cents);
  for (const auto& [line, count] : f.counts) lines[line] = std::to_string(count);
  return lines;
}

std::string log_name(int month, int day, int yy) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d-%02d-%02d.LOG", month, day, yy);
  return name;
}

// What the page must say, worked out in whole cents from the fixture.
struct Expected {
  std::map<int, long> sums;  // line -> cents (money) or units (counts)
  std::vector<int> closed;
};

void add_logs(StoreRun& r, Expected& e, int month, int yy, int days, long scale,
              const std::vector<int>& closed) {
  for (int d = 1; d <= days; ++d) {
    if (std::find(closed.begin(), closed.end(), d) != closed.end()) continue;
    const DayFigures f = day_figures(d, scale);
    r.store.logs[log_name(month, d, yy)] = log_lines(f);
    for (const auto& [line, cents] : f.cents) e.sums[line] += cents;
    for (const auto& [line, count] : f.counts) e.sums[line] += count;
  }
  e.closed = closed;
}

// Half a cent and more rounds away from zero, as the printed figures do.
long percent_of(long cents, long tenths_of_percent) {
  const long q = cents * tenths_of_percent;  // in thousandths of a cent
  return q >= 0 ? (q + 500) / 1000 : -((-q + 500) / 1000);
}

// The figure a label's line shows, read back from the page.
double printed_figure(const std::string& page, const std::string& label) {
  const auto at = page.find(label);
  if (at == std::string::npos) return -1e300;
  std::string value = page.substr(at + label.size(), page.find('\r', at) - at - label.size());
  std::string digits;
  for (char c : value)
    if (c != ' ' && c != '$') digits += c;
  return std::stod(digits);
}

void expect_figures(const std::string& page, const Expected& e) {
  const auto sum = [&](int line) {
    const auto it = e.sums.find(line);
    return it == e.sums.end() ? 0L : it->second;
  };
  const long merchandise = sum(4) + sum(5) + sum(6) + sum(7);
  const long total = sum(8) + sum(1) + sum(2) + sum(3) + merchandise;
  const long cost = sum(36) + sum(37) + sum(38) + sum(39);
  const long net = total - sum(40) - cost;
  const std::vector<std::pair<std::string, long>> money_lines{
      {"Movie Rental Revenue:  ", sum(1)},
      {"VCR Rental Revenue:  ", sum(2)},
      {"Membership Sales Revenue:  ", sum(3)},
      {"Merchandise Sales Revenue (New & Used):  ", merchandise},
      {"Rent-To-Own Payments Received:  ", sum(8)},
      {"Total Sales (lines 1 through 5):  ", total},
      {"Total Cost of Merchandise Purchased for Resale:  ", cost},
      {"50% of Rent-To-Own Payments Received:  ", sum(40)},
      {"Net Sales (Subtract lines 7 & 8 from line 6):  ", net},
      {"Franchise Royalty Payment:  ", percent_of(net, 65)},      // 6.5 %
      {"Franchise Advertising Payment:  ", percent_of(net, 20)},  // 2 %
  };
  for (const auto& [label, cents] : money_lines)
    EXPECT_NEAR(printed_figure(page, label), static_cast<double>(cents) / 100, 0.001) << label;
  EXPECT_EQ(printed_figure(page, "Total Number of Movies Rented This Month:  "), sum(26));
  EXPECT_EQ(printed_figure(page, "# of Calls Made:  "), sum(35));
  std::string closed = "Closed:";
  for (int d : e.closed) closed += "  " + std::to_string(d);
  EXPECT_NE(page.find(closed + "\x0c\r\n"), std::string::npos) << closed;
}

const char* const expenses_keys =
    "125.5{Enter}2400{Enter}1850{Enter}3100.25{Enter}Y{Enter}Y{Enter}6{Enter}4{Enter}N{Enter}";

// Menu choice 1, the month and year, the expenses, then Esc through the
// gathering, the verify screen and the check-printer screen.
std::string report_keys(const std::string& month, const std::string& year) {
  return "1" + month + "{Enter}" + year + "{Enter}{Esc}" + expenses_keys + "{Esc}{Esc}{Enter}";
}

void add_store_basics(StoreRun& r) {
  r.store.player_statuses = {"I", "O", "O", "R", "I"};
  r.store.customers[1] = {
      {"1", "12-31-2026"}, {"1", "01-15-2026"}, {"0", "12-31-2026"}, {"1", "03-31-2026"}};
  r.store.customers[2] = {{"1", "07-04-2027"}};
}

// The fixture months of the golden pages.
struct MonthlyCase {
  const char* name;
  const char* month;
  const char* year;
  void (*set_up)(StoreRun&, Expected&);
};
const MonthlyCase monthly_cases[] = {
    // A 31-day month with closed days and purchases from five distributors.
    {"monthly_march_closed_days", "3", "26",
     [](StoreRun& r, Expected& e) {
       add_store_basics(r);
       r.store.copies = {
           {"03-02-2026", "59.95", "1"},      {"03-05-2026", "64.50", "2"},
           {"03-09-2026", "24.95", "3"},      {"03-12-2026", "89.95", "1"},
           {"03-20-2026", "14.99", "5"},      {"03-31-2026", "39.95", "6"},
           {"04-01-2026", "99.95", "6"},      {"02-28-2026", "99.95", "3"},
           {"01-10-2024", "45.00", "2"},      {"03-15-2026", "19.95", "1", "O"},
           {"03-16-2026", "29.95", "2", "S"},
       };
       add_logs(r, e, 3, 26, 31, 1, {1, 15, 29});
     }},
    // February of a leap year: 29 days read, and only two distributors
    // bought anything.
    {"monthly_february_leap_year", "2", "24",
     [](StoreRun& r, Expected& e) {
       add_store_basics(r);
       r.store.copies = {{"02-29-2024", "49.95", "4"},
                         {"02-01-2024", "12.50", "7"},
                         {"03-01-2024", "99.00", "4"}};
       add_logs(r, e, 2, 24, 29, 1, {});
       r.store.logs[log_name(3, 1, 24)] = {{1, "99999.99"}};  // the next month
     }},
    // No logs at all: every day closed, zero sums; and an empty corporate
    // office.
    {"monthly_june_no_logs_empty_corporate", "6", "26",
     [](StoreRun& r, Expected& e) {
       add_store_basics(r);
       for (int line = 8; line <= 12; ++line) r.store.franchise.line(line).clear();
       for (int d = 1; d <= 30; ++d) e.closed.push_back(d);
     }},
    // Costs above sales: a negative net sales and negative payments.
    {"monthly_may_negative_net_sales", "5", "26",
     [](StoreRun& r, Expected& e) {
       add_store_basics(r);
       add_logs(r, e, 5, 26, 3, 1, {});
       r.store.logs[log_name(5, 4, 26)] = {{36, "2500.00"}, {39, "1234.56"}};
       e.sums[36] += 250000;
       e.sums[39] += 123456;
       for (int d = 5; d <= 31; ++d) e.closed.push_back(d);
     }},
};

// Month `c` written into `r`'s store and its report run.
ProgramRun run_month(const MonthlyCase& c, StoreRun& r, Expected& e,
                     const std::vector<std::string>& more = {}) {
  c.set_up(r, e);
  r.write();
  return r.run(report_keys(c.month, c.year), more);
}

TEST(MonthlyReportGolden, PrintedPagesMatchAndAddUp) {
  for (const MonthlyCase& c : monthly_cases) {
    SCOPED_TRACE(c.name);
    StoreRun r;
    Expected e;
    const ProgramRun run = run_month(c, r, e);
    EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages << run.screen;
    EXPECT_NE(run.screen.find("PRINT FRANCHISE REPORTS MENU"), std::string::npos)
        << "back at the menu\n"
        << run.screen;
    const std::string page = r.printed();
    expect_golden(std::string(c.name) + ".prn", page);
    expect_figures(page, e);
  }
}

// ------------------------------------------------------------------ the data files

// Each printed figure and the JSON value it comes from: the line's label, its
// print format, and the value's place in the document.
struct FigureSource {
  const char* label;
  const char* format;
  const char* pointer;
};
const FigureSource figure_sources[] = {
    {"Members Added This Month:  ", "     ####", "/members/added"},
    {"Total Number of Members:  ", "    #####", "/members/total"},
    {"Movies Added This Month:  ", "     ####", "/movies/added"},
    {"Total Number of Movies:  ", "    #####", "/movies/total"},
    {"Rental VCRs Added This Month:  ", "      ###", "/vcrs/added"},
    {"Total Number of Rental VCRs:  ", "      ###", "/vcrs/total"},
    {"Total Number of Movies Rented This Month:  ", "   ######", "/month_counts/movies_rented"},
    {"Total Number of VCRs Rented This Month:  ", "    #####", "/month_counts/vcrs_rented"},
    {"# of VCR Rental Turndowns:  ", "      ###", "/month_counts/vcr_turndowns"},
    {"# of VCR Reservations Made:  ", "    #####", "/month_counts/vcr_reservations"},
    {"# of Movie Reservations Made:  ", "    #####", "/month_counts/movie_reservations"},
    {"# of Customer Transactions:  ", "   ######", "/month_counts/customer_transactions"},
    {"# of Business Visits:  ", "      ###", "/month_counts/business_visits"},
    {"# of Employee Training Meetings:  ", "       ##", "/month_counts/employee_training_meetings"},
    {"# of Rent To Own Sales:  ", "     ####", "/month_counts/rent_to_own_sales"},
    {"# of Calls Made:  ", "     ####", "/month_counts/calls_made"},
    {"# of Employees:  ", "       ##", "/staff/employees"},
    {"# of Trained Employees:  ", "       ##", "/staff/trained_employees"},
    {"Monthly Advertising Expense:  ", " $$###.##", "/expenses/advertising"},
    {"Monthly Labor Expense:  ", " $$###.##", "/expenses/labor"},
    {"Monthly Rent Expense:  ", " $$###.##", "/expenses/rent"},
    {"Movie Rental Revenue:  ", "$$####.##", "/revenues_and_costs/movie_rental_revenue"},
    {"VCR Rental Revenue:  ", " $$###.##", "/revenues_and_costs/vcr_rental_revenue"},
    {"Membership Sales Revenue:  ", " $$###.##", "/revenues_and_costs/membership_sales_revenue"},
    {"Merchandise Sales Revenue (New & Used):  ", "$$####.##",
     "/revenues_and_costs/merchandise_sales_revenue"},
    {"5.                      Rent-To-Own Payments Received:  ", " $$###.##",
     "/revenues_and_costs/rent_to_own_payments_received"},
    {"Total Sales (lines 1 through 5):  ", "$$####.##", "/revenues_and_costs/total_sales"},
    {"Total Cost of Merchandise Purchased for Resale:  ", "$$####.##",
     "/revenues_and_costs/merchandise_cost"},
    {"50% of Rent-To-Own Payments Received:  ", "$$####.##",
     "/revenues_and_costs/rent_to_own_half"},
    {"Net Sales (Subtract lines 7 & 8 from line 6):  ", "$$####.##",
     "/revenues_and_costs/net_sales"},
    {"Franchise Royalty Payment:  ", " $$###.##", "/payments/royalty"},
    {"Franchise Advertising Payment:  ", " $$###.##", "/payments/advertising"},
    {"Net Profit for Previous Month:  ", "$$####.##", "/previous_month_net_profit"},
};

// The text a label's line shows after the label.
std::string printed_value(const std::string& page, const std::string& label) {
  const auto at = page.find(label);
  if (at == std::string::npos) return "(no line " + label + ")";
  return page.substr(at + label.size(), page.find('\r', at) - at - label.size());
}

// The CSV file's rows: "name,value", then the document's values by path.
void expect_csv_holds(const std::vector<std::vector<std::string>>& rows,
                      const nlohmann::ordered_json& value, const std::string& name,
                      std::size_t& next) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      expect_csv_holds(rows, member, name.empty() ? key : name + "." + key, next);
    }
  } else if (value.is_array()) {
    for (std::size_t k = 0; k < value.size(); ++k) {
      expect_csv_holds(rows, value[k], name + "." + std::to_string(k + 1), next);
    }
  } else {
    ASSERT_LT(next, rows.size()) << name;
    const std::vector<std::string>& row = rows[next++];
    ASSERT_EQ(row.size(), 2u) << name;
    EXPECT_EQ(row[0], name);
    if (value.is_number()) {
      EXPECT_EQ(std::stod(row[1]), value.get<double>()) << name;
    } else if (value.is_boolean()) {
      EXPECT_EQ(row[1], value.get<bool>() ? "true" : "false") << name;
    } else {
      EXPECT_EQ(row[1], value.get<std::string>()) << name;
    }
  }
}

// Every fixture month again with the data files on, and one month whose
// movie rentals overflow their format: the same printed page, a JSON document
// that holds to its schema with every printed figure (the true value where
// the page shows the overflow mark), and a CSV file of the same values.
TEST(MonthlyReportData, JsonAndCsvHoldThePrintedFigures) {
  std::vector<MonthlyCase> cases(std::begin(monthly_cases), std::end(monthly_cases));
  cases.push_back({"overflowing movie rentals", "7", "26", [](StoreRun& r, Expected&) {
                     add_store_basics(r);
                     r.store.logs[log_name(7, 2, 26)] = {{1, "123456.78"}, {36, "0.015"}};
                   }});
  const fs::path schema = fs::path(QVM_SOURCE_DIR) / "docs" / "monthly-report.schema.json";
  for (const MonthlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRun r;
    Expected e;
    const fs::path out = r.dir.path() / "out";
    const ProgramRun run = run_month(c, r, e, {"--export", "dir:" + out.string()});
    ASSERT_EQ(run.exit_status, exit_status::normal) << run.messages << run.screen;
    const std::string page = r.printed();
    const fs::path golden = golden_path(std::string(c.name) + ".prn");
    if (fs::exists(golden)) {
      EXPECT_EQ(page, read_file(golden)) << "the same printed bytes";
    }

    const auto documents = test_support::files_ending(out, ".json");
    const auto csv_files = test_support::files_ending(out, ".csv");
    ASSERT_EQ(documents.size(), 1u);
    ASSERT_EQ(csv_files.size(), 1u);
    EXPECT_EQ(documents[0].filename().string().rfind("monthly-summary-", 0), 0u) << documents[0];
    EXPECT_EQ(test_support::schema_problems(schema, documents[0]), "");
    // In the document's order, which the CSV rows follow.
    const nlohmann::ordered_json data = nlohmann::ordered_json::parse(read_file(documents[0]));
    for (const FigureSource& f : figure_sources) {
      const double value = data.at(nlohmann::ordered_json::json_pointer(f.pointer)).get<double>();
      EXPECT_EQ(print_using(f.format, {UsingValue::dbl(value)}), printed_value(page, f.label))
          << f.pointer << " " << value;
    }
    for (const auto& [label, pointer] :
         {std::pair{"Newsletter (Y/N):  ", "/included/newsletter"},
          std::pair{"Weekly Sales & Cash Summary Included:  ", "/included/weekly_summary"},
          std::pair{"From Previous Month Included:  ", "/included/income_statement"}}) {
      const bool yes = data.at(nlohmann::ordered_json::json_pointer(pointer)).get<bool>();
      EXPECT_EQ(printed_value(page, label), yes ? "        Y" : "        N") << pointer;
    }
    for (std::size_t k = 0; k < 4; ++k) {
      const nlohmann::ordered_json& row = data["top_distributors"][k];
      const std::string line = print_using(
          "     Distributor:  \\                  \\     Quanity: ####     Cost: $$####.##",
          {UsingValue::text(utf8_to_cp437(row["name"].get<std::string>())),
           UsingValue::dbl(row["quantity"].get<double>()),
           UsingValue::dbl(row["cost"].get<double>())});
      EXPECT_NE(page.find(line + "\r\n"), std::string::npos) << line;
    }
    std::string closed = "Closed:";
    for (const int day : data["closed_days"].get<std::vector<int>>()) {
      closed += "  " + std::to_string(day);
    }
    EXPECT_NE(page.find(closed + "\x0c"), std::string::npos) << closed;

    const auto rows = test_support::read_csv_rows(csv_files[0]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "value"}));
    std::size_t next = 1;
    expect_csv_holds(rows, data, "", next);
    EXPECT_EQ(next, rows.size());

    if (std::string(c.name) == "overflowing movie rentals") {
      EXPECT_EQ(printed_value(page, "Movie Rental Revenue:  "), "%$123456.78");
      EXPECT_EQ(data["revenues_and_costs"]["movie_rental_revenue"].get<double>(), 123456.78);
      // Half a cent of cost is kept, where the page shows whole cents.
      EXPECT_EQ(data["revenues_and_costs"]["merchandise_cost"].get<double>(), 0.015);
    }
    if (std::string(c.name) == "monthly_may_negative_net_sales") {
      EXPECT_LT(data["revenues_and_costs"]["net_sales"].get<double>(), 0);
      EXPECT_LT(data["payments"]["royalty"].get<double>(), 0);
    }
  }
}

// A report left at the check-printer screen or by a failing printer leaves
// no data file; FRANCH.DTA is saved before the check-printer screen as ever.
TEST(MonthlyReportData, AnUnfinishedReportLeavesNoDataFile) {
  for (const auto& [keys, printer] :
       {std::pair{std::string("13{Enter}26{Enter}{Esc}{Esc}{Esc}{Esc}"), std::string()},
        std::pair{report_keys("3", "26"), std::string("command:exit 3")}}) {
    StoreRun r;
    r.write();
    const fs::path out = r.dir.path() / "out";
    std::vector<std::string> more{"--export", "dir:" + out.string()};
    if (!printer.empty()) more.insert(more.end(), {"--printer", printer});
    r.run(keys, more);
    EXPECT_TRUE(test_support::files_ending(out, ".json").empty()) << keys;
    EXPECT_TRUE(test_support::files_ending(out, ".csv").empty()) << keys;
    EXPECT_TRUE(test_support::files_ending(out, ".part").empty()) << keys;
  }
}

// ------------------------------------------------------------------ one run, FRANCH.DTA

TEST(MonthlyReport, SavesThisMonthsTotalsAndASecondReportStartsFromTheSameLastMonth) {
  StoreRun r;
  add_store_basics(r);
  r.store.copies = {{"03-02-2026", "59.95", "1"}, {"03-05-2026", "64.50", "2", "O"}};
  r.write();
  const ProgramRun run = r.run(report_keys("3", "26") + report_keys("3", "26"));
  EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
  const std::string both = r.printed();
  const auto second = both.find("\x12\x1b\x32\r\n", 1);
  ASSERT_NE(second, std::string::npos) << "two pages";
  EXPECT_EQ(both.substr(0, second), both.substr(second)) << "the same page twice";
  // Three members (one whose membership runs to the month's last day) against
  // last month's five, in both reports.
  EXPECT_EQ(printed_figure(both.substr(second), "Members Added This Month:  "), -2);
  EXPECT_EQ(printed_figure(both.substr(second), "Movies Added This Month:  "), 2 - 6);
  const FranchiseInfo saved = load_franchise_info(r.data("FRANCH.DTA").string());
  EXPECT_EQ(saved[FranchiseLine::last_month_members], "3");
  EXPECT_EQ(saved[FranchiseLine::last_month_movies], "2");
  EXPECT_EQ(saved[FranchiseLine::last_month_vcrs], "4");
  EXPECT_EQ(saved[FranchiseLine::spare_line], "SPARE 1");
}

TEST(MonthlyReport, EscWhileGatheringOrAtTheCheckPrinterScreen) {
  {
    StoreRun r;
    r.store.copies = {{"03-02-2026", "59.95", "1"}, {"03-05-2026", "64.50", "2"}};
    r.write();
    const std::string before = read_file(r.data("FRANCH.DTA"));
    const ProgramRun run = r.run("13{Enter}26{Enter}{Esc}{Esc}{Busy}{Esc}");
    EXPECT_NE(run.screen.find("PRINT FRANCHISE REPORTS MENU"), std::string::npos) << run.screen;
    EXPECT_EQ(read_file(r.data("FRANCH.DTA")), before) << "nothing saved";
    EXPECT_FALSE(fs::exists(r.printer())) << "nothing printed";
  }
  StoreRun r;
  r.write();
  const ProgramRun run = r.run("13{Enter}26{Enter}{Esc}{Esc}{Esc}{Esc}");
  EXPECT_NE(run.screen.find("PRINT FRANCHISE REPORTS MENU"), std::string::npos) << run.screen;
  EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string())[FranchiseLine::last_month_members],
            "0")
      << "saved before the check-printer screen";
  EXPECT_FALSE(fs::exists(r.printer()));
}

// A delivered report says where it went: a line on standard output, the
// print log, and "Printed ..." on the menu's help row until the next key.
TEST(MonthlyReport, EveryReportSaysWhereItWent) {
  test_support::TempDir state_home;
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string saved_text = saved != nullptr ? saved : "";
  ::setenv("XDG_STATE_HOME", state_home.path().c_str(), 1);
  StoreRun r;
  r.write();
  const ProgramRun printed = r.run(report_keys("3", "26"));
  const ProgramRun next_key = r.run(report_keys("3", "26") + "{Down}");
  if (saved != nullptr) {
    ::setenv("XDG_STATE_HOME", saved_text.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  const std::string where = r.printer().string();
  EXPECT_EQ(printed.output, "FRPRINT: MONTHLY SUMMARY: 1 page to " + where + "\n");
  EXPECT_EQ(screen_row(printed.video, 23),
            ("Printed 1 page to " + where + std::string(80, ' ')).substr(0, 80));
  EXPECT_EQ(screen_row(next_key.video, 23), std::string(80, ' ')) << "gone at the next key";

  const std::string log = read_file(state_home.path() / "qvm" / "prints.log");
  const std::string delivered_line = "FRPRINT\tMONTHLY SUMMARY\t1 page\t" +
                                     std::to_string(fs::file_size(r.printer()) / 2) + " bytes\t" +
                                     where + "\tdelivered\n";
  EXPECT_NE(log.find(delivered_line), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// With --require-report a headless run that delivers no report fails with
// its own status, naming the screen its keys ran out on.
TEST(MonthlyReport, RequireReportFailsARunThatPrintedNothing) {
  const struct {
    std::string keys;
    int status;
    std::string message;
  } cases[] = {
      {"13{Enter}26{Enter}{Esc}{Esc}{Esc}", exit_status::no_report,
       "frprint: no report was delivered: the keys ran out on the screen CHECK PRINTER\n"},
      {"1", exit_status::no_report,
       "frprint: no report was delivered: the keys ran out on the screen PRINT MONTHLY SALES "
       "REPORT\n"},
      {report_keys("3", "26"), exit_status::normal, ""},
  };
  for (const auto& c : cases) {
    StoreRun r;
    r.write();
    const ProgramRun run = r.run(c.keys, {"--require-report"});
    EXPECT_EQ(run.exit_status, c.status) << c.keys;
    EXPECT_EQ(run.messages, c.message) << c.keys;
  }
}

TEST(MonthlyReport, F10GoesOneScreenBack) {
  struct Case {
    const char* keys;
    const char* title;
    const char* on_screen;
  };
  for (const Case& c : {Case{"1{F10}", "PRINT FRANCHISE REPORTS MENU", "1 - Print Monthly"},
                        Case{"1{Esc}{F10}", "PRINT MONTHLY SALES REPORT", "Enter Month of Report:"},
                        Case{"13{Enter}26{Enter}{Esc}{Esc}{F10}", "PRINT MONTHLY SALES REPORT",
                             "ADVERTISING EXPENSE:"}}) {
    SCOPED_TRACE(c.keys);
    StoreRun r;
    r.write();
    const std::string before = read_file(r.data("FRANCH.DTA"));
    const ProgramRun run = r.run(c.keys);
    EXPECT_NE(run.screen.find("  " + std::string(c.title) + "  "), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find(c.on_screen), std::string::npos) << run.screen;
    EXPECT_EQ(read_file(r.data("FRANCH.DTA")), before);
  }
}

// ------------------------------------------------------------------ the menu

TEST(FranchiseMenu, ChoicesAndHandOvers) {
  struct Case {
    const char* keys;
    int status;
    const char* started;  // relative to the store folder, or a bare name
    const char* on_screen;
  };
  const Case cases[] = {
      {"2", exit_status::program_started, "WKSUMM.EXE", "PROCEEDING TO WEEKLY REPORT"},
      {"{Esc}", exit_status::program_started, "prog/FRMENU.EXE",
       "RETURNING TO FRANCHISE REPORTS MENU"},
      {"5", exit_status::normal, "", "TOO LARGE!"},
      {"9", exit_status::normal, "", "TOO LARGE!"},
      {"{Enter}", exit_status::normal, "", "Enter Selection -> ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StoreRun r;
    r.write();
    const ProgramRun run = r.run(c.keys);
    EXPECT_EQ(run.exit_status, c.status) << run.messages;
    const std::string started = *c.started == 'p' ? (r.dir.path() / c.started).string() : c.started;
    EXPECT_EQ(run.started, started);
    EXPECT_NE(run.screen.find(c.on_screen), std::string::npos) << run.screen;
  }
}

TEST(FranchiseMenu, MissingFranchiseFileIsTheErrorScreen) {
  StoreRun r;
  r.write();
  fs::remove(r.data("FRANCH.DTA"));
  const ProgramRun run = r.run("");
  EXPECT_NE(run.screen.find("FRANCH.DTA"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("53"), std::string::npos) << run.screen;
}

// ------------------------------------------------------------------ the editors

// Every form switches Caps Lock on, so the scripts type letters in lower case
// to have them arrive in upper case, as a clerk's would.
// A letter arrives in upper case while Caps Lock is on, whatever its case at
// the terminal (Shift or the terminal's own Caps Lock); with the program's
// Caps Lock switched off, letters are stored as typed.
TEST(FranchiseEditors, TypedCapitalsStayCapitals) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"Upper", "UPPER"},
      {"SHELBYVILLE", "SHELBYVILLE"},
      {"shelbyville", "SHELBYVILLE"},
      {"{CapsLock}Upper", "Upper"},
      {"{CapsLock}{CapsLock}uP", "UP"},
  };
  for (const auto& c : cases) {
    StoreRun r;
    r.write();
    const ProgramRun run = r.run(std::string("3{Enter}") + c.typed + "{Enter}{Esc}");
    EXPECT_EQ(run.exit_status, exit_status::normal) << c.typed << run.messages;
    EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string())[FranchiseLine::store_city],
              c.stored)
        << c.typed;
  }
}

TEST(FranchiseEditors, AbortForgetsTheEditAndEscSaves) {
  StoreRun r;
  r.write();
  const std::string before = read_file(r.data("FRANCH.DTA"));
  // Store editor: a new city, F10; back in: the file's city is shown.
  const ProgramRun aborted = r.run("3{Enter}shelbyville{Enter}{F10}3");
  EXPECT_EQ(read_file(r.data("FRANCH.DTA")), before) << "F10 saves nothing";
  EXPECT_EQ(aborted.screen.find("SHELBYVILLE"), std::string::npos) << aborted.screen;
  EXPECT_NE(aborted.screen.find("SPRINGFIELD"), std::string::npos) << aborted.screen;

  // Esc saves the five store values; the other lines, the spare one too,
  // stay as they were.
  const ProgramRun saved = r.run("3{Enter}shelbyville{Enter}{Enter}7.25{Enter}{Esc}");
  EXPECT_EQ(saved.exit_status, exit_status::normal) << saved.messages;
  FranchiseInfo expected = r.store.franchise;
  expected[FranchiseLine::store_city] = "SHELBYVILLE";
  expected[FranchiseLine::royalty_percent] = "7.25";
  EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string()), expected);

  // Corporate editor: Esc saves lines 8 to 12, and the page's corporate line
  // follows at once.
  const ProgramRun corporate =
      r.run("4{Enter}{Enter}{Enter}oh{Enter}{Esc}" + report_keys("3", "26"));
  EXPECT_EQ(corporate.exit_status, exit_status::normal) << corporate.messages;
  expected[FranchiseLine::corporate_state] = "OH";
  EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string()).lines, [&] {
    FranchiseInfo e = expected;
    e[FranchiseLine::last_month_members] = "0";
    e[FranchiseLine::last_month_movies] = "0";
    e[FranchiseLine::last_month_vcrs] = "0";
    return e.lines;
  }());
  EXPECT_NE(r.printed().find("INDIANAPOLIS, OH  46204"), std::string::npos);
}

// An edit abandoned with F10 never reaches the paper: the report prints and
// computes with the file's values, in both editors.
TEST(FranchiseEditors, AbandonedEditsAreNotPrinted) {
  StoreRun r;
  Expected e;
  add_logs(r, e, 3, 26, 2, 1, {});
  r.write();
  const std::string before = read_file(r.data("FRANCH.DTA"));
  const ProgramRun run =
      r.run("3{Enter}zzz{Enter}{Enter}10{Enter}{F10}4{Enter}{Enter}{Enter}oh{F10}" +
            report_keys("3", "26"));
  EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
  const std::string page = r.printed();
  EXPECT_NE(page.find("# 1042  SPRINGFIELD, ILLINOIS"), std::string::npos) << page;
  EXPECT_EQ(page.find("ZZZ"), std::string::npos) << page;
  EXPECT_NE(page.find("INDIANAPOLIS, INDIANA  46204"), std::string::npos) << page;
  const long net = e.sums[8] + e.sums[1] + e.sums[2] + e.sums[3] + e.sums[4] + e.sums[5] +
                   e.sums[6] + e.sums[7] - e.sums[40] - e.sums[36] - e.sums[37] - e.sums[38] -
                   e.sums[39];
  EXPECT_NEAR(printed_figure(page, "Franchise Royalty Payment:  "),
              static_cast<double>(percent_of(net, 65)) / 100, 0.001)
      << "the file's 6.5 %, not the abandoned 10 %";
  const FranchiseInfo saved = load_franchise_info(r.data("FRANCH.DTA").string());
  EXPECT_EQ(saved[FranchiseLine::store_city], "SPRINGFIELD");
  EXPECT_EQ(saved[FranchiseLine::royalty_percent], "6.5");
  EXPECT_EQ(saved[FranchiseLine::corporate_state], "INDIANA");
  EXPECT_NE(read_file(r.data("FRANCH.DTA")), before) << "the report saved the month's totals";
}

TEST(FranchiseEditors, CommaAndDoubleQuoteAreRefusedWithAMessage) {
  StoreRun r;
  r.write();
  const ProgramRun run = r.run("4acme, inc\"");
  EXPECT_NE(run.screen.find("COMMAS AND DOUBLE QUOTES NOT ALLOWED!"), std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find("ACME INC"), std::string::npos) << "the field stays open\n"
                                                            << run.screen;
  const ProgramRun saved = r.run("4acme, inc{Enter}{Esc}");
  EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string())[FranchiseLine::corporate_name],
            "ACME INC");
}

// FRANCH.DTA holds one value a line and ends at a Ctrl-Z: no text field of
// the two editors takes a control character, typed or played by a macro;
// each is refused with the beep, and the field stays open.
TEST(FranchiseEditors, ControlCharactersAreRefusedInEveryTextField) {
  struct Field {
    const char* editor;  // the menu key
    int enters;          // Enters from the first field to this one
    FranchiseLine line;
  };
  const Field fields[] = {
      {"3", 1, FranchiseLine::store_city},     {"3", 2, FranchiseLine::store_state},
      {"4", 0, FranchiseLine::corporate_name}, {"4", 1, FranchiseLine::corporate_address},
      {"4", 2, FranchiseLine::corporate_city}, {"4", 3, FranchiseLine::corporate_state},
  };
  // A terminal's Ctrl-A, Ctrl-G, line feed, form feed, Ctrl-Z, Ctrl-_ and
  // DEL, NUL, and a macro of a line feed and a Ctrl-Z.
  const char* const controls[] = {"{Chr-1}",  "{Chr-7}",   "{Chr-10}", "{Chr-12}", "{Chr-26}",
                                  "{Chr-31}", "{Chr-127}", "{Chr-0}",  "{Alt-1}"};
  for (const Field& f : fields) {
    for (const char* control : controls) {
      SCOPED_TRACE(std::string(f.editor) + " line " + std::to_string(static_cast<int>(f.line)) +
                   " " + control);
      StoreRun r;
      std::ofstream(r.dir.path() / "settings.toml", std::ios::app)
          << "[macros]\nalt_1 = \"{Chr-10}{Chr-26}\"\n";
      r.write();
      std::string keys = f.editor;
      for (int k = 0; k < f.enters; ++k) keys += "{Enter}";
      const ProgramRun run = r.run(keys + "ab" + control + "c{Enter}{Esc}");
      EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
      const std::string bytes = read_file(r.data("FRANCH.DTA"));
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), franchise_line_count) << bytes;
      for (char c : bytes) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= ' ' || c == '\r' || c == '\n')
            << static_cast<int>(c);
      }
      EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string())[f.line], "ABC");
      // Both readers of the file start on it.
      EXPECT_EQ(r.run("").exit_status, exit_status::normal);
    }
  }
}

// The editor's save waits while another station holds FRANCH.DTA, and Esc
// gives the wait up for the menu with nothing written; a read-only
// FRANCH.DTA is the error screen naming it.
TEST(FranchiseEditors, SaveWaitsForTheOtherStationAndRefusesAReadOnlyFile) {
  StoreRun r;
  r.write();
  const std::string before = read_file(r.data("FRANCH.DTA"));
  {
    ExclusiveFileLock other;
    ASSERT_TRUE(other.try_lock(r.data("FRANCH.DTA").string(), LockedFile::replaced_by_rename));
    const ProgramRun waited = r.run("3{Enter}shelbyville{Enter}{Esc}{Busy}{Esc}");
    EXPECT_EQ(waited.exit_status, exit_status::normal) << waited.messages;
    EXPECT_NE(waited.screen.find("PRINT FRANCHISE REPORTS MENU"), std::string::npos)
        << waited.screen;
    EXPECT_EQ(read_file(r.data("FRANCH.DTA")), before);
  }
  fs::permissions(r.data("FRANCH.DTA"), fs::perms::owner_read | fs::perms::group_read);
  const ProgramRun refused = r.run("3{Enter}shelbyville{Enter}{Esc}");
  EXPECT_EQ(refused.exit_status, exit_status::ended_on_error);
  EXPECT_NE(refused.messages.find(r.data("FRANCH.DTA").string()), std::string::npos)
      << refused.messages;
  EXPECT_EQ(read_file(r.data("FRANCH.DTA")), before);
  fs::permissions(r.data("FRANCH.DTA"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(r.run("3{Enter}shelbyville{Enter}{Esc}").exit_status, exit_status::normal);
  EXPECT_EQ(load_franchise_info(r.data("FRANCH.DTA").string())[FranchiseLine::store_city],
            "SHELBYVILLE");
}

TEST(FranchiseEditors, RangesAndLengthsAreTheEditorsOwn) {
  StoreRun r;
  r.write();
  EXPECT_NE(r.run("312345").screen.find("TOO LARGE!"), std::string::npos);
  EXPECT_NE(r.run("3{Enter}{Enter}{Enter}15.5").screen.find("TOO LARGE!"), std::string::npos);
  EXPECT_NE(r.run("30{Enter}").screen.find("TOO SMALL!"), std::string::npos);
  // F1 on the first field goes to the last one, Enter on the last to the first.
  const ProgramRun wrap = r.run("3{F1}9{Enter}1{Enter}{Esc}");
  EXPECT_EQ(wrap.exit_status, exit_status::normal);
  const FranchiseInfo saved = load_franchise_info(r.data("FRANCH.DTA").string());
  EXPECT_EQ(saved[FranchiseLine::advertising_percent], "9");
  EXPECT_EQ(saved[FranchiseLine::store_number], "1");
}

// ------------------------------------------------------------------ golden screens

TEST(FrprintScreens, MatchTheReviewedDumps) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"screen_menu", ""},
      {"screen_store_editor", "3"},
      {"screen_corporate_editor", "4"},
      {"screen_month_year", "1"},
      {"screen_expenses", "1{Esc}"},
      {"screen_verify", "13{Enter}26{Enter}{Esc}{Esc}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRun r;
    add_store_basics(r);
    r.write();
    const ProgramRun run = r.run(c.keys);
    EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
    expect_golden(std::string(c.name) + ".txt", run.screen);
  }
}

// The gathering pauses on a closed day's message; the console keeps the
// screen of that pause.
TEST(FrprintScreens, GatheringShowsItsProgressOnRow19) {
  StoreRun r;
  add_store_basics(r);
  Expected e;
  add_logs(r, e, 3, 26, 31, 1, {15});
  r.write();
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  state.data_path = (r.dir.path() / "data").string() + "/";
  state.delay_count = 2;
  test_support::PauseWatchingConsole console("");
  Session session(state, frprint_traits(), console, std::string(frprint_program_name));
  session.today_text = today;
  FrprintRun run;
  frprint_start_up(session, run);
  draw_expense_screen(session, run);
  show_gathering_help(session);
  gather_monthly_counts(session, month_range("3", "26", 2026), "3", "26");
  ASSERT_FALSE(console.paused_screens().empty());
  expect_golden("screen_gathering.txt", screen_text_dump(console.paused_screens().front()));
}

}  // namespace
}  // namespace qvm
