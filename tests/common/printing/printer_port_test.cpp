// The printer port's own work: the bytes of a line and the print head's
// column, the line width's breaks, and how a job's bytes reach the sinks (a
// line at a time to a device or a command, whole blocks to a file).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/printing/printing.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

using qvm::test_support::files_in;
using qvm::test_support::read_file;
using qvm::test_support::TempDir;

TEST(PrinterPort, LineDisciplineGivesExactBytes) {
  struct Case {
    const char* name;
    int width;
    std::function<void(PrinterPort&)> report;
    std::string bytes;
  };
  const Case cases[] = {
      {"line end is CR LF", 80, [](PrinterPort& p) { p.print_line("HELLO"); }, "HELLO\r\n"},
      {"continued output stays on the line", 80,
       [](PrinterPort& p) {
         p.print("AB");
         p.print("CD");
         p.end_line();
       },
       "ABCD\r\n"},
      {"line longer than the width breaks", 10,
       [](PrinterPort& p) { p.print_line("ABCDEFGHIJKL"); }, "ABCDEFGHIJ\r\nKL\r\n"},
      {"a long line breaks at every width", 4, [](PrinterPort& p) { p.print_line("ABCDEFGHIJ"); },
       "ABCD\r\nEFGH\r\nIJ\r\n"},
      {"a width set below the column ends the line after the next character", 10,
       [](PrinterPort& p) {
         p.print("ABCDEF");
         p.set_width(3);
         p.print_line("GHIJ");
       },
       "ABCDEFG\r\nHIJ\r\n\r\n"},
      {"line reaching the width gets its own line end", 10,
       [](PrinterPort& p) { p.print_line("ABCDEFGHIJ"); }, "ABCDEFGHIJ\r\n\r\n"},
      {"control codes take no column", 4,
       [](PrinterPort& p) {
         p.print_line(
             "\x0f"
             "ABC");
       },
       "\x0f"
       "ABC\r\n"},
      {"pieces that reach the width together break where it is reached", 10,
       [](PrinterPort& p) {
         p.print("ABCDEFGHI");
         p.print("JK");
         p.end_line();
       },
       "ABCDEFGHIJ\r\nK\r\n"},
      {"control codes inside a line take no column either", 10,
       [](PrinterPort& p) {
         p.print_line(
             "AB\x0f"
             "CDEFGHIJKL");
       },
       "AB\x0f"
       "CDEFGHIJ\r\nKL\r\n"},
      {"bytes from 128 up take a column, control codes further on none", 12,
       [](PrinterPort& p) {
         p.print_line(
             "ABCDEFGHI\x0f"
             "\xe9JKLM");
       },
       "ABCDEFGHI\x0f"
       "\xe9JK\r\nLM\r\n"},
      {"width 255 never breaks", 255, [](PrinterPort& p) { p.print_line(std::string(300, 'x')); },
       std::string(300, 'x') + "\r\n"},
      {"a line of several widths after continued output breaks at each", 10,
       [](PrinterPort& p) {
         p.print("ABC");
         p.print_line("DEFGHIJKLMNOPQRSTUVWXYZ12");
       },
       "ABCDEFGHIJ\r\nKLMNOPQRST\r\nUVWXYZ12\r\n"},
      {"a control code far into a long line takes no column", 20,
       [](PrinterPort& p) { p.print_line(std::string(25, 'A') + "\x0f" + std::string(4, 'A')); },
       std::string(20, 'A') + "\r\n" + std::string(5, 'A') + "\x0f" + std::string(4, 'A') +
           "\r\n"},
      {"a control code among the last characters of a line", 18,
       [](PrinterPort& p) { p.print_line(std::string(17, 'A') + "\x07"); },
       std::string(17, 'A') + "\x07\r\n"},
      {"a listing line of 447 characters at 230", 230,
       [](PrinterPort& p) { p.print_line(std::string(230, 'L') + std::string(217, 'R')); },
       std::string(230, 'L') + "\r\n" + std::string(217, 'R') + "\r\n"},
      {"tab forward", 80,
       [](PrinterPort& p) {
         p.print("AB");
         p.tab(5);
         p.print_line("X");
       },
       "AB  X\r\n"},
      {"tab to the column the head is at", 80,
       [](PrinterPort& p) {
         p.print("ABCD");
         p.tab(5);
         p.print_line("X");
       },
       "ABCDX\r\n"},
      {"tab behind the head goes to the next line", 80,
       [](PrinterPort& p) {
         p.print("ABCDEF");
         p.tab(3);
         p.print_line("X");
       },
       "ABCDEF\r\n  X\r\n"},
      {"blanks of a tab count for the width", 6,
       [](PrinterPort& p) {
         p.print("AB");
         p.tab(6);
         p.print_line("X");
       },
       "AB   X\r\n\r\n"},
      {"numbers carry a sign place and a trailing blank", 80,
       [](PrinterPort& p) {
         p.print_number(5.0f);
         p.print_number(-2.5f);
         p.print_number(0.5f);
         p.end_line();
       },
       " 5 -2.5  .5 \r\n"},
      {"form feed", 80,
       [](PrinterPort& p) {
         p.print_line("A");
         p.form_feed();
       },
       "A\r\n\x0c"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
    port.set_width(c.width);
    c.report(port);
    port.end_job();
    const auto files = files_in(dir.path());
    ASSERT_EQ(files.size(), 1u) << c.name;
    EXPECT_EQ(read_file(files[0]), c.bytes) << c.name;
  }
}

TEST(PrinterPort, ColumnFollowsTheHead) {
  TempDir dir;
  PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
  EXPECT_EQ(port.column(), 1);
  port.print("ABC");
  EXPECT_EQ(port.column(), 4);
  port.end_line();
  EXPECT_EQ(port.column(), 1);
  port.discard_job();
}

class CountingCalls : public PrintSystemCalls {
 public:
  long writes = 0;
  ssize_t write(int fd, const void* data, std::size_t size) override {
    ++writes;
    return PrintSystemCalls::write(fd, data, size);
  }
};

TEST(PrinterPort, FileSinksTakeLargeBlocksDevicesAndCommandsEveryLine) {
  struct Case {
    const char* sink;  // prefix; the test adds a path in its folder
    bool per_line;
  };
  const Case cases[] = {{"file:", false}, {"dir:", false}, {"device:", true}, {"command:", true}};
  const int lines = 3000;
  const std::string line(98, 'L');
  std::string expected;
  for (int i = 0; i < lines; ++i) expected += line + "\r\n";
  expected += "\x0c";
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path target = dir.path() / "out";
    std::string setting = c.sink + target.string();
    if (std::string(c.sink) == "device:") std::ofstream(target) << "";
    if (std::string(c.sink) == "dir:") fs::create_directories(target);
    if (std::string(c.sink) == "command:") setting = "command:cat > '" + target.string() + "'";
    CountingCalls calls;
    {
      PrinterPort port(setting, "MOVLIST.EXE", calls);
      port.set_width(200);
      for (int i = 0; i < lines; ++i) port.print_line(line);
      port.form_feed();
      port.end_job();
    }
    const fs::path written = std::string(c.sink) == "dir:" ? files_in(target).at(0) : target;
    EXPECT_TRUE(read_file(written) == expected) << c.sink;
    if (c.per_line) {
      // Every line as it ends, and the form feed.
      EXPECT_GE(calls.writes, lines + 1) << c.sink;
    } else {
      // The first line opens the job; then whole blocks and the rest.
      const long blocks = static_cast<long>(expected.size() / PrinterPort::job_block_bytes);
      EXPECT_LE(calls.writes, blocks + 2) << c.sink;
      EXPECT_GE(calls.writes, blocks) << c.sink;
    }
  }
}

// The real calls, keeping what each write of a job carried.
class RecordingCalls : public PrintSystemCalls {
 public:
  std::vector<std::string> writes;
  ssize_t write(int fd, const void* data, std::size_t size) override {
    writes.emplace_back(static_cast<const char*>(data), size);
    return PrintSystemCalls::write(fd, data, size);
  }
};

// A block sink gets the job's first line at once (it opens the job), then
// writes that each end on a block boundary of the file, and the rest at the
// end: the file's pages are written whole. The job's pages are counted across
// the writes, also when a write ends between an Esc and its code.
TEST(PrinterPort, BlockSinksWriteUpToBlockBoundaries) {
  constexpr std::size_t block = PrinterPort::job_block_bytes;
  for (const char* sink : {"file:", "dir:"}) {
    TempDir dir;
    const fs::path target = dir.path() / "out";
    if (std::string(sink) == "dir:") fs::create_directories(target);
    RecordingCalls calls;
    long pages = -1;
    std::string expected;
    {
      PrinterPort port(sink + target.string(), "MOVLIST.EXE", calls);
      port.set_job_end_hook([&](const PrintedJob& job) { pages = job.pages; });
      port.set_width(255);
      // Lines of 333 characters, through three blocks and a part.
      const std::string line(333, 'L');
      port.print_line("XY");
      expected = "XY\r\n";
      while (expected.size() < 3 * block - 4000) {
        port.print_line(line);
        expected += line + "\r\n";
      }
      port.form_feed();
      expected += "\x0c";
      // Codes alone after the last form feed, each an Esc and "@", placed so
      // that a block boundary falls between an Esc and its "@".
      if ((3 * block - expected.size()) % 2 == 0) {
        port.print("\r");
        expected += "\r";
      }
      std::string codes;
      while (expected.size() + codes.size() < 3 * block + 100) codes += "\x1b@";
      port.print(codes);
      expected += codes;
      port.end_job();
    }
    ASSERT_EQ(expected[3 * block - 1], '\x1b') << sink;
    const fs::path written = std::string(sink) == "dir:" ? files_in(target).at(0) : target;
    EXPECT_TRUE(read_file(written) == expected) << sink;
    ASSERT_GE(calls.writes.size(), 4U) << sink;
    EXPECT_EQ(calls.writes[0], "XY\r\n") << sink;
    std::size_t at = 0;
    for (std::size_t k = 0; k < calls.writes.size(); ++k) {
      at += calls.writes[k].size();
      if (k > 0 && k + 1 < calls.writes.size()) {
        EXPECT_EQ(at % block, 0U) << sink << " write " << k;
      }
    }
    // The form feed ends the one page; the codes after it begin none.
    EXPECT_EQ(pages, 1) << sink;
  }
}

// A run of characters that move the head breaks where the head reaches the
// line width, as the port's character-by-character output breaks it: from
// any column (also one past a width set afterwards), for runs shorter than,
// as long as and several times the width.
TEST(PrinterPort, RunsBreakAtTheLineWidthFromAnyColumn) {
  for (int width : {1, 2, 7, 10}) {
    for (int start = 0; start <= width + 2; ++start) {
      for (int length = 0; length <= 3 * width + 1; ++length) {
        SCOPED_TRACE("width " + std::to_string(width) + " from column " + std::to_string(start) +
                     ", " + std::to_string(length) + " characters");
        // One character at a time: a line end once the head reaches the width.
        std::string expected(static_cast<std::size_t>(start), 's');
        int column = start;
        for (int k = 0; k < length; ++k) {
          expected += static_cast<char>('a' + k % 26);
          if (++column >= width) {
            expected += "\r\n";
            column = 0;
          }
        }
        TempDir dir;
        const fs::path target = dir.path() / "out";
        {
          PrinterPort port("file:" + target.string(), "MOVLIST.EXE");
          port.set_width(0);
          port.print(std::string(static_cast<std::size_t>(start), 's'));
          port.set_width(width);
          std::string run;
          for (int k = 0; k < length; ++k) run += static_cast<char>('a' + k % 26);
          port.print(run);
          EXPECT_EQ(port.column(), column + 1);
          port.end_job();
        }
        if (!expected.empty()) {
          EXPECT_EQ(read_file(target), expected);
        }
      }
    }
  }
}

// A report line goes out as print(line) and print("\r\n") send it, and a
// line of print_line as print(line) and end_line(): the same bytes in the
// same writes, whether it fits the line or not, holds control codes or not,
// and across many blocks.
TEST(PrinterPort, LinesGoOutAsPrintAndTheirLineEndWould) {
  struct Case {
    const char* name;
    int width;
    std::string before;  // continued output before the lines
    std::string line;
    int lines;
  };
  const Case cases[] = {
      {"a line that fits", 80, "", "  1001  CASABLANCA", 1},
      {"after continued output", 80, "ABC", "DEF", 1},
      {"a line reaching the width", 10, "", "ABCDEFGHIJ", 1},
      {"a line reaching it after continued output", 10, "ABCD", "EFGHIJ", 1},
      {"a line longer than the width", 10, "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1},
      {"control codes inside", 10, "",
       "AB\x0f"
       "CDEFGHIJKL",
       2},
      {"a line end inside", 80, "", "AB\r\nCD", 2},
      {"bytes from 128 up", 12, "",
       "ABC\xe9\xfa"
       "DEF",
       2},
      {"a control code among the last of a long line", 40, "",
       std::string(37, 'A') + "\x0f" + "BC", 2},
      {"a control code in the middle of a long line", 41, "",
       std::string(20, 'A') + "\x1f" + std::string(20, 'B'), 2},
      {"blanks and bytes from 127 up in a long line", 38, "",
       " \x7f\x80\x9f\xa0\xe0\xff" + std::string(30, ' ') + "\xc0", 2},
      {"no line width", 0, "", std::string(300, 'x'), 2},
      {"width 255", 255, "", std::string(300, 'x'), 2},
      {"empty lines", 80, "", "", 3},
      {"lines over several blocks", 230, "", std::string(79, 'L'), 3000},
      {"lines with control codes over several blocks", 230, "", "\x1b" + std::string(79, 'L'),
       3000},
  };
  enum class Way { report_line, print_and_crlf, print_line, print_and_end_line };
  auto run = [](const std::string& setting, const Case& c, Way way) {
    RecordingCalls calls;
    {
      PrinterPort port(setting, "MOVLIST.EXE", calls);
      port.set_width(c.width);
      port.print(c.before);
      for (int i = 0; i < c.lines; ++i) {
        switch (way) {
          case Way::report_line:
            port.print_report_line(c.line);
            break;
          case Way::print_and_crlf:
            port.print(c.line);
            port.print("\r\n");
            break;
          case Way::print_line:
            port.print_line(c.line);
            break;
          case Way::print_and_end_line:
            port.print(c.line);
            port.end_line();
            break;
        }
      }
      port.form_feed();
      port.end_job();
    }
    return calls.writes;
  };
  for (const char* sink : {"file:", "device:"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(sink) + " " + c.name);
      TempDir dir;
      const fs::path target = dir.path() / "out";
      std::ofstream(target) << "";
      const std::string setting = sink + target.string();
      const auto printed = run(setting, c, Way::print_and_crlf);
      ASSERT_FALSE(printed.empty());
      EXPECT_EQ(run(setting, c, Way::report_line), printed);
      EXPECT_EQ(run(setting, c, Way::print_line), run(setting, c, Way::print_and_end_line));
    }
  }
}

}  // namespace
}  // namespace qvm
