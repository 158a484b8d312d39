/*
 * Checks how values become the text of an exported data file, and how that file follows the print
 * job it belongs to. Numbers, dates and screen text are first converted one at a time, then quoted
 * as CSV fields. The last test sends rows through a DataFile obtained from an open PrinterPort job
 * and reads them back. The job decides the fate of the file: ending it gives the file its final
 * name, discarding it removes the partial one.
 */
#include "common/printing/data_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/printing/printing.h"
#include "tests/support/data_files.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

// The argument type picks the precision: 7 significant digits for a float, 15 for a double.
// 123456789.0f is therefore cut to 1234568 and filled up with zeros, while 123456.700001 needs 12
// digits and survives whole as a double.
TEST(DataValues, NumbersArePlainDecimalsAtTheirOwnPrecision) {
  EXPECT_EQ(data_number(12.3f), "12.3");  // not 12.300000190734863
  EXPECT_EQ(data_number(12.3), "12.3");
  EXPECT_EQ(data_number(1001.0), "1001");
  EXPECT_EQ(data_number(-0.5f), "-0.5");
  EXPECT_EQ(data_number(-0.0), "0");
  EXPECT_EQ(data_number(123456789.0f), "123456800");  // 7 digits, as the page takes it
  EXPECT_EQ(data_number(0.1 + 0.2), "0.3");           // 15 digits of 0.30000000000000004
  EXPECT_EQ(data_number(9.95), "9.95");               // not 9.949999999999999
  EXPECT_EQ(data_number(123456.7 + 0.000001), "123456.700001");
  EXPECT_EQ(data_number(123456.78), "123456.78");
  EXPECT_EQ(data_number(1e21), "1000000000000000000000");  // no exponent
  EXPECT_EQ(data_number(0.000001), "0.000001");
  EXPECT_EQ(data_number(-0.015), "-0.015");
  EXPECT_EQ(data_number(std::numeric_limits<double>::infinity()), "");
}

TEST(DataValues, DatesAndTexts) {
  EXPECT_EQ(data_date("06-15-1993"), "1993-06-15");
  EXPECT_EQ(data_date("02-30-1993"), "");  // no such day
  EXPECT_EQ(data_date("6-15-93"), "");
  EXPECT_EQ(data_date("          "), "");
  EXPECT_EQ(data_text("  ALIENS    "), "ALIENS");
  // The length 6 is passed because a string built from the bare literal would stop at the first
  // zero byte. Both trailing zero bytes must be trimmed like blanks.
  EXPECT_EQ(data_text(std::string("CAF\x82\0\0", 6)), "CAFé");  // code page 437 130
  EXPECT_EQ(data_text("   "), "");
}

// A comma, a quote, a line break or a leading space forces quotes around the field, and quotes
// inside it are doubled.
TEST(DataValues, CsvFieldsAreQuotedWhereTheyMustBe) {
  struct Case {
    const char* field;
    const char* written;
  };
  const Case cases[] = {
      {"ALIENS", "ALIENS"},
      {"", ""},
      {"SMITH, JOHN", "\"SMITH, JOHN\""},
      {"THE \"BEST\"", "\"THE \"\"BEST\"\"\""},
      {"TWO\r\nLINES", "\"TWO\r\nLINES\""},
      {" LEADING", "\" LEADING\""},
  };
  for (const Case& c : cases) {
    std::string row;
    append_csv_field(row, c.field);
    EXPECT_EQ(row, c.written) << c.field;
  }
}

// A file of rows read back by a CSV reader gives the same fields; it has its
// name only once the job ends complete, and an abandoned job leaves nothing.
TEST(DataFiles, RowsReadBackAndTheFileWaitsForTheJob) {
  test_support::TempDir dir;
  const auto out = dir.path() / "out";
  PrinterPort printer("file:" + (dir.path() / "lpt1.prn").string(), "MOVLIST.EXE");
  printer.set_export_output("dir:" + out.string());
  printer.set_report("Movie Listing");
  // The abandoned job runs first, so finding exactly one .csv file after the loop also shows that
  // it left none behind.
  for (const bool complete : {false, true}) {
    printer.begin_job();
    // The data file is requested while the job is open, since its rows are kept or dropped with
    // that job.
    DataFile* data = printer.open_data_file(".csv");
    ASSERT_NE(data, nullptr);
    data->header({"title", "price"});
    data->text("SMITH, \"JR\"  ").number(12.5).end_row();
    data->text("CAF\x82").number(-3.0f).end_row();
    for (int k = 0; k < 20000; ++k) data->number(static_cast<double>(k)).value("").end_row();
    printer.print_line("a line");
    // While the job is open the rows sit under a .part name, so a half-written .csv is never seen.
    EXPECT_TRUE(test_support::files_ending(out, ".csv").empty());
    if (!complete) {
      printer.discard_job();
      EXPECT_TRUE(test_support::files_ending(out, ".part").empty());
      continue;
    }
    printer.end_job();
  }
  const auto files = test_support::files_ending(out, ".csv");
  ASSERT_EQ(files.size(), 1u);
  // The file name starts with the report name in lower case, its space turned into a hyphen; rfind
  // from position 0 tests for that prefix.
  EXPECT_EQ(files[0].filename().string().rfind("movie-listing-", 0), 0u);
  const auto rows = test_support::read_csv_rows(files[0]);
  // One header, two text rows and 20000 numbered rows make 20003; the last, at index 20002, holds
  // k = 19999.
  ASSERT_EQ(rows.size(), 20003u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"title", "price"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"SMITH, \"JR\"", "12.5"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"CAFé", "-3"}));
  EXPECT_EQ(rows[20002], (std::vector<std::string>{"19999", ""}));
  EXPECT_TRUE(test_support::files_ending(out, ".part").empty());

  // Without the setting no file is made.
  printer.set_export_output("");
  EXPECT_EQ(printer.open_data_file(".csv"), nullptr);
}

}  // namespace
}  // namespace qvm
