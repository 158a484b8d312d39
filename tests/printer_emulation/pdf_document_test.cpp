// The PDF document as the canvas writes it: a file the poppler tools read
// without a complaint, fonts embedded as subsets that still draw every
// character printed (composite glyphs and bold too), text that copies as
// printed where the font has no glyph and where blanks run long or change
// pitch, a document of no page, and the output's blocks and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/values/cp437.h"
#include "printer_emulation/pdf_printer.h"
#include "tests/support/page_image.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::page_image;
using test_support::read_file;
using test_support::TempDir;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Standard output (and with `2>&1`, error output) of a shell command.
std::string run(const std::string& command) { return test_support::command_output(command).output; }

EmulationSettings cp437_settings() {
  EmulationSettings settings;
  settings.character = &cp437_glyph_utf8;
  return settings;
}

void render_file(const std::string& job, const fs::path& pdf,
                 const EmulationSettings& settings = cp437_settings(),
                 const std::string& title = {}) {
  std::ofstream out(pdf, std::ios::binary);
  PdfPrinter printer(
      settings,
      [&](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      },
      title);
  printer.feed(job);
  printer.finish();
}

long page_count(const fs::path& pdf) {
  std::smatch match;
  const std::string info = run("pdfinfo " + quoted(pdf));
  return std::regex_search(info, match, std::regex("Pages: +([0-9]+)")) ? std::stol(match[1]) : -1;
}

std::vector<std::string> text_lines(const fs::path& pdf) {
  std::vector<std::string> lines;
  std::istringstream in(run("pdftotext -layout " + quoted(pdf) + " -"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The reports of the golden files and small jobs of every print style: the
// poppler tools read each without a warning or an error (the cross-reference
// table, the streams, the fonts and their Unicode maps), and every font is
// an embedded subset (a six-letter tag) of DejaVu Sans Mono with its map.
TEST(PdfDocument, ReadersFindNothingAmiss) {
  TempDir dir("pdf-document");
  struct Job {
    const char* name;
    std::string bytes;
    int faces;  // regular, bold or both
    EmulatedProfile profile = EmulatedProfile::a;
  };
  const fs::path golden = fs::path(QVM_TEST_DIR) / "golden";
  const Job jobs[] = {
      {"movie listing", read_file(golden / "movlist/category_sub_3col_6lpi_pages.prn"), 1},
      {"special print", read_file(golden / "movlist/rating_3col_headings_n_esc_x_print.prn"), 1,
       EmulatedProfile::b},
      {"merchandise", read_file(golden / "merlist/headings_y_8lpi_condensed_pages.prn"), 1},
      {"monthly report", read_file(golden / "frprint/monthly_march_closed_days.prn"), 1},
      {"styles",
       "\x1b"
       "E"
       "BOLD\x1b"
       "F \x1b-\x01UNDERLINED\x1b-\x00  \x0f"
       "CONDENSED"s +
           std::string(90, ' ') + "X\x12\r\n\x0eWIDE\r\n",
       2},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    ASSERT_FALSE(job.bytes.empty());
    const fs::path pdf = dir / "job.pdf";
    EmulationSettings settings = cp437_settings();
    settings.profile = job.profile;
    render_file(job.bytes, pdf, settings);
    for (const std::string tool : {"pdfinfo", "pdffonts", "pdftotext", "pdftoppm -r 20"}) {
      // pdftotext writes to standard output; pdftoppm's pages go beside the
      // job, never into the folder the test runs in.
      const std::string target = tool == "pdftotext" ? " -"
                                 : tool == "pdfinfo" || tool == "pdffonts"
                                     ? ""
                                     : " " + quoted(dir / "page");
      EXPECT_EQ(run(tool + " " + quoted(pdf) + target + " 2>&1 >/dev/null"), "") << tool;
    }
    const std::string fonts = run("pdffonts " + quoted(pdf));
    std::istringstream rows(fonts);
    int faces = 0;
    for (std::string row; std::getline(rows, row);) {
      if (row.find("DejaVuSansMono") == std::string::npos) continue;
      ++faces;
      EXPECT_TRUE(std::regex_search(
          row, std::regex("^[A-Z]{6}\\+DejaVuSansMono(-Bold)? +CID TrueType +Identity-H +yes "
                          "+yes +yes ")))
          << row;
    }
    EXPECT_EQ(faces, job.faces) << fonts;
  }
}

// Every character of code page 437 that has a form, in normal and in bold
// print, drawn from the fonts' subsets: each leaves ink in its cell, and an
// accented letter (a glyph the font builds of the letter and the accent)
// more than the letter alone, so neither of its parts is missing. The lines
// have an empty line between them, so that a cell's box can reach above the
// line for the accents.
TEST(PdfDocument, SubsetsDrawEveryCharacterPrinted) {
  TempDir dir("pdf-subset");
  constexpr int per_line = 40;  // each character followed by a blank
  std::vector<int> codes;
  for (int c = 1; c < 255; ++c) {
    if (c != ' ') codes.push_back(c);
  }
  std::string job;
  for (const char* style : {"\x1b"
                            "F",
                            "\x1b"
                            "E"}) {
    job += style;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const int c = codes[i];
      // Control codes print as characters inside Esc ( ^.
      if (c < 32) {
        job += "\x1b(^";
        job += static_cast<char>(1);
        job += '\0';
      }
      job += static_cast<char>(c);
      job += ' ';
      if (i % per_line == per_line - 1 || i + 1 == codes.size()) job += "\r\n\r\n";
    }
  }
  const fs::path pdf = dir / "subset.pdf";
  render_file(job, pdf);
  const auto grey = page_image(pdf, 1, 200, dir / "subset");
  const PdfCanvas::FormPlace place = PdfCanvas::form_place(EmulationSettings{});
  const int lines_per_style = static_cast<int>((codes.size() + per_line - 1) / per_line);
  for (int bold = 0; bold < 2; ++bold) {
    std::vector<int> ink(256, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const int line = 2 * (bold * lines_per_style + static_cast<int>(i) / per_line);
      const int column = 2 * (static_cast<int>(i) % per_line);
      // The job starts on the form's first line, 12 points each.
      const double x = place.left + column * 7.2 * place.scale;
      const double y = place.top + line * 12.0 * place.scale;
      ink[static_cast<std::size_t>(codes[i])] =
          grey.ink(x, y - 6.0 * place.scale, x + 7.2 * place.scale, y + 12.0 * place.scale);
    }
    for (int c : codes) {
      EXPECT_GT(ink[static_cast<std::size_t>(c)], 0)
          << (bold ? "bold " : "") << "character " << c << " " << cp437_glyph_utf8(c);
    }
    const std::pair<char, int> accented[] = {{'e', 130}, {'a', 132}, {'A', 142},
                                             {'O', 153}, {'u', 129}, {'n', 164}};
    for (const auto& [letter, code] : accented) {
      EXPECT_GT(ink[static_cast<std::size_t>(code)],
                ink[static_cast<std::size_t>(static_cast<unsigned char>(letter))] + 10)
          << (bold ? "bold " : "") << cp437_glyph_utf8(static_cast<std::uint8_t>(code));
    }
  }
}

// The text of lines whose blanks the canvas writes in its several ways reads
// back as printed: runs of blanks longer than one of the font's blank codes,
// a single blank before a line's first character or between two print
// styles, and blanks of one pitch before characters of another. The
// characters after the blanks stand where they were printed: ink from
// there on, none between the line's start (or the run before) and there.
TEST(PdfDocument, LongBlankRunsAndPitchChangesReadBackAsPrinted) {
  TempDir dir("pdf-blanks");
  struct Line {
    std::string bytes;  // the line as sent (without its line end)
    std::string text;   // as it reads back
    double blank_from;  // points from the print line's left end: the blanks
    double mark_at;     // and the first character after them
  };
  const Line lines[] = {
      {std::string(70, ' ') + "X", std::string(70, ' ') + "X", 0, 70 * 7.2},
      {"\x0f"
       "A" +
           std::string(64, ' ') + "B" + std::string(33, ' ') + "C\x12",
       "A" + std::string(64, ' ') + "B" + std::string(33, ' ') + "C", 4.2, 65 * 4.2},
      {"A" + std::string(32, ' ') + "B" + std::string(31, ' ') + "C",
       "A" + std::string(32, ' ') + "B" + std::string(31, ' ') + "C", 7.2, 33 * 7.2},
      {"ONE \x1b"
       "ETWO\x1b"
       "F THREE",
       "ONE TWO THREE", 3 * 7.2, 4 * 7.2},
      {" \x0eWIDE", " WIDE", 0, 7.2},
      {"\x0f"
       "AB   \x12  CD",
       "AB     CD", 2 * 4.2, 5 * 4.2 + 2 * 7.2},
      {"\x0f"
       "AB \x12"
       "CD",
       "AB CD", 2 * 4.2, 3 * 4.2},
      {"  \x0f"
       "CONDENSED\x12",
       "  CONDENSED", 0, 2 * 7.2},
  };
  std::string job;
  std::vector<std::string> expected;
  for (const Line& line : lines) {
    job += line.bytes + "\r\n";
    expected.push_back(line.text);
  }
  const fs::path pdf = dir / "blanks.pdf";
  render_file(job, pdf);
  EXPECT_EQ(text_lines(pdf), expected);

  const auto grey = page_image(pdf, 1, 200, dir / "blanks");
  const PdfCanvas::FormPlace place = PdfCanvas::form_place(EmulationSettings{});
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(expected[i]);
    const double top = place.top + static_cast<double>(i) * 12 * place.scale;
    const double bottom = top + 11 * place.scale;
    const auto x = [&](double points) { return place.left + points * place.scale; };
    // (Less a point at either end, for the glyphs' side bearings.)
    EXPECT_EQ(grey.ink(x(lines[i].blank_from) + 1, top, x(lines[i].mark_at) - 1, bottom), 0);
    EXPECT_GT(grey.ink(x(lines[i].mark_at), top, x(lines[i].mark_at + 4), bottom), 0);
  }
}

// Characters the font has no glyph for print as its "missing" glyph, yet
// copy as the characters printed, each its own; the title keeps its
// parentheses, backslash and accents.
TEST(PdfDocument, TextAndTitleCopyAsGiven) {
  TempDir dir("pdf-own-text");
  EmulationSettings settings = cp437_settings();
  settings.character = [](std::uint8_t byte) -> std::string {
    if (byte == 0x80) return "\u4E00";  // not in DejaVu Sans Mono
    if (byte == 0x81) return "\u4E01";
    return cp437_glyph_utf8(byte);
  };
  const fs::path pdf = dir / "text.pdf";
  render_file("X\x80\x81Y \x81\x80\r\n", pdf, settings, "Report (March) \\ caf\u00e9");
  EXPECT_EQ(text_lines(pdf), std::vector<std::string>{"X\u4E00\u4E01Y \u4E01\u4E00"});
  const std::string info = run("pdfinfo " + quoted(pdf));
  EXPECT_NE(info.find("Title:           Report (March) \\ caf\u00e9\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         QVM Plus reports\n"), std::string::npos) << info;
}

// A canvas finished with no page gives a document of one blank page; what
// was drawn after the last page ends goes on a page of its own.
TEST(PdfDocument, PagesOfACanvasUsedDirectly) {
  TempDir dir("pdf-canvas");
  const auto document = [&](const fs::path& pdf, const std::vector<std::string>& runs,
                            bool end_each) {
    std::ofstream out(pdf, std::ios::binary);
    auto canvas = open_pdf_document(cp437_settings(), [&](std::string_view bytes) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    for (const std::string& text : runs) {
      TextRun run;
      run.bytes = text;
      canvas->draw(run);
      if (end_each) canvas->end_page();
    }
    canvas->finish();
  };
  const fs::path empty = dir / "empty.pdf";
  document(empty, {}, false);
  EXPECT_EQ(page_count(empty), 1);
  EXPECT_EQ(run("pdftotext " + quoted(empty) + " - 2>&1"), "\f");

  const fs::path last_open = dir / "open.pdf";
  {
    std::ofstream out(last_open, std::ios::binary);
    auto canvas = open_pdf_document(cp437_settings(), [&](std::string_view bytes) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    TextRun run;
    run.bytes = "FIRST";
    canvas->draw(run);
    canvas->end_page();
    run.bytes = "SECOND";
    canvas->draw(run);
    canvas->finish();
  }
  EXPECT_EQ(page_count(last_open), 2);
  EXPECT_EQ(text_lines(last_open), (std::vector<std::string>{"FIRST", "SECOND"}));
}

// The output takes the document in blocks of 64 KiB (the last one shorter).
// When it fails, its own error comes out of the printer, nothing more is
// offered to it, and the document cannot be finished; a printer dropped
// unfinished offers nothing more either.
TEST(PdfDocument, OutputBlocksAndFailures) {
  // Pages enough for several blocks: numbers that compress poorly.
  std::string job;
  unsigned value = 12345;
  for (int line = 0; line < 66 * 80; ++line) {
    for (int column = 0; column < 8; ++column) {
      value = value * 1103515245u + 12345u;
      job += std::to_string(value % 1000000) + "  ";
    }
    job += "\r\n";
  }

  std::vector<std::size_t> blocks;
  {
    PdfPrinter printer(cp437_settings(),
                       [&](std::string_view bytes) { blocks.push_back(bytes.size()); });
    printer.feed(job);
    printer.finish();
  }
  ASSERT_GE(blocks.size(), 3u);
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], 65536u) << i;
  EXPECT_GT(blocks.back(), 0u);
  EXPECT_LE(blocks.back(), 65536u);

  for (const std::size_t failing : {std::size_t{0}, std::size_t{1}, blocks.size() - 1}) {
    SCOPED_TRACE("failing block " + std::to_string(failing));
    std::size_t calls = 0;
    PdfPrinter printer(cp437_settings(), [&](std::string_view) {
      if (calls++ == failing) throw std::runtime_error("no space left");
    });
    bool failed = false;
    try {
      printer.feed(job);
      printer.finish();
    } catch (const std::runtime_error& error) {
      failed = true;
      EXPECT_STREQ(error.what(), "no space left");
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(calls, failing + 1);
    EXPECT_THROW(printer.finish(), std::runtime_error);
    EXPECT_EQ(calls, failing + 1) << "offered more after the failure";
  }

  std::size_t calls = 0;
  {
    PdfPrinter printer(cp437_settings(), [&](std::string_view) { ++calls; });
    printer.feed(job);
    EXPECT_GE(calls, 1u);
    calls = 0;
  }
  EXPECT_EQ(calls, 0u) << "an unfinished document went on";
}

}  // namespace
}  // namespace qvm
