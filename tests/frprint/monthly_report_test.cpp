#include "frprint/monthly_report.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/dates.h"
#include "frprint/frprint_program.h"
#include "tests/fixtures/frprint/franchise_fixture.h"

namespace qvm {
namespace {

using namespace franchise_fixture;

// A headless FRPRINT session over a fixture store.
struct GatherRig {
  explicit GatherRig(std::string_view script = "") : console(script) {
    init_shared_state(state, DisplayKind::colour80);
    state.data_path = (dir.path() / "data").string() + "/";
    state.delay_count = 3;
    store.franchise = sample_franchise();
    store.distributor_names = sample_distributors();
  }
  // Writes the store at each call, so a test must finish filling it in first. A file changed or
  // removed by hand beforehand may be written over.
  MonthlyCounts gather(const std::string& month, const std::string& year) {
    write_store(dir.path() / "data", store);
    return gather_monthly_counts(session, month_range(month, year, 2026), month, year);
  }
  fs::path data(const std::string& name) const { return dir.path() / "data" / name; }

  TempDir dir{"qvm-frprint-gather"};
  Store store;
  SharedState state;
  HeadlessConsole console;
  // Members are built in the order they are declared, so state and console must stay above the
  // session made from them.
  Session session{state, frprint_traits(), console, std::string(frprint_program_name)};
};

// ------------------------------------------------------------------ sort_by_cost

std::vector<int> order_of(const DistributorTable& rows) {
  std::vector<int> numbers;
  for (const DistributorRow& row : rows) numbers.push_back(row.number);
  return numbers;
}

// With equal costs the order comes purely from the swaps the sort makes, so a stable library sort,
// which would leave 1, 2, 3, 4 in front, fails here.
TEST(SortByCost, AllZeroCostsLeaveDistributors17191814First) {
  DistributorTable rows = new_distributor_table(sample_distributors());
  int first_partitions = 0;
  // The callback counts how often the sort reports its first partition: once for the whole sort,
  // not once per range.
  sort_by_cost(rows, [&] { ++first_partitions; });
  const std::vector<int> order = order_of(rows);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{17, 19, 18, 14}));
  EXPECT_EQ(first_partitions, 1);
  // Every row is still there once.
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int k = 0; k < 26; ++k) EXPECT_EQ(sorted[static_cast<std::size_t>(k)], k + 1);
}

// Each case lists only the front of the expected order; the loop at the end checks that costs
// never rise anywhere in the table. That loop is what proves the negative case: -3 has to come
// after all the zeros.
TEST(SortByCost, OrdersByCostLargestFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> costs;  // distributor number, cost
    std::vector<int> first;
  };
  const Case cases[] = {
      // The zero-cost rows after the two that bought follow the procedure, not
      // the all-zero order (checked against a separate
      // simulation of the same steps).
      {"two bought, the rest zero in the order the sort leaves them",
       {{3, 12.5}, {9, 40}},
       {9, 3, 18, 19, 15, 16}},
      {"distinct costs", {{1, 5}, {2, 50}, {26, 500}, {13, 0.01}, {7, 49.99}}, {26, 2, 7, 1}},
      {"a negative cost goes last", {{5, -3}, {6, 1}}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DistributorTable rows = new_distributor_table(sample_distributors());
    // Holds only before sorting, while distributor n still sits at index n - 1.
    for (const auto& [number, cost] : c.costs)
      rows[static_cast<std::size_t>(number - 1)].cost = cost;
    sort_by_cost(rows);
    const std::vector<int> order = order_of(rows);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + static_cast<long>(c.first.size())),
              c.first);
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_GE(rows[k - 1].cost, rows[k].cost) << k;
  }
}

// ------------------------------------------------------------------ month range

TEST(MonthRange, TypedYearGoesThroughTheDateWindowAndTheLastDayIsFound) {
  struct Case {
    const char* month;
    const char* year;
    int calendar_year;
    int last_day;
  };
  // Two-digit years run from 1947 to 2046: 46 gives 2046 and 47 gives 1947. A single digit works
  // too, 8 giving 2008. The year 2000 is divisible by 400 and so keeps its 29 February.
  for (const Case& c :
       {Case{"3", "26", 2026, 31}, Case{"4", "88", 1988, 30}, Case{"2", "24", 2024, 29},
        Case{"2", "26", 2026, 28}, Case{"2", "88", 1988, 29}, Case{"2", "8", 2008, 29},
        Case{"2", "0", 2000, 29}, Case{"12", "46", 2046, 31}, Case{"12", "47", 1947, 31}}) {
    SCOPED_TRACE(std::string(c.month) + "/" + c.year);
    const MonthRange r = month_range(c.month, c.year, 2026);
    EXPECT_EQ(r.year, c.calendar_year);
    EXPECT_EQ(r.last_day, c.last_day);
    // Builds the full four-digit date, so the range's day numbers are checked against a separate
    // conversion.
    const auto date = [&](int day) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d-%02d-%04d", r.month, day, r.year);
      return day_number_of(text);
    };
    EXPECT_EQ(r.first_day_number, date(1));
    EXPECT_EQ(r.last_day_number, date(c.last_day));
  }
}

// ------------------------------------------------------------------ gathering

TEST(Gathering, CountsMoviesAndPurchasesOfTheMonthOnly) {
  GatherRig rig;
  rig.store.copies = {
      {"03-01-2026", "10.00", "2"},             // first day: counts for INGRAM (row 2)
      {"03-31-2026", "20.50", "2"},             // last day counts
      {"04-01-2026", "99.00", "2"},             // first day of the next month does not
      {"02-28-2026", "99.00", "2"},             // nor the day before the month
      {"03-15-2026", "30.00", "4", "O"},        // out on rental counts
      {"03-15-2026", "99.00", "4", "R"},        // not in or out: not a movie at all
      {"03-15-2026", "99.00", "4", "I", "XX"},  // deleted record: skipped
      {"03-15-2026", "7.25", "26"},             // no row for code 26: a movie, no purchase
      {"03-15-2026", "7.25", "99999999999"},    // nor for a code too large for any row
      {"03-15-1926", "99.00", "2"},             // same month a century earlier
      {"03-15-2026", "5.00", "0"},              // code 0 is row 1
  };
  const MonthlyCounts c = rig.gather("3", "26");
  // Of the 11 copies only the one with status R and the deleted one drop out. The date plays no
  // part in this total, only in the purchases.
  EXPECT_EQ(c.total_movies, 9);
  // Looks a row up by its number, because sorting has moved the rows. An absent number gives a
  // default row.
  const auto row = [&](int number) {
    for (const DistributorRow& r : c.distributors)
      if (r.number == number) return r;
    return DistributorRow{};
  };
  // A copy's code n belongs to the row numbered n + 1: code 2 is row 3, with 10.00 + 20.50 =
  // 30.50.
  EXPECT_EQ(row(3).quantity, 2);
  EXPECT_DOUBLE_EQ(row(3).cost, 30.50);
  EXPECT_EQ(row(5).quantity, 1);
  EXPECT_DOUBLE_EQ(row(5).cost, 30.00);
  EXPECT_EQ(row(1).quantity, 1);
  EXPECT_DOUBLE_EQ(row(1).cost, 5.00);
  double bought = 0;
  // Two purchases for code 2 and one each for codes 4 and 0. With 26 rows, code 25 is the highest
  // that has one.
  for (const DistributorRow& r : c.distributors) bought += r.quantity;
  EXPECT_EQ(bought, 4) << "the codes without a row add to no distributor";
  EXPECT_EQ(c.distributors[0].number, 3) << "sorted by cost";
  EXPECT_EQ(c.distributors[0].name, "BAKER & TAYLOR");
}

TEST(Gathering, CountsVcrsAndMembersAndNeverOpensAStoreWithoutCustomers) {
  GatherRig rig;
  rig.store.player_statuses = {"I", "O", "R", "S", " ", "O"};
  rig.store.customers[1] = {{"1", "03-31-2026"},  // runs to the last day: a member
                            {"1", "03-30-2026"},  // ran out before it
                            {"0", "12-31-2027"},  // not a member
                            {" ", "01-01-2027"},  // flag blank: a member
                            {"1", ""}};           // no date: not counted
  rig.store.customers[3] = {{"1", "05-01-2026"}};
  rig.store.write_customer_files_with_no_records = false;  // CUSTB-2 and -4 missing
  const MonthlyCounts c = rig.gather("3", "26");
  EXPECT_EQ(c.total_vcrs, 3);
  // Two members from store 1 and one from store 3.
  EXPECT_EQ(c.total_members, 3);
  EXPECT_FALSE(fs::exists(rig.data("CUSTB-2.FIL"))) << "a count of 0 opens nothing";
  EXPECT_FALSE(fs::exists(rig.data("CUSTB-4.FIL")));
}

TEST(Gathering, MissingMasterFileOrCountBeyondItsRecordsIsTheClassicError) {
  struct Case {
    const char* what;
    std::string file;
    int code;
  };
  for (const Case& c : {Case{"count past the end", "PLAYERS.FIL", error_code::input_past_end},
                        Case{"count beyond any file", "PLAYERS.FIL", error_code::input_past_end},
                        Case{"missing customer file", "CUSTB-3.FIL", error_code::file_not_found}}) {
    SCOPED_TRACE(c.what);
    GatherRig rig;
    rig.store.player_statuses = {"I"};
    // Gives store 3 a count above 0, without which its file would not be opened and its absence
    // not noticed.
    rig.store.customers[3] = {{"1", "05-01-2026"}};
    // The case's wording picks the count, so the two must be changed together. One player is on
    // file: a count of 2 runs one record too far, the huge one far beyond any file.
    if (c.code == error_code::input_past_end)
      rig.store.player_count = std::string(c.what) == "count past the end" ? 2 : 999'999'999'999L;
    try {
      write_store(rig.dir.path() / "data", rig.store);
      // Must follow write_store, which has just created the file.
      if (c.code == error_code::file_not_found) fs::remove(rig.data(c.file));
      gather_monthly_counts(rig.session, month_range("3", "26", 2026), "3", "26");
      ADD_FAILURE() << "no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.file_name(), rig.data(c.file).string());
    }
  }
}

TEST(Gathering, DailyLogsAddUpAndMissingOrShortOnesAreClosedDays) {
  GatherRig rig;
  for (int d = 1; d <= 28; ++d) {
    char name[16];
    std::snprintf(name, sizeof name, "02-%02d-24.LOG", d);
    if (d == 3 || d == 17) continue;
    rig.store.logs[name] = {{1, "99999.99"}, {26, "40"}, {40, " 12.50"}, {41, "not read"}};
  }
  rig.store.raw_logs["02-29-24.LOG"] = "1\r\n2\r\n";  // short: closed
  rig.store.logs["03-01-24.LOG"] = {{1, "1000000"}};  // the next month: not read
  const MonthlyCounts c = rig.gather("2", "24");
  EXPECT_EQ(c.closed_days, (std::vector<int>{3, 17, 29}));
  // 26 days of 99,999.99: exact to the cent, which single precision is not.
  EXPECT_NEAR(c.month_sums[1], 2'599'999.74, 0.001);
  // Near 2.6 million, neighbouring single-precision values are 0.25 apart, so the 74 cents cannot
  // be held.
  EXPECT_NE(static_cast<double>(26 * 99999.99f), 2'599'999.74);
  EXPECT_EQ(c.month_sums[26], 26 * 40);
  EXPECT_DOUBLE_EQ(c.month_sums[40], 26 * 12.5);
  // Three closed days, each pausing for the rig's delay_count of 3.
  EXPECT_EQ(rig.console.paused_turns(), 3 * 3) << "the closed-day message pauses delay_count turns";
}

TEST(Gathering, EscWhileReadingAbandonsWithoutAnyChange) {
  GatherRig rig("{Busy}{Esc}");
  rig.store.copies = {{"03-01-2026", "10.00", "2"}, {"03-02-2026", "10.00", "2"}};
  // Written here instead of through gather(), so that FRANCH.DTA can be read before the gathering
  // starts.
  write_store(rig.dir.path() / "data", rig.store);
  const std::string franchise = read_file(rig.data("FRANCH.DTA"));
  // Esc leaves by an exception, so the caller gets no half-finished counts.
  EXPECT_THROW(gather_monthly_counts(rig.session, month_range("3", "26", 2026), "3", "26"),
               RestartProgram);
  EXPECT_EQ(read_file(rig.data("FRANCH.DTA")), franchise);
}

// The gathering looks at the keyboard once per record: a headless script's
// {Wait-N} counts those looks, so a key after it arrives after record N + 1,
// wherever the blocks of records and the looks' stretches fall, and the
// looks go on through the sort and into the next file.
TEST(Gathering, ScriptedKeysArriveAtTheirRecord) {
  struct Case {
    std::string script;
    std::string file;  // the file being read when the Esc comes
    long record;
  };
  const Case cases[] = {
      {"{Busy}{Esc}", "Movie", 1},
      {"{Wait-1}{Busy}{Esc}", "Movie", 2},
      {"{Wait-255}{Busy}{Esc}", "Movie", 256},
      {"{Wait-256}{Busy}{Esc}", "Movie", 257},
      {"{Wait-4095}{Busy}{Esc}", "Movie", 4096},
      {"{Wait-4096}{Busy}{Esc}", "Movie", 4097},
      {"{Wait-300}{Wait-10}{Busy}x{Wait-600}{Busy}{Esc}", "Movie", 912},
      {"{Wait-100}{Busy}{CapsLock}{Busy}{Esc}", "Movie", 102},
      {"{Wait-4999}{Busy}{Esc}", "Movie", 5000},
      {"{Wait-5001}{Busy}{Esc}", "Player", 1},  // 5,000 copies and the sort's look
      {"{Wait-5003}{Busy}{Esc}", "Player", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    GatherRig rig(c.script);
    rig.store.copies.assign(5000, Copy{"03-01-2026", "10.00", "2"});
    rig.store.player_statuses = {"I", "O", "I"};
    write_store(rig.dir.path() / "data", rig.store);
    EXPECT_THROW(gather_monthly_counts(rig.session, month_range("3", "26", 2026), "3", "26"),
                 RestartProgram);
    EXPECT_EQ(rig.session.loop_counter_1, c.record);
    EXPECT_TRUE(rig.console.script_finished());
    const long count = c.file == "Movie" ? 5000 : 3;
    const int col = c.file == "Movie" ? 21 : 22;
    const std::string row = screen_row(rig.session.screen.video(), 19);
    EXPECT_EQ(row.substr(0, 13), "Reading " + c.file.substr(0, 5)) << row;
    EXPECT_EQ(row.substr(static_cast<std::size_t>(col - 1), 7),
              (countdown_text(static_cast<double>(count - c.record)) + "     ").substr(0, 7))
        << row;
  }
}

// Every form a date field may hold counts as its day number says: real days
// in or out of the month, days past a month's end or before its first,
// blanks and other texts, month 13.
TEST(Gathering, EveryDateFormCountsByItsDayNumber) {
  const std::vector<std::string> dates = {
      "02-01-2024", "02-28-2024", "02-29-2024", "02-15-2024", "01-31-2024", "03-01-2024",
      "02-15-2023", "02-15-1924", "02-30-2024", "01-60-2024", "03-00-2024", "02-00-2024",
      "00-15-2024", "13-15-2023", "12-31-2023", "02-29-2023", "2-15-2024",  " 2-15-2024",
      "02/15/2024", "02-15-24",   "",           "          ", "02-1x-2024", "0x-15-2024",
      "02-15-20x4", "02-99-2024", "02-15-0000", "12-31-2024"};
  const MonthRange range = month_range("2", "24", 2026);
  GatherRig rig;
  double in_month = 0;
  double members = 0;
  for (const std::string& date : dates) {
    rig.store.copies.push_back({date, "1.00", "0"});
    rig.store.customers[1].push_back({"1", date});
    // Both fields are ten characters wide; the text as the files hold it.
    const double day = day_number_of((date + std::string(10, ' ')).substr(0, 10));
    if (day >= range.first_day_number && day <= range.last_day_number) ++in_month;
    if (day >= range.last_day_number) ++members;
  }
  const MonthlyCounts c = rig.gather("2", "24");
  double bought = 0;
  for (const DistributorRow& r : c.distributors) bought += r.quantity;
  EXPECT_EQ(bought, in_month);
  EXPECT_EQ(c.total_members, members);
  EXPECT_GE(in_month, 6) << "the real days of February and the texts whose day number is one";
}

TEST(Gathering, AMonthPastThirteenIsTheSubscriptError) {
  GatherRig rig;
  rig.store.copies = {{"03-01-2026", "10.00", "2"}, {"14-01-2020", "10.00", "2"}};
  try {
    rig.gather("3", "26");
    ADD_FAILURE() << "no error";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::subscript_out_of_range);
  }
  // The error screen's counter and the countdown stand at the record.
  EXPECT_EQ(rig.session.loop_counter_1, 2);
  EXPECT_EQ(screen_row(rig.session.screen.video(), 19).substr(0, 24), "Reading Movie File:  0  ");
}

TEST(Gathering, ProgressLineShowsWhereTheGatheringIs) {
  GatherRig rig;
  rig.store.copies = {{"03-01-2026", "10.00", "2"}};
  const MonthlyCounts c = rig.gather("3", "26");
  (void)c;
  // After the logs: the last day's number and the closed-day message wiped.
  std::string row;
  for (int col = 1; col <= 80; ++col)
    row += static_cast<char>(rig.session.screen.video().char_at(19, col));
  // The blanks after 31 are part of the check: this store has no logs, so day 31 put up its
  // closed-day message, and any remains of it would show here.
  EXPECT_EQ(row.substr(0, 32), "Reading Daily Files:  31        ");
}

// ------------------------------------------------------------------ figures

TEST(MonthlyFigures, PaymentsFromTheMonthSums) {
  MonthlyCounts c;
  const auto set = [&](int line, double v) { c.month_sums[static_cast<std::size_t>(line)] = v; };
  set(1, 12345.67);  // movie rentals
  set(2, 890.10);
  set(3, 250);
  set(4, 100.01);
  set(5, 200.02);
  set(6, 300.03);
  set(7, 400.04);
  set(8, 75);
  set(36, 70.01);
  set(37, 80.02);
  set(38, 90.03);
  set(39, 99.04);
  set(40, 37.5);
  const MonthlyFigures f = compute_monthly_figures(c, "6.5", "2");
  EXPECT_NEAR(f.merchandise_sales, 1000.10, 1e-9);
  EXPECT_NEAR(f.total_sales, 75 + 12345.67 + 890.10 + 250 + 1000.10, 1e-9);
  EXPECT_NEAR(f.merchandise_cost, 339.10, 1e-9);
  EXPECT_NEAR(f.net_sales, 14560.87 - 37.5 - 339.10, 1e-9);
  EXPECT_NEAR(f.royalty_payment, 14184.27 * 0.065, 1e-9);
  EXPECT_NEAR(f.advertising_payment, 14184.27 * 0.02, 1e-9);

  set(36, 20000);  // costs above sales
  const MonthlyFigures loss = compute_monthly_figures(c, "6.5", "2");
  EXPECT_LT(loss.net_sales, 0);
  EXPECT_LT(loss.royalty_payment, 0);

  // A percentage (or a payment) a single-precision value cannot hold is
  // the overflow error, not a payment.
  const auto overflows = [&](const char* royalty, const char* advertising) {
    try {
      compute_monthly_figures(c, royalty, advertising);
    } catch (const BasicError& e) {
      return e.code() == error_code::overflow;
    }
    return false;
  };
  EXPECT_TRUE(overflows("1E300", "2"));
  EXPECT_TRUE(overflows("6.5", "-1E300"));
  EXPECT_TRUE(overflows("3E38", "2"));  // 3E38 fits; 3E38 x net sales / 100 does not
  EXPECT_FALSE(overflows("15", "15"));
}

TEST(MonthlyFigures, AddedThisMonthAndTheTotalsRecordedForNextMonth) {
  MonthlyCounts c;
  c.total_members = 120;
  c.total_movies = 1234;
  c.total_vcrs = 7;
  // Last month's totals are given as members, movies, VCRs. A shrinking stock gives a negative
  // figure: 1234 - 1300 = -66.
  const AddedThisMonth added = added_this_month(c, {100, 1300, 7});
  EXPECT_EQ(added.members, 20);
  EXPECT_EQ(added.movies, -66);
  EXPECT_EQ(added.vcrs, 0);
  FranchiseInfo info = sample_franchise();
  record_month_totals(info, c);
  EXPECT_EQ(info[FranchiseLine::last_month_members], "120");
  EXPECT_EQ(info[FranchiseLine::last_month_movies], "1234");
  EXPECT_EQ(info[FranchiseLine::last_month_vcrs], "7");
  EXPECT_EQ(info[FranchiseLine::spare_line], "SPARE 1");
}

// Shown only now and then, the countdown leaves row 19 as writing it for
// every record would: a shorter figure after a longer one, the float texts
// of the figures from 10,000,000 on, what stood on the row before.
TEST(CountdownText, ShownNowAndThenTheRowIsAsWrittenForEveryRecord) {
  struct Case {
    long start;
    std::vector<long> strides;  // records between shows, used in turn
    long stop;
  };
  const Case cases[] = {
      {12345, {1}, 0},
      {12345, {7, 256, 1, 1000}, 0},
      {1000, {999, 1}, 0},
      {10, {3}, 0},
      {0, {1}, 0},
      {100, {100}, 0},  // from the first figure straight to the last
      {10'000'002, {1}, 9'999'990},
      {10'000'040, {17, 256}, 9'999'000},  // the float texts passed over in one show
      {10'000'300, {40'000}, 9'900'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    GatherRig rig;
    const int attribute = rig.session.screen.colors().attribute(pair::message);
    VideoMemory& shown = rig.session.screen.video();
    VideoMemory every;  // the countdown written for every record
    for (VideoMemory* v : {&shown, &every})
      print_at(*v, 0, "Reading Movie File:  xxxxxxxxxxxxxxxxxxxxxxxx", 19, 1, attribute);
    Countdown countdown(rig.session, 21, c.start);
    std::size_t turn = 0;
    long next_show = c.start;
    for (long value = c.start; value >= c.stop; --value) {
      print_at(every, 0, countdown_text(static_cast<double>(value)), 19, 21, attribute);
      if (value != next_show && value != c.stop) continue;
      countdown.show(value);
      countdown.show(value);  // one already shown changes nothing
      ASSERT_EQ(screen_row(shown, 19), screen_row(every, 19)) << value;
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(shown.attr_at(19, col), every.attr_at(19, col));
      next_show = value - c.strides[turn++ % c.strides.size()];
    }
  }
}

// A number takes a blank or a minus sign in front and a blank behind. Eight digits no longer fit,
// so 12345678 is rounded to seven and shown with an exponent.
TEST(CountdownText, AsTheScreenPrintsANumber) {
  EXPECT_EQ(countdown_text(0), " 0 ");
  EXPECT_EQ(countdown_text(999999), " 999999 ");
  EXPECT_EQ(countdown_text(12345678), " 1.234568E+07 ");
  EXPECT_EQ(countdown_text(-1), "-1 ");
}

}  // namespace
}  // namespace qvm
