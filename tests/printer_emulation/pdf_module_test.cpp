// The PDF renderer module as the printing code reaches it: the settings,
// the character table and the title arrive as the program set them, the
// output's own failure comes back out as the output raised it, and the
// renderer's failures come back as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/values/cp437.h"
#include "printer_emulation/pdf_printer.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

std::string run(const std::string& command) {
  const test_support::CommandResult result = test_support::command_output(command);
  if (result.status != 0) ADD_FAILURE() << command << " failed with status " << result.status;
  return result.output;
}

// Two character tables that differ from code page 437 in one letter each.
std::string table_with_omega(std::uint8_t byte) {
  return byte == 'A' ? std::string("\u03a9") : cp437_glyph_utf8(byte);
}
std::string table_with_zhe(std::uint8_t byte) {
  return byte == 'A' ? std::string("\u0416") : cp437_glyph_utf8(byte);
}

struct OpenPdf {
  std::ofstream file;
  std::unique_ptr<PdfPrinter> printer;
};

// Two documents open at once, each with its own table, paper and title, fed
// in turn: each PDF has its own.
TEST(PdfModule, EachDocumentGetsItsOwnSettingsTableAndTitle) {
  TempDir dir("pdf-module");
  struct Case {
    std::string (*table)(std::uint8_t);
    PaperSize paper;
    std::string title;
    std::string letter;
    std::string size;
  };
  const Case cases[] = {
      {&table_with_omega, PaperSize::a4, "first title", "\u03a9", "595.276 x 841.89 pts (A4)"},
      {&table_with_zhe, PaperSize::letter, "second title", "\u0416", "612 x 792 pts (letter)"},
  };
  OpenPdf open[2];
  for (int i = 0; i < 2; ++i) {
    EmulationSettings settings;
    settings.character = cases[i].table;
    settings.paper = cases[i].paper;
    open[i].file.open(dir / (std::to_string(i) + ".pdf"), std::ios::binary);
    std::ofstream& out = open[i].file;
    open[i].printer = std::make_unique<PdfPrinter>(
        settings,
        [&out](std::string_view bytes) {
          out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        },
        cases[i].title);
  }
  for (int page = 0; page < 3; ++page) {
    for (auto& pdf : open) pdf.printer->feed("NO. A\r\n\f");
  }
  for (auto& pdf : open) {
    pdf.printer->finish();
    pdf.file.close();
  }
  for (int i = 0; i < 2; ++i) {
    const std::string pdf = (dir / (std::to_string(i) + ".pdf")).string();
    const std::string info = run("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Title:           " + cases[i].title), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find(cases[i].size), std::string::npos) << info;
    const std::string text = run("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("NO. " + cases[i].letter), std::string::npos) << text;
  }
}

// What the output raises, at any point of the document, is what comes out of
// the printer's call that was writing: the same type with the same content.
TEST(PdfModule, OutputFailureComesOutAsRaised) {
  struct OutputGone {
    int code;
  };
  struct Case {
    const char* what;
    int pages;
    long fail_after;  // bytes taken before the output fails
    bool in_feed;     // the failure comes out of feed, not finish
  };
  const Case cases[] = {
      {"a short job's bytes, all at its end", 1, 0, false},
      {"the second block of a long job", 3000, 1, true},
  };
  std::string page;
  for (int line = 0; line < 60; ++line) page += "LINE " + std::to_string(line) + " OF THE PAGE\r\n";
  page += "\f";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmulationSettings settings;
    settings.character = &cp437_glyph_utf8;
    long taken = 0;
    PdfPrinter printer(settings, [&](std::string_view bytes) {
      if (taken >= c.fail_after) throw OutputGone{42};
      taken += static_cast<long>(bytes.size());
    });
    bool raised_in_feed = false;
    bool raised = false;
    try {
      for (int i = 0; i < c.pages; ++i) {
        raised_in_feed = true;
        printer.feed(page);
        raised_in_feed = false;
      }
      printer.finish();
    } catch (const OutputGone& e) {
      raised = true;
      EXPECT_EQ(e.code, 42);
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(raised_in_feed, c.in_feed);
  }
}

// The renderer's own refusal comes back as its text.
TEST(PdfModule, RendererFailureIsItsText) {
  EmulationSettings settings;  // no character table
  try {
    open_pdf_document(settings, [](std::string_view) {});
    ADD_FAILURE() << "a document without a character table started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no character table"), std::string::npos) << e.what();
  }
}

// A document given up before its end writes nothing more, and the next one
// starts as if it had never been.
TEST(PdfModule, AbandonedDocumentWritesNothingMore) {
  EmulationSettings settings;
  settings.character = &cp437_glyph_utf8;
  long after_abandon = 0;
  bool abandoned = false;
  {
    PdfPrinter printer(settings, [&](std::string_view bytes) {
      if (abandoned) after_abandon += static_cast<long>(bytes.size());
    });
    printer.feed("HALF A JOB\r\n");
    abandoned = true;
  }
  EXPECT_EQ(after_abandon, 0);
  std::string whole;
  PdfPrinter next(settings, [&](std::string_view bytes) { whole += bytes; });
  next.feed("A WHOLE JOB\r\n");
  next.finish();
  EXPECT_EQ(whole.rfind("%PDF-", 0), 0u);
  EXPECT_NE(whole.find("%%EOF"), std::string::npos);
}

}  // namespace
}  // namespace qvm
