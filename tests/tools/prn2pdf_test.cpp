// The prn2pdf converter as a user runs it: files and pipes, paper, profile
// and margins, and failures that leave no PDF behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;

using Result = test_support::CommandResult;

// The command's output with its messages.
Result run(const std::string& command) { return test_support::command_output(command + " 2>&1"); }

const std::string tool = std::string("'") + QVM_BIN_DIR + "/prn2pdf'";
const std::string golden = std::string(QVM_TEST_DIR) + "/golden/movlist/";

TEST(Prn2Pdf, FilesPipesPaperAndProfile) {
  TempDir dir("prn2pdf");
  const std::string listing = golden + "rating_3col_headings_n_esc_x_print.prn";

  const fs::path letter = dir / "letter.pdf";
  ASSERT_EQ(run(tool + " '" + listing + "' '" + letter.string() + "'").status, 0);
  const std::string info = run("pdfinfo '" + letter.string() + "'").output;
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  // Profile A reads Esc X with three parameters: no special (bold) print.
  EXPECT_EQ(run("pdffonts '" + letter.string() + "'").output.find("Bold"), std::string::npos);
  EXPECT_EQ(fs::status(letter).permissions() & fs::perms::others_read, fs::perms::others_read)
      << "an ordinary file, not a private temporary one";

  const fs::path a4 = dir / "a4.pdf";
  ASSERT_EQ(
      run(tool + " --paper a4 --profile B - - <'" + listing + "' >'" + a4.string() + "'").status,
      0);
  const std::string pdf = read_file(a4);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  EXPECT_NE(run("pdfinfo '" + a4.string() + "'").output.find("(A4)"), std::string::npos);
  EXPECT_NE(run("pdffonts '" + a4.string() + "'").output.find("DejaVuSansMono-Bold"),
            std::string::npos);
  EXPECT_NE(run("pdftotext '" + a4.string() + "' -").output.find("RATED MOVIES"), std::string::npos);

  // Margins of an inch above and below: the text lies lower on the sheet
  // than with the standard quarter inch, at least an inch from the top.
  const auto text_top = [](const fs::path& file) {
    const std::string words = run("pdftotext -bbox -f 1 -l 1 '" + file.string() + "' -").output;
    double top = 1e9;
    for (std::size_t y = words.find("yMin=\""); y != std::string::npos;
         y = words.find("yMin=\"", y + 1)) {
      top = std::min(top, std::stod(words.substr(y + 6)));
    }
    return top;
  };
  const fs::path wide = dir / "wide.pdf";
  ASSERT_EQ(
      run(tool + " --margin-top 1 --margin-left 0.5 '" + listing + "' '" + wide.string() + "'")
          .status,
      0);
  EXPECT_GE(text_top(wide), 72.0);
  EXPECT_GT(text_top(wide), text_top(letter) + 36);
}

TEST(Prn2Pdf, FailuresLeaveNoPdf) {
  TempDir dir("prn2pdf-fail");
  const fs::path out = dir / "out.pdf";

  const Result missing =
      run(tool + " '" + (dir / "none.prn").string() + "' '" + out.string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;

  // Standard output that takes nothing: the run fails and says so.
  const Result full =
      run("{ " + tool + " '" + golden + "category_sub_1col_6lpi.prn' - >/dev/full; }");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.output.find("cannot write"), std::string::npos) << full.output;

  const Result folder = run(tool + " '" + golden + "category_sub_1col_6lpi.prn' '" +
                            (dir / "no-such-folder" / "out.pdf").string() + "'");
  EXPECT_EQ(folder.status, 1);

  EXPECT_NE(run(tool + " --paper legal - '" + out.string() + "' </dev/null").status, 0);
  EXPECT_NE(run(tool + " --margin-left 3 - '" + out.string() + "' </dev/null").status, 0);
  // Nothing was left behind, under the name or a temporary one.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The PDF renderer is a module the programs load only to print a PDF: found
// beside the program or under lib/ beside its folder, and a program without
// it, or with one of another version, says what is wrong instead of failing
// to start.
TEST(PdfModule, FoundBesideTheProgramOrUnderLibAndNamedWhenMissing) {
  const fs::path bin = QVM_BIN_DIR;
  const fs::path stale = QVM_TEST_MODULE_DIR;
  const std::string listing = golden + "category_sub_1col_6lpi.prn";
  struct Case {
    std::string module_dir;  // under the case's folder; empty: no module
    fs::path module;         // the file put there as qvm-pdf.so
    std::string message;     // empty: it prints
  };
  const Case cases[] = {
      {"bin", bin / "qvm-pdf.so", ""},
      {"lib/qvm-reports", bin / "qvm-pdf.so", ""},
      {"lib", bin / "qvm-pdf.so", ""},
      {"", "", "qvm-pdf.so is not installed"},
      {"bin", stale / "other_interface.so",
       "belongs to another version of the programs (it has no interface 1)"},
      {"lib", stale / "no_entry.so", "qvm-pdf.so has no qvm_pdf_renderer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module_dir + " " + c.module.string());
    TempDir dir("pdf-module");
    fs::create_directories(dir / "bin");
    fs::copy_file(bin / "prn2pdf", dir / "bin" / "prn2pdf");
    if (!c.module_dir.empty()) {
      fs::create_directories(dir / c.module_dir);
      fs::copy_file(c.module, dir / c.module_dir / "qvm-pdf.so");
    }
    const fs::path out = dir / "out.pdf";
    const Result result = run("'" + (dir / "bin" / "prn2pdf").string() + "' '" + listing + "' '" +
                              out.string() + "'");
    if (c.message.empty()) {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(read_file(out).rfind("%PDF-", 0), 0u);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// What the dynamic loader has to do at a program's start: none of the PDF
// renderer's libraries (fontconfig, zlib: the module's), no toml++, and not
// the C++ runtime where the build links it into the programs. The module
// exports its entry alone.
TEST(PdfModule, ProgramsLoadOnlyWhatTheyCannotCarry) {
  std::istringstream names_of(QVM_PROGRAMS_DO_NOT_LOAD);
  std::vector<std::string> not_loaded;
  for (std::string name; names_of >> name;) not_loaded.push_back(name);
  ASSERT_NE(std::find(not_loaded.begin(), not_loaded.end(), "libfontconfig"), not_loaded.end());
  for (const char* program : {"movlist", "merlist", "frprint", "wksumm", "bkutil", "menu",
                              "frmenu", "look", "prn2pdf", "make_demo_store", "keycheck"}) {
    const fs::path path = fs::path(QVM_BIN_DIR) / program;
    if (!fs::exists(path)) continue;
    const Result libraries = run("ldd '" + path.string() + "'");
    ASSERT_EQ(libraries.status, 0) << program;
    for (const std::string& library : not_loaded) {
      EXPECT_EQ(libraries.output.find(library), std::string::npos)
          << program << " loads " << library << ":\n"
          << libraries.output;
    }
  }
  const std::string module = std::string(QVM_BIN_DIR) + "/qvm-pdf.so";
  const Result libraries = run("ldd '" + module + "'");
  EXPECT_NE(libraries.output.find("libfontconfig"), std::string::npos) << libraries.output;
  EXPECT_NE(libraries.output.find("libz."), std::string::npos) << libraries.output;
  if (QVM_MODULE_RUNTIME_INSIDE) {
    EXPECT_EQ(libraries.output.find("libstdc++"), std::string::npos) << libraries.output;
  }
  const Result exported = run("nm -D --defined-only '" + module + "'");
  ASSERT_EQ(exported.status, 0) << exported.output;
  std::istringstream lines(exported.output);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(names, std::vector<std::string>{"qvm_pdf_renderer"}) << exported.output;
}

}  // namespace
}  // namespace qvm
