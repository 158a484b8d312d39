// The PDF pages as a reader sees them, checked with the poppler tools
// (pdfinfo, pdffonts, pdftotext, pdftoppm): the golden movie listings page by
// page, the width of normal and condensed lines, the font, every CP437
// character, and page images with a few pixels checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
using test_support::read_file;
using test_support::TempDir;

// Where the form lies on Letter paper with the standard margins: the left
// end of the 8-inch print line, its width and the top of the form, in points
// of the sheet.
const PdfCanvas::FormPlace letter = PdfCanvas::form_place(EmulationSettings{});
const double left_edge = letter.left;
const double line_width = 576.0 * letter.scale;
// The width of a normal and of a condensed character on that sheet.
std::string pitch_text(double points) { return std::to_string(points * letter.scale); }
// pdftotext reading the print line on its character grid.
std::string grid_text(const std::string& pitch) {
  return "pdftotext -layout -fixed " + pitch + " -x " +
         std::to_string(static_cast<int>(left_edge)) + " -y 0 -W " +
         std::to_string(static_cast<int>(line_width) + 2) + " -H 792";
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Standard output of a shell command that must succeed.
std::string run(const std::string& command) {
  const test_support::CommandResult result = test_support::command_output(command);
  if (result.status != 0) ADD_FAILURE() << command << " failed with status " << result.status;
  return result.output;
}

void render_file(const std::string& job, const fs::path& pdf, EmulationSettings settings) {
  settings.character = &cp437_glyph_utf8;
  std::ofstream out(pdf, std::ios::binary);
  PdfPrinter printer(settings, [&](std::string_view bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
  printer.feed(job);
  printer.finish();
}

void render_file(const std::string& job, const fs::path& pdf,
                 EmulatedProfile profile = EmulatedProfile::a) {
  EmulationSettings settings;
  settings.profile = profile;
  render_file(job, pdf, settings);
}

long page_count(const fs::path& pdf) {
  std::istringstream info(run("pdfinfo " + quoted(pdf)));
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("Pages:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string right_trimmed(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The lines of a text that are not blank, right-trimmed.
std::vector<std::string> printed_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    line = right_trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// What a printer with an 8-inch line makes of a listing, worked out from the
// report's bytes alone: its lines, cut into pages by the form feeds and by
// the end of the 11-inch form (66 lines at 6 per inch, 88 at 8), with lines
// longer than 80 columns (137 condensed) carried on to the next line. The
// listings use only CR LF, FF, SI, DC2 and Esc 0, Esc 2, Esc X n.
std::vector<std::vector<std::string>> expected_pages(const std::string& job) {
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> page;
  std::string line;
  bool condensed = false;
  int lines_per_form = 66;
  int on_form = 0;
  const auto next_line = [&] {
    page.push_back(right_trimmed(line));
    line.clear();
    if (++on_form == lines_per_form) {
      pages.push_back(page);
      page.clear();
      on_form = 0;
    }
  };
  for (std::size_t i = 0; i < job.size(); ++i) {
    const auto byte = static_cast<unsigned char>(job[i]);
    if (byte == 27) {
      const char command = job.at(i + 1);
      if (command == '0' || command == '2') {
        lines_per_form = command == '0' ? 88 : 66;
        i += 1;
      } else if (command == 'X') {
        i += 2;
      } else {
        ADD_FAILURE() << "unexpected Esc " << command;
      }
    } else if (byte == 15 || byte == 18) {
      condensed = byte == 15;
    } else if (byte == '\n') {
      next_line();
    } else if (byte == '\f') {
      if (!line.empty()) page.push_back(right_trimmed(line));
      line.clear();
      pages.push_back(page);
      page.clear();
      on_form = 0;
    } else if (byte >= 32) {
      if (static_cast<int>(line.size()) == (condensed ? 137 : 80)) next_line();
      line += static_cast<char>(byte);
    }
  }
  if (!line.empty()) page.push_back(right_trimmed(line));
  if (std::any_of(page.begin(), page.end(), [](const std::string& l) { return !l.empty(); })) {
    pages.push_back(page);
  }
  // Text as poppler writes it: CP437 as UTF-8, blank lines left out.
  for (auto& p : pages) {
    std::string all;
    for (const auto& l : p) all += cp437_to_utf8_glyphs(l) + "\n";
    p = printed_lines(all);
  }
  return pages;
}

struct Listing {
  const char* name;
  EmulatedProfile profile = EmulatedProfile::a;
};

const Listing listings[] = {
    {"all_columns_1col_8lpi_condensed"},
    {"alphabetical_headings_n"},
    {"category_2col_8lpi_condensed"},
    {"category_sub_1col_6lpi"},
    {"category_sub_2col_6lpi_pages"},
    {"category_sub_3col_6lpi_pages"},
    {"item_number_date_range_all_statuses"},
    {"media_type_1col_8lpi"},
    {"price_code_1col_duplicates_n"},
    {"rating_3col_headings_n_esc_x_print", EmulatedProfile::b},
};

// Each page's text (read on the character grid of its pitch) is the printed
// lines of that page; the page count is the form feeds plus the forms that
// ran out; the font is embedded with its Unicode map.
TEST(PdfPages, GoldenMovieListings) {
  TempDir dir("pdf-pages");
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.name);
    const std::string job =
        read_file(fs::path(QVM_TEST_DIR) / "golden/movlist" / (std::string(listing.name) + ".prn"));
    ASSERT_FALSE(job.empty());
    const fs::path pdf = dir / (std::string(listing.name) + ".pdf");
    render_file(job, pdf, listing.profile);

    const auto expected = expected_pages(job);
    const long form_feeds = std::count(job.begin(), job.end(), '\f');
    EXPECT_GE(static_cast<long>(expected.size()), form_feeds);
    ASSERT_EQ(page_count(pdf), static_cast<long>(expected.size()));

    const bool condensed = job.find('\x0f') != std::string::npos;
    const std::string pitch = pitch_text(condensed ? 4.2 : 7.2);
    for (std::size_t p = 0; p < expected.size(); ++p) {
      const std::string number = std::to_string(p + 1);
      const std::string text =
          run(grid_text(pitch) + " -f " + number + " -l " + number + " " + quoted(pdf) + " -");
      EXPECT_EQ(printed_lines(text), expected[p]) << "page " << number;
    }

    const std::string fonts = run("pdffonts " + quoted(pdf));
    std::istringstream rows(fonts);
    std::string row;
    int font_rows = 0;
    while (std::getline(rows, row)) {
      if (row.find("DejaVuSansMono") == std::string::npos) continue;
      ++font_rows;
      std::istringstream columns(row);
      std::vector<std::string> words;
      for (std::string w; columns >> w;) words.push_back(w);
      // name type encoding emb sub uni object-id generation
      ASSERT_GE(words.size(), 8u) << row;
      EXPECT_EQ(words[words.size() - 5], "yes") << "embedded: " << row;
      EXPECT_EQ(words[words.size() - 3], "yes") << "Unicode map: " << row;
    }
    EXPECT_GE(font_rows, 1) << fonts;
    if (listing.profile == EmulatedProfile::b) {
      EXPECT_NE(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << "special print is bold";
    }
  }
}

// What a reader copies out of the PDF is what was printed: every line that
// pdftotext -layout gives (no fixed pitch, no crop) is the printed line with
// its blanks, those in front and those between words (trailing blanks
// aside). Reports of one and three columns, normal and condensed print,
// 6 and 8 lines per inch, and the monthly report and the weekly summary,
// which mix condensed and normal lines on a page; then small jobs with
// one leading blank, blanks in the middle of a long gap, and blanks
// between two print styles.
TEST(PdfPages, ExtractedLinesKeepTheirBlanks) {
  TempDir dir("pdf-text");
  struct Job {
    std::string name;
    std::string bytes;
    EmulatedProfile profile = EmulatedProfile::a;
  };
  std::vector<Job> jobs;
  for (const char* golden :
       {"movlist/category_sub_1col_6lpi", "movlist/category_sub_3col_6lpi_pages",
        "movlist/all_columns_1col_8lpi_condensed", "merlist/all_columns_6lpi",
        "merlist/headings_y_8lpi_condensed_pages", "frprint/monthly_march_closed_days",
        "wksumm/full_week"}) {
    jobs.push_back(
        {golden, read_file(fs::path(QVM_TEST_DIR) / "golden" / (std::string(golden) + ".prn"))});
  }
  jobs.push_back(
      {"movlist/rating_3col_headings_n_esc_x_print",
       read_file(fs::path(QVM_TEST_DIR) / "golden/movlist/rating_3col_headings_n_esc_x_print.prn"),
       EmulatedProfile::b});
  jobs.push_back({"small",
                  std::string("1249  AMERICAN CIRCUS\r\n X\r\nAB  CD   EF") + std::string(40, ' ') +
                      "GH\r\n\x0f  CONDENSED  \x12  NORMAL\r\n"
                      "A\x1bX\x01  BOLD\x1bX" +
                      std::string(1, '\0') + "  PLAIN\r\n",
                  EmulatedProfile::b});
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    ASSERT_FALSE(job.bytes.empty());
    const fs::path pdf = dir / "job.pdf";
    render_file(job.bytes, pdf, job.profile);
    const auto expected = expected_pages(job.bytes);
    ASSERT_EQ(page_count(pdf), static_cast<long>(expected.size()));
    for (std::size_t p = 0; p < expected.size(); ++p) {
      const std::string number = std::to_string(p + 1);
      const std::string text =
          run("pdftotext -layout -f " + number + " -l " + number + " " + quoted(pdf) + " -");
      EXPECT_EQ(printed_lines(text), expected[p]) << "page " << number;
    }
  }
}

struct Word {
  double x_min, x_max, y_min, y_max;
  std::string text;
};

// The words of page 1 with their boxes, from pdftotext -bbox.
std::vector<Word> words_of(const fs::path& pdf) {
  const std::string html = run("pdftotext -bbox -f 1 -l 1 " + quoted(pdf) + " -");
  std::vector<Word> words;
  std::size_t at = 0;
  while ((at = html.find("<word ", at)) != std::string::npos) {
    Word w{};
    const auto number = [&](const char* attribute) {
      const std::size_t p = html.find(attribute, at) + std::strlen(attribute);
      return std::stod(html.substr(p, html.find('"', p) - p));
    };
    w.x_min = number("xMin=\"");
    w.x_max = number("xMax=\"");
    w.y_min = number("yMin=\"");
    w.y_max = number("yMax=\"");
    const std::size_t open = html.find('>', at) + 1;
    w.text = html.substr(open, html.find("</word>", open) - open);
    words.push_back(w);
    at = open;
  }
  return words;
}

// 132 condensed columns fit inside the 8-inch line on one line; 80 normal
// columns take 8 inches at most; the 81st goes to the next line.
TEST(PdfPages, LineWidths) {
  TempDir dir("pdf-widths");
  const fs::path pdf = dir / "widths.pdf";
  render_file("\x0f" + std::string(132, 'C') + "\r\n\x12" + std::string(80, 'N') + "\r\n" +
                  std::string(81, 'W') + "\r\n",
              pdf);
  const auto words = words_of(pdf);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].text, std::string(132, 'C'));
  EXPECT_GE(words[0].x_min, left_edge - 0.01);
  EXPECT_LE(words[0].x_max, left_edge + line_width + 0.01);
  EXPECT_NEAR(words[0].x_max - words[0].x_min, 132 * 72.0 / (1440.0 / 84) * letter.scale, 0.5);

  EXPECT_EQ(words[1].text, std::string(80, 'N'));
  EXPECT_LE(words[1].x_max - words[1].x_min, line_width + 0.01);
  EXPECT_GE(words[1].x_max - words[1].x_min, line_width - 0.5);

  EXPECT_EQ(words[2].text, std::string(80, 'W'));
  EXPECT_EQ(words[3].text, "W");
  EXPECT_GT(words[3].y_min, words[2].y_min);
  EXPECT_NEAR(words[3].x_min, left_edge, 0.01);
}

// Every printable CP437 character comes out as its Unicode character: 32..255
// as they stand, 1..31 through Esc ( ^ (print the data as characters), since
// as bare bytes they are the printer's control codes.
TEST(PdfPages, EveryCp437Character) {
  TempDir dir("pdf-cp437");
  std::string job = "\x1b(^\x1f";
  job += '\0';
  for (int c = 1; c < 32; ++c) job += static_cast<char>(c);
  job += "|\r\n";
  for (int c = 32; c < 256; ++c) {
    job += static_cast<char>(c);
    if (c % 64 == 63) job += "|\r\n";
  }
  const fs::path pdf = dir / "cp437.pdf";
  render_file(job, pdf);
  const std::string text = run(grid_text(pitch_text(7.2)) + " " + quoted(pdf) + " -");
  const auto lines = printed_lines(text);
  std::vector<std::string> expected;
  std::string line;
  for (int c = 1; c < 32; ++c) line += static_cast<char>(c);
  expected.push_back(cp437_to_utf8_glyphs(line) + "|");
  line.clear();
  for (int c = 32; c < 256; ++c) {
    // Poppler writes the no-break space (255, mapped to U+00A0 in the font's
    // Unicode map) as a plain blank.
    line += c == 255 ? ' ' : static_cast<char>(c);
    if (c % 64 == 63) {
      expected.push_back(cp437_to_utf8_glyphs(line) + "|");
      line.clear();
    }
  }
  EXPECT_EQ(lines, expected);
}

// Page 1 of a movie listing and of a condensed listing as PNG (kept in the
// build folder's page-images/ for review): the heading's rule of "=" is a
// dark band across its columns, and the margins left and right of the 8-inch
// line are blank.
TEST(PdfPages, PageImages) {
  const fs::path images = fs::path(QVM_BIN_DIR).parent_path() / "page-images";
  fs::create_directories(images);
  struct Image {
    const char* listing;
    int rule_columns;
    double pitch;  // points per character
  };
  const Image cases[] = {{"category_sub_1col_6lpi", 79, 7.2},
                         {"all_columns_1col_8lpi_condensed", 131, 4.2}};
  constexpr int dpi = 100;
  for (const Image& c : cases) {
    SCOPED_TRACE(c.listing);
    const fs::path pdf = images / (std::string(c.listing) + ".pdf");
    render_file(
        read_file(fs::path(QVM_TEST_DIR) / "golden/movlist" / (std::string(c.listing) + ".prn")),
        pdf);
    const fs::path png_base = images / (std::string(c.listing) + "-page1");
    run("pdftoppm -png -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + quoted(pdf) + " " +
        quoted(png_base));
    // The same page in grey for the checks below.
    const test_support::PageImage image =
        test_support::page_image(pdf, 1, dpi, images / (std::string(c.listing) + "-page1-grey"));
    const int width = image.width;
    const int height = image.height;
    EXPECT_EQ(width, 850);
    EXPECT_EQ(height, 1100);
    const auto dark = [&](int x, int y) { return image.dark(x, y); };
    const auto px = [&](double points) { return static_cast<int>(points * dpi / 72.0); };

    // The rule (the second line: the job begins with the reset codes and a
    // line end): some pixel row in it is dark across three quarters of its
    // width (the glyphs of "=" leave small gaps between them).
    const int rule_from = px(left_edge) + 1;
    const int rule_to = px(left_edge + c.rule_columns * c.pitch * letter.scale) - 1;
    int best = 0;
    for (int y = px(letter.top + 9 * letter.scale); y < px(letter.top + 24 * letter.scale); ++y) {
      int count = 0;
      for (int x = rule_from; x < rule_to; ++x) count += dark(x, y) ? 1 : 0;
      best = std::max(best, count);
    }
    EXPECT_GE(best, (rule_to - rule_from) * 3 / 4) << "rule line row";

    // The margins hold nothing.
    int left_marks = 0;
    int right_marks = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < px(left_edge) - 1; ++x) left_marks += dark(x, y) ? 1 : 0;
      for (int x = px(left_edge + line_width) + 2; x < width; ++x)
        right_marks += dark(x, y) ? 1 : 0;
    }
    EXPECT_EQ(left_marks, 0);
    EXPECT_EQ(right_marks, 0);
  }
}

// A whole form, 66 lines at 6 per inch or 88 at 8, of normal or condensed
// print, goes on one sheet of Letter and of A4 with every word's box at
// least the margins from each edge: the quarter inch of the standard
// margins, wider ones a store sets, and none. The form is made smaller only
// as far as the tighter pair of edges needs: there the text comes within
// half a point of the margin.
TEST(PdfPages, FormFitsTheSheetWithinItsMargins) {
  TempDir dir("pdf-margins");
  const auto form = [](const std::string& setup, int lines, int columns) {
    std::string job = setup;
    for (int i = 0; i < lines; ++i)
      job += std::string(static_cast<std::size_t>(columns), 'X') + "\r\n";
    return job;
  };
  const struct {
    const char* name;
    std::string job;
  } forms[] = {{"normal, 6 lpi", form("", 66, 80)},
               {"condensed, 6 lpi", form("\x0f", 66, 137)},
               {"normal, 8 lpi", form("\x1b"
                                      "0",
                                      88, 80)}};
  const struct {
    PaperSize paper;
    double top, left;  // inches
  } sheets[] = {{PaperSize::letter, 0.25, 0.25},
                {PaperSize::a4, 0.25, 0.25},
                {PaperSize::letter, 0.5, 0.75},
                {PaperSize::a4, 1.0, 0.3},
                {PaperSize::letter, 0, 0}};
  for (const auto& sheet : sheets) {
    const double width = PdfCanvas::page_width(sheet.paper);
    const double height = PdfCanvas::page_height(sheet.paper);
    for (const auto& f : forms) {
      SCOPED_TRACE(std::string(f.name) + (sheet.paper == PaperSize::a4 ? ", A4" : ", Letter") +
                   ", margins " + std::to_string(sheet.top) + " / " + std::to_string(sheet.left));
      EmulationSettings settings;
      settings.paper = sheet.paper;
      settings.margin_top = sheet.top;
      settings.margin_left = sheet.left;
      const fs::path pdf = dir / "form.pdf";
      render_file(f.job, pdf, settings);
      ASSERT_EQ(page_count(pdf), 1);
      const auto words = words_of(pdf);
      ASSERT_FALSE(words.empty());
      double top = height, bottom = height, left = width, right = width;
      for (const Word& w : words) {
        top = std::min(top, w.y_min);
        bottom = std::min(bottom, height - w.y_max);
        left = std::min(left, w.x_min);
        right = std::min(right, width - w.x_max);
      }
      const double top_margin = sheet.top * 72;
      const double side_margin = sheet.left * 72;
      EXPECT_GE(top, top_margin - 0.01);
      EXPECT_GE(bottom, top_margin - 0.01);
      EXPECT_GE(left, side_margin - 0.01);
      EXPECT_GE(right, side_margin - 0.01);
      // (137 condensed characters leave 0.6 points of the print line.)
      EXPECT_NEAR(left, right, 0.7) << "centred across";
      EXPECT_TRUE(std::min(top, bottom) < top_margin + 0.5 || left < side_margin + 0.5)
          << "made smaller than needed: " << top << " " << bottom << " " << left << " " << right;
    }
  }
}

}  // namespace
}  // namespace qvm
