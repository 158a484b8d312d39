#include "wksumm/weekly_summary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/screen/screen_dump.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/cp437.h"
#include "common/values/print_using.h"
#include "tests/fixtures/wksumm/week_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/golden.h"
#include "wksumm/weekly_report.h"
#include "wksumm/wksumm_program.h"

namespace qvm {
namespace {

using namespace week_fixture;
using test_support::read_file;

// ---------------------------------------------------------------------------
// A separate calculation of the report's figures: the log texts read as exact
// decimals (millionths), added as whole numbers, rounded half away from zero.

long long millionths(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long whole = 0;
  long long fraction = 0;
  int fraction_digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      if (fraction_digits < 6) {
        fraction = fraction * 10 + (text[i] - '0');
        ++fraction_digits;
      }
    }
  }
  for (; fraction_digits < 6; ++fraction_digits) fraction *= 10;
  const long long value = whole * 1000000 + fraction;
  return negative ? -value : value;
}

// Millionths rounded half away from zero to units of `unit` millionths.
long long rounded(long long value, long long unit) {
  const long long half = unit / 2;
  return value >= 0 ? (value + half) / unit : -((-value + half) / unit);
}

// A printed value ("$1,234.50", "-$1.25", "%$123456.78", "98") in cents or
// units, and whether it carries the overflow mark.
struct PrintedValue {
  long long amount = 0;
  bool overflow = false;
};

PrintedValue printed_value(std::string token, long long unit) {
  PrintedValue v;
  v.overflow = !token.empty() && token[0] == '%';
  std::string digits;
  for (char c : token) {
    if (c != '%' && c != '$') digits += c;
  }
  v.amount = rounded(millionths(digits), unit);
  return v;
}

// The eight values printed after each row's label, in row order. A row
// longer than the printer's 132 columns has an automatic line end at column
// 132, which may fall inside a value; it is taken out before the values are
// read.
std::vector<std::array<PrintedValue, 8>> printed_rows(const std::string& bytes) {
  constexpr std::size_t line_width = 132;
  std::vector<std::array<PrintedValue, 8>> rows;
  std::size_t pos = 0;
  for (int row = 1; row <= week_table_rows; ++row) {
    std::string label = "\r\n    " + std::string(week_row_labels[static_cast<std::size_t>(row)]);
    label.resize(2 + 42, ' ');
    pos = bytes.find(label, pos);
    if (pos == std::string::npos) {
      ADD_FAILURE() << "row " << row << " not found in order";
      return rows;
    }
    pos += label.size();
    std::string text;
    for (std::size_t column = 42; pos < bytes.size(); ++pos) {
      if (bytes.compare(pos, 2, "\r\n") == 0) {
        if (column != line_width) break;
        column = 0;
        ++pos;
        continue;
      }
      text += bytes[pos];
      ++column;
    }
    std::array<PrintedValue, 8> values;
    std::size_t at = 0;
    for (auto& value : values) {
      at = text.find_first_not_of(' ', at);
      if (at == std::string::npos) {
        ADD_FAILURE() << "row " << row << " has fewer than 8 values: [" << text << "]";
        return rows;
      }
      const std::size_t end = std::min(text.find(' ', at), text.size());
      value = printed_value(text.substr(at, end - at), is_count_row(row) ? 1000000 : 10000);
      at = end;
    }
    EXPECT_EQ(text.find_first_not_of(' ', at), std::string::npos) << "row " << row;
    rows.push_back(values);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Golden printer files

using Logs = std::map<std::string, std::vector<std::string>>;

Logs typical_logs(const WeekDates& week) {
  Logs logs;
  for (int k = 1; k <= week_days; ++k) {
    logs[week[static_cast<std::size_t>(k - 1)]] = log_lines(typical_day(k));
  }
  return logs;
}

const WeekDates march_1993{"03-07-93", "03-08-93", "03-09-93", "03-10-93",
                           "03-11-93", "03-12-93", "03-13-93"};
// 28 February 1988 is a Sunday of a leap year: the week runs to 5 March.
const WeekDates month_end_1988{"02-28-88", "02-29-88", "03-01-88", "03-02-88",
                               "03-03-88", "03-04-88", "03-05-88"};

struct GoldenCase {
  const char* name;
  const char* typed;  // the beginning date typed on the first screen
  WeekDates week;     // the week it gives
  std::function<Logs()> logs;
};

const GoldenCase golden_cases[] = {
    {"full_week", "03-10-93", march_1993, [] { return typical_logs(march_1993); }},
    {"two_missing_logs", "03-13-93", march_1993,
     [] {
       Logs logs = typical_logs(march_1993);
       logs.erase("03-08-93");
       logs.erase("03-11-93");
       return logs;
     }},
    // Seen from February, the March days are not read: they print as zero.
    {"month_end_from_february", "02-28-88", month_end_1988,
     [] { return typical_logs(month_end_1988); }},
    // Seen from March, only 1 to 5 March are read.
    {"month_end_from_march", "3-3-88", month_end_1988, [] { return typical_logs(month_end_1988); }},
    {"no_logs", "03-07-93", march_1993, [] { return Logs{}; }},
    {"more_than_two_decimals", "03-07-93", march_1993,
     [] {
       Logs logs = typical_logs(march_1993);
       logs["03-07-93"][0] = "123.456";
       logs["03-08-93"][0] = "0.005";
       logs["03-09-93"][8] = "2.675";
       logs["03-10-93"][1] = "7.4449999";
       logs["03-11-93"][12] = "-1.005";
       logs["03-12-93"][21] = " -0.125";
       logs["03-13-93"][25] = "12.5";
       return logs;
     }},
    {"amounts_of_100000_and_more", "03-07-93", march_1993,
     [] {
       Logs logs = typical_logs(march_1993);
       logs["03-12-93"][0] = "123456.78";
       logs["03-13-93"][18] = "100000";
       logs["03-09-93"][21] = "-100000.5";
       // No single day overflows, but the week does.
       for (const std::string& date : march_1993) logs[date][9] = "20000.01";
       // A count of six digits.
       logs["03-10-93"][25] = "123456";
       return logs;
     }},
};

std::string golden_path(const std::string& name) {
  return std::string(QVM_TEST_DIR) + "/golden/wksumm/" + name;
}

void expect_golden(const std::string& name, const std::string& actual) {
  EXPECT_TRUE(test_support::matches_golden(golden_path(name), actual,
                                           "scripts/regen_wksumm_golden.sh",
                                           test_support::GoldenRewrite::in_regenerate_mode));
}

TEST(WeeklySummaryGolden, PrintedBytesMatchAndTotalsAddUp) {
  for (const GoldenCase& c : golden_cases) {
    SCOPED_TRACE(c.name);
    Store store;
    const Logs logs = c.logs();
    for (const auto& [date, lines] : logs) store.write_log(date, lines);

    const ProgramRun run = store.run(wksumm_program(), std::string(c.typed) + "{Enter}{Enter}");
    EXPECT_EQ(run.started, "FRPRINT.EXE");
    const std::string printed = store.printed();
    expect_golden(std::string(c.name) + ".prn", printed);

    // The week and the month read.
    EXPECT_NE(printed.find("WEEK ENDING " + c.week[6]), std::string::npos);
    const std::string typed_month =
        c.typed[1] == '-' ? "0" + std::string(c.typed, 1) : std::string(c.typed, 2);

    // Every figure and total against the separate calculation.
    const auto rows = printed_rows(printed);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(week_table_rows));
    for (int row = 1; row <= week_table_rows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const long long unit = is_count_row(row) ? 1000000 : 10000;
      long long sum = 0;
      for (int day = 1; day <= week_days; ++day) {
        const std::string& date = c.week[static_cast<std::size_t>(day - 1)];
        const auto log = logs.find(date);
        long long value = 0;
        if (date.substr(0, 2) == typed_month && log != logs.end()) {
          value = millionths(log->second[static_cast<std::size_t>(row - 1)]);
        }
        sum += value;
        const PrintedValue shown = rows[static_cast<std::size_t>(row - 1)][day - 1];
        EXPECT_EQ(shown.amount, rounded(value, unit)) << "day " << day;
        EXPECT_EQ(shown.overflow, std::llabs(rounded(value, unit)) * unit >= 100000LL * 1000000)
            << "day " << day;
      }
      const PrintedValue total = rows[static_cast<std::size_t>(row - 1)][7];
      EXPECT_EQ(total.amount, rounded(sum, unit)) << "total";
      EXPECT_EQ(total.overflow, std::llabs(rounded(sum, unit)) * unit >= 100000LL * 1000000)
          << "total";
    }
  }
}

// Every golden week again with the data file on: the same printed bytes,
// and a CSV file, read back with a CSV reader, whose header names the days of
// the week and whose 40 rows print, through the row's own formats, exactly
// the figures of the page's rows (an empty day as the zero the page shows,
// an overflowing total as the page marks it).
TEST(WeeklySummaryData, RowsAreThePrintedRows) {
  const UsingTemplate label = UsingTemplate::parse("    \\" + std::string(34, ' ') + "\\  ");
  for (const GoldenCase& c : golden_cases) {
    SCOPED_TRACE(c.name);
    Store store;
    for (const auto& [date, lines] : c.logs()) store.write_log(date, lines);
    const fs::path out = store.dir.path() / "out";
    store.state.platform.export_output = "dir:" + out.string();
    store.run(wksumm_program(), std::string(c.typed) + "{Enter}{Enter}");
    const std::string printed = store.printed();
    EXPECT_EQ(printed, test_support::read_file(golden_path(std::string(c.name) + ".prn")));
    const auto files = test_support::files_ending(out, ".csv");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("weekly-sales-cash-summary-report-", 0), 0u)
        << files[0];
    const auto rows = test_support::read_csv_rows(files[0]);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(week_table_rows + 1));
    ASSERT_EQ(rows[0].size(), 10u);
    EXPECT_EQ(rows[0][0], "line");
    EXPECT_EQ(rows[0][9], "total");
    for (int day = 0; day < week_days; ++day) {
      const std::string& iso = rows[0][static_cast<std::size_t>(day + 2)];
      ASSERT_EQ(iso.size(), 10u);
      EXPECT_EQ(iso.substr(5, 2) + "-" + iso.substr(8, 2) + "-" + iso.substr(2, 2),
                c.week[static_cast<std::size_t>(day)]);
    }
    for (int row = 1; row <= week_table_rows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const std::vector<std::string>& data = rows[static_cast<std::size_t>(row)];
      ASSERT_EQ(data.size(), 10u);
      EXPECT_EQ(data[0], std::to_string(row));
      // The label without the blanks that indent it on the page.
      const std::string_view shown_label = week_row_labels.at(static_cast<std::size_t>(row));
      const std::size_t first = shown_label.find_first_not_of(' ');
      const std::size_t last = shown_label.find_last_not_of(' ');
      EXPECT_EQ(data[1], shown_label.substr(first, last - first + 1));
      std::string line = label.format({UsingValue::text(shown_label)});
      const auto at = printed.find(line);
      ASSERT_NE(at, std::string::npos) << data[1];
      const std::string_view format = is_count_row(row) ? "      #####" : "  $$####.##";
      for (std::size_t k = 2; k < 10; ++k) {
        line += print_using(format, {UsingValue::dbl(data[k].empty() ? 0 : std::stod(data[k]))});
      }
      // A row widened by overflow marks is broken at the printer's 132
      // columns: the line ends it adds are not the row's.
      std::string shown = printed.substr(at, line.size() + 4);
      for (auto end = shown.find("\r\n"); end < line.size(); end = shown.find("\r\n", end)) {
        shown.erase(end, 2);
      }
      EXPECT_EQ(shown.substr(0, line.size() + 2), line + "\r\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Screens

// A headless console that also keeps the screen shown at each pause, so a
// test can see what a pause showed (the closed-day message).
class PauseSnapshotConsole final : public Console {
 public:
  explicit PauseSnapshotConsole(std::string_view script) : inner_(script) {}
  void present(const VideoMemory& video) override {
    inner_.present(video);
    shown_ = video;
  }
  std::optional<Key> read_key(long wait_us) override { return inner_.read_key(wait_us); }
  void sound(SoundEvent event) override { inner_.sound(event); }
  void pause_turns(long turns) override {
    inner_.pause_turns(turns);
    pauses.push_back({turns, shown_});
  }
  void suspend() override { inner_.suspend(); }
  void resume() override { inner_.resume(); }
  bool headless() const override { return true; }
  const std::vector<SoundEvent>& sounds() const { return inner_.sounds(); }

  struct Pause {
    long turns;
    VideoMemory screen;
  };
  std::vector<Pause> pauses;

 private:
  HeadlessConsole inner_;
  VideoMemory shown_;
};

// A WKSUMM session over the store, outside the run loop.
struct ScreenSession {
  ScreenSession(const Store& store, std::string_view script) : console(script), state(store.state) {
    session.today_text = std::string(fixture_today);
    session.page_number = 1;
  }
  PauseSnapshotConsole console;
  SharedState state;
  Session session{state, wksumm_traits(), console, std::string(wksumm_program_name)};
};

TEST(WeeklySummaryScreens, BeginningDateScreenMatchesGolden) {
  Store store;
  const ProgramRun run = store.run(wksumm_program(), "");
  EXPECT_EQ(run.exit_status, exit_status::normal);
  expect_golden("beginning_date.txt", run.screen);
  expect_golden("beginning_date.colour.attr", screen_attribute_dump(run.video));
}

TEST(WeeklySummaryScreens, LoadingShowsEachDayAndAClosedDayPauses) {
  Store store;
  for (const auto& [date, lines] : typical_logs(march_1993)) store.write_log(date, lines);
  std::filesystem::remove(store.data_dir() / "03-10-93.LOG");  // missing
  std::vector<std::string> short_log = log_lines(typical_day(5));
  short_log.resize(30);
  store.write_log("03-11-93", short_log);  // short
  std::filesystem::remove(store.data_dir() / "03-12-93.LOG");
  std::filesystem::create_directory(store.data_dir() / "03-12-93.LOG");  // unreadable

  ScreenSession run(store, "{Enter}");
  // A printer whose name on the check-printer screen is the same on every
  // machine, for the golden screen.
  PrinterPort printer("device:/dev/null", "WKSUMM.EXE");
  check_printer_screen(run.session, printer, weekly_report_name);
  const WeekTable table = load_week(run.session, march_1993, "03");
  printer.discard_job();

  ASSERT_EQ(run.console.pauses.size(), 3u);
  for (const auto& pause : run.console.pauses) EXPECT_EQ(pause.turns, 500);
  expect_golden("loading_closed_day.txt", screen_text_dump(run.console.pauses[0].screen));
  expect_golden("loading_closed_day.colour.attr",
                screen_attribute_dump(run.console.pauses[0].screen));
  EXPECT_EQ(screen_row(run.console.pauses[1].screen, 19).substr(0, 61),
            "LOADING MAR 11" + std::string(15, ' ') + "File Not Found - Assumed Closed.");
  // Afterwards row 19 is blank again.
  EXPECT_EQ(screen_row(run.session.screen.video(), 19), std::string(80, ' '));

  for (int day = 1; day <= week_days; ++day) {
    SCOPED_TRACE(day);
    const bool open = day != 4 && day != 5 && day != 6;
    EXPECT_EQ(table.cell(1, day).empty(), !open);
  }
  EXPECT_DOUBLE_EQ(table.total(1), text_value(log_lines(typical_day(1))[0]) +
                                       text_value(log_lines(typical_day(2))[0]) +
                                       text_value(log_lines(typical_day(3))[0]) +
                                       text_value(log_lines(typical_day(7))[0]));
}

TEST(WeeklySummaryDateField, EnterKeepsValidDatesAreTakenInvalidOnesEditedAgain) {
  enum class Ends { kept, typed_date_taken, edited_again };
  struct Case {
    const char* script;
    Ends ends;
    const char* begin;  // the beginning date afterwards
  };
  const Case cases[] = {
      {"{Enter}", Ends::kept, "03-15-1993"},
      {"1-5-93{Enter}", Ends::typed_date_taken, "01-05-1993"},
      {"2-93{Enter}", Ends::typed_date_taken, "02-28-1993"},
      {"12-31-1999{Enter}", Ends::typed_date_taken, "12-31-1999"},
      {"02-30-1993{Enter}", Ends::edited_again, "03-15-1993"},
      {"13-01-1993{Enter}", Ends::edited_again, "03-15-1993"},
      {"ABC{Enter}", Ends::edited_again, "03-15-1993"},
      {"02-30-1993{Enter}{Enter}", Ends::kept, "03-15-1993"},
      {"02-30-1993{Enter}3-1-93{Enter}", Ends::typed_date_taken, "03-01-1993"},
      {"{F1}{F10}{Enter}", Ends::kept, "03-15-1993"},  // no function key is live
  };
  Store store;
  ScreenSession first(store, "");
  WeeklySummary untouched{std::string(fixture_today), std::string("# 1042")};
  EXPECT_THROW(beginning_date_screen(first.session, untouched), KeyScriptEnded);
  const VideoMemory initial = first.session.screen.video();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScreenSession run(store, c.script);
    run.state.fkey_actions.fill(1);  // whatever FRPRINT left in the block
    WeeklySummary summary{std::string(fixture_today), std::string("# 1042")};
    Ends ends = Ends::kept;
    try {
      beginning_date_screen(run.session, summary);
      if (summary.begin_date != fixture_today) ends = Ends::typed_date_taken;
    } catch (const KeyScriptEnded&) {
      ends = Ends::edited_again;
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(summary.begin_date, c.begin);
    const VideoMemory& screen = run.session.screen.video();
    if (c.ends == Ends::edited_again) {
      // Edited again and nothing else: no sound, the screen as it first was.
      EXPECT_TRUE(run.console.sounds().empty());
      EXPECT_EQ(screen_text_dump(screen), screen_text_dump(initial));
      EXPECT_EQ(screen_attribute_dump(screen), screen_attribute_dump(initial));
    }
    if (c.ends == Ends::typed_date_taken) {
      // The date taken is shown again beside its label, in its full form.
      EXPECT_EQ(screen_row(screen, 9).substr(42, 13), " " + summary.begin_date + "  ");
    }
  }
}

// ---------------------------------------------------------------------------
// The flow: Esc on each screen, the abort key, the way back to FRPRINT

// The date the beginning-date screen shows in its field (after the block).
std::string date_in_field(const ProgramRun& run) { return screen_row(run.video, 9).substr(44, 10); }
std::string title_row(const ProgramRun& run) { return screen_row(run.video, 1); }

// A printer that cannot be had fails in the printing step (400), whether
// it fails as the job starts or part-way, as the other programs' do.
TEST(WeeklySummaryFlow, PrinterErrorsNameThePrintingStep) {
  for (const char* printer : {"device:/nonexistent/lp0", "command:exit 3"}) {
    SCOPED_TRACE(printer);
    Store store;
    store.write_log("03-01-93", log_lines(typical_day(2)));
    store.state.platform.printer_output = printer;
    const ProgramRun run = store.run(wksumm_program(), "03-03-93{Enter}{Enter}");
    EXPECT_EQ(run.exit_status, exit_status::ended_on_error) << run.messages;
    EXPECT_NE(run.messages.find(" at 400 "), std::string::npos) << run.messages;
    EXPECT_EQ(screen_row(run.video, 5).substr(0, 30), "         ON LINE NUMBER:  400 ");
  }
}

// A FIFO in place of a daily log cannot hold the program: the day counts
// as closed, and the week prints as it would without the log.
TEST(WeeklySummaryFlow, AFifoInPlaceOfADailyLogIsAClosedDay) {
  Store without;
  without.write_log("03-01-93", log_lines(typical_day(2)));
  ASSERT_EQ(without.run(wksumm_program(), "03-03-93{Enter}{Enter}").started, "FRPRINT.EXE");
  Store with_fifo;
  with_fifo.write_log("03-01-93", log_lines(typical_day(2)));
  ASSERT_EQ(::mkfifo((with_fifo.data_dir() / "03-03-93.LOG").c_str(), 0600), 0);
  const ProgramRun run = with_fifo.run(wksumm_program(), "03-03-93{Enter}{Enter}");
  EXPECT_EQ(run.started, "FRPRINT.EXE") << run.messages;
  EXPECT_EQ(with_fifo.printed(), without.printed());
}

TEST(WeeklySummaryFlow, EscAndAbortComeBackToTheDateScreenWithTheDateKept) {
  // The report a clean run prints for the week of 3 March 1993.
  Store clean_store;
  clean_store.write_log("03-01-93", log_lines(typical_day(2)));
  ASSERT_EQ(clean_store.run(wksumm_program(), "03-03-93{Enter}{Enter}").started, "FRPRINT.EXE");
  const std::string clean = clean_store.printed();
  // An abandoned report is taken back from the printer file (cut back to what
  // the file held); the ejected page of an abandon on a printer device is
  // shown in weekly_report_test.
  enum class Printed { nothing, taken_back, whole_after_taken_back };
  struct Case {
    const char* script;
    const char* started;  // "" when the run stays at the beginning-date screen
    Printed printed;
    const char* date_kept;  // the date the screen shows when it stays
  };
  const Case cases[] = {
      // Esc on the beginning-date screen: nothing printed, back to FRPRINT.
      {"{Esc}", "FRPRINT.EXE", Printed::nothing, ""},
      {"03-03-93{Esc}", "FRPRINT.EXE", Printed::nothing, ""},
      // Esc on the check-printer screen.
      {"03-03-93{Enter}{Esc}", "", Printed::nothing, "03-03-1993"},
      // Esc while printing, and Esc while holding. (The frame has switched
      // Caps Lock on, so a typed "h" arrives as "H".)
      {"03-03-93{Enter}{Enter}{Busy}{Esc}", "", Printed::taken_back, "03-03-1993"},
      {"03-03-93{Enter}{Enter}{Busy}h{Esc}", "", Printed::taken_back, "03-03-1993"},
      // Esc on the DOS-function screen shows the date screen again.
      {"03-03-93{Enter}{Esc}{Ctrl-D}{Esc}", "", Printed::nothing, "03-03-1993"},
      {"{Ctrl-D}{Esc}", "", Printed::nothing, "03-15-1993"},
      // Ctrl-C and any key but X restart the program at the same screen.
      {"03-03-93{Enter}{Esc}{Ctrl-C}z", "", Printed::nothing, "03-03-1993"},
      // After an abandoned report the next pass prints the week whole.
      {"03-03-93{Enter}{Enter}{Busy}{Esc}{Enter}{Enter}", "FRPRINT.EXE",
       Printed::whole_after_taken_back, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Store store;
    store.write_log("03-01-93", log_lines(typical_day(2)));
    // With the data files on: only a report printed whole leaves one.
    const fs::path out = store.dir.path() / "out";
    store.state.platform.export_output = "dir:" + out.string();
    const ProgramRun run = store.run(wksumm_program(), c.script);
    EXPECT_EQ(run.started, c.started);
    EXPECT_EQ(test_support::files_ending(out, ".csv").size(),
              c.printed == Printed::whole_after_taken_back ? 1u : 0u);
    EXPECT_TRUE(test_support::files_ending(out, ".part").empty());
    const bool printed = std::filesystem::exists(store.printer_file());
    switch (c.printed) {
      case Printed::nothing:
        EXPECT_FALSE(printed);
        break;
      case Printed::taken_back:
        EXPECT_EQ(store.printed(), "");
        break;
      case Printed::whole_after_taken_back:
        EXPECT_EQ(store.printed(), clean);
        break;
    }
    if (*c.started != '\0') {
      EXPECT_NE(title_row(run).find("  RETURNING TO PREVIOUS MENU  "), std::string::npos);
    } else {
      EXPECT_NE(title_row(run).find("  PRINT WEEKLY SALES & CASH SUMMARY  "), std::string::npos);
      EXPECT_EQ(date_in_field(run), c.date_kept);
    }
  }
}

TEST(WeeklySummaryFlow, MissingFranchiseFileIsReportedAndNothingPrints) {
  Store store;
  std::filesystem::remove(store.data_dir() / "FRANCH.DTA");
  struct Case {
    const char* script;
    const char* started;
    bool error_screen;  // the run ends on the error screen
  };
  const Case cases[] = {
      {"", "", true},
      // Reset: the beginning-date screen, from which FRPRINT can be reached.
      {"{Enter}{Esc}", "FRPRINT.EXE", false},
      // Printing needs the store line: the file is read again, and missed again.
      {"{Enter}{Enter}", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProgramRun run = store.run(wksumm_program(), c.script);
    EXPECT_EQ(run.started, c.started);
    EXPECT_FALSE(std::filesystem::exists(store.printer_file()));
    if (c.error_screen) {
      EXPECT_NE(run.screen.find("ERROR DETECTED"), std::string::npos);
      EXPECT_NE(run.screen.find(" WKSUMM.EXE "), std::string::npos);
      // The cause names the file; a long folder name runs on to the next row.
      EXPECT_NE(run.screen.find(" FILE NOT FOUND - "), std::string::npos);
      EXPECT_NE(run.screen.find("FRANCH.DTA"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qvm
