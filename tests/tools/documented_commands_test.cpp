// The commands the documents show, run as they are written there, against a
// demo store laid out as the documents say: the cron lines and the systemd
// services of docs/scheduling.md, and the README's examples after the demo
// command in a folder laid out as a clone with its build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::command_output;

// `text` as one word of a shell command line.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The fenced blocks of `markdown` whose fence names `language`, each as its
// lines.
std::vector<std::vector<std::string>> fenced_blocks(const std::string& markdown,
                                                    const std::string& language) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(markdown);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```" + language) {
      inside = true;
      blocks.emplace_back();
    } else if (inside && line == "```") {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

// A home folder with the store in ~/store as scripts/demo.sh lays it out,
// printing into ~/store/PRINTS; the documented commands run there with the
// built programs first on their PATH and nothing else of this environment.
class DocumentedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = home_.path() / "store";
    ASSERT_EQ(command_output(quoted(bin_ + "/make_demo_store") + " --out " +
                          quoted((store_ / "data").string()) + " --copies 300 >/dev/null")
                  .status,
              0);
    fs::create_directories(store_ / "work");
    std::ofstream(store_ / "settings.toml") << "data_path = \"data\"\n"
                                            << "program_path = \"" << bin_ << "/\"\n"
                                            << "sort_path = \"work\"\n"
                                            << "printer_output = \"dir:PRINTS\"\n";
  }

  // Runs a shell command line in `folder` as a scheduled job would.
  test_support::CommandResult run_job(const std::string& command, const fs::path& folder) const {
    return command_output("cd " + quoted(folder.string()) + " && env -i HOME=" +
                       quoted(home_.path().string()) + " PATH=" + quoted(bin_ + ":/usr/bin:/bin") +
                       " LC_ALL=C.UTF-8 /bin/sh -c " + quoted(command) + " 2>&1");
  }

  std::size_t printed_reports() const {
    if (!fs::exists(store_ / "PRINTS")) return 0;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(store_ / "PRINTS")) {
      if (entry.path().extension() == ".prn") ++count;
    }
    return count;
  }

  std::string doc(const std::string& name) const {
    return read_file(fs::path(QVM_SOURCE_DIR) / "docs" / name);
  }

  const std::string bin_ = QVM_BIN_DIR;
  test_support::TempDir home_{"qvm-documented-home"};
  fs::path store_;
};

TEST_F(DocumentedStore, SchedulingCronLinesPrintTheirReports) {
  const auto blocks = fenced_blocks(doc("scheduling.md"), "crontab");
  ASSERT_EQ(blocks.size(), 1u);
  int jobs = 0;
  for (const std::string& line : blocks[0]) {
    // Comments and the crontab's settings (SHELL=, PATH=) run nothing.
    if (line.empty() || line[0] == '#' || line.find('=') < line.find(' ')) continue;
    // Five time fields, then the command; cron turns "\%" into "%" (and a
    // bare "%" into a line break, which a documented line must not hold).
    std::istringstream fields(line);
    std::string field;
    for (int k = 0; k < 5; ++k) fields >> field;
    std::string command;
    std::getline(fields, command);
    command = replaced(command.substr(command.find_first_not_of(' ')), "\\%", "\x01");
    ASSERT_EQ(command.find('%'), std::string::npos) << line;
    command = replaced(command, "\x01", "%");
    const std::size_t before = printed_reports();
    const auto run = run_job(command, home_.path());
    EXPECT_EQ(run.status, 0) << command << "\n" << run.output << read_file(store_ / "reports.log");
    EXPECT_EQ(printed_reports(), before + 1) << command;
    ++jobs;
  }
  EXPECT_EQ(jobs, 3);
  // One line per delivered report, and no error.
  const std::string log = read_file(store_ / "reports.log");
  EXPECT_NE(log.find("FRPRINT: MONTHLY SUMMARY: "), std::string::npos) << log;
  EXPECT_NE(log.find("WKSUMM: Weekly Sales & Cash Summary Report: "), std::string::npos) << log;
  EXPECT_NE(log.find("MOVLIST: TITLES' LISTING: "), std::string::npos) << log;
  EXPECT_EQ(log.find("error"), std::string::npos) << log;
}

TEST_F(DocumentedStore, SchedulingSystemdServicesPrintTheirReports) {
  const auto blocks = fenced_blocks(doc("scheduling.md"), "ini");
  int services = 0;
  for (const auto& block : blocks) {
    std::string exec_start, working_directory;
    for (const std::string& line : block) {
      if (line.rfind("ExecStart=", 0) == 0) exec_start = line.substr(10);
      if (line.rfind("WorkingDirectory=", 0) == 0) working_directory = line.substr(17);
    }
    if (exec_start.empty()) continue;  // a timer
    // What systemd makes of the specifiers and escapes the units use.
    const auto unit_text = [&](std::string text) {
      text = replaced(text, "%%", "\x01");
      text = replaced(text, "%h", home_.path().string());
      EXPECT_EQ(text.find('%'), std::string::npos) << text;
      text = replaced(text, "\x01", "%");
      return replaced(text, "$$", "$");
    };
    const std::string command = unit_text(exec_start);
    const std::string folder = unit_text(working_directory);
    const std::size_t before = printed_reports();
    const auto run = run_job(command, folder);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
    EXPECT_NE(run.output.find(" to " + (store_ / "PRINTS").string() + "/"), std::string::npos)
        << command << "\n"
        << run.output;
    EXPECT_EQ(printed_reports(), before + 1) << command;
    ++services;
  }
  EXPECT_EQ(services, 3);
}

// --require-report goes along a chain until a report is delivered: a chain
// that printed succeeds wherever its keys run out, one that printed nothing
// fails in the last program, naming its screen.
TEST_F(DocumentedStore, RequireReportGoesAlongTheChainUntilAReportIsDelivered) {
  const struct {
    const char* keys;
    int status;
    const char* message;
  } cases[] = {
      {"2{Esc}{Enter}{F10}", 0, "MOVLIST: TITLES' LISTING: 1 page to "},
      {"2{F10}", 7, "menu: no report was delivered: the keys ran out on the screen REPORTS MENU"},
  };
  for (const auto& c : cases) {
    const auto run = run_job(std::string("menu --config settings.toml --chain --require-report "
                                         "--keys '") +
                                 c.keys + "'",
                             store_);
    EXPECT_EQ(run.status, c.status) << c.keys << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.keys << "\n" << run.output;
  }
}

// The README's examples: every line of its sh blocks that runs a built
// program, pasted into a shell at the top of a clone after the demo command,
// ends with the status the line's "# exits N" names (else 0); a --printer
// file then holds the report.
TEST(ReadmeExamples, RunAsWrittenAfterTheDemoCommand) {
  const std::string bin = QVM_BIN_DIR;
  test_support::TempDir clone("qvm-readme-clone");
  fs::create_symlink(fs::path(bin).parent_path(), clone.path() / "build");
  const auto demo =
      command_output("env QVM_DEMO_BIN=" + quoted(bin) +
                  " QVM_DEMO_DIR=" + quoted((clone.path() / "demo").string()) + " bash " +
                  quoted(std::string(QVM_SOURCE_DIR) + "/scripts/demo.sh") + " --setup-only 2>&1");
  ASSERT_EQ(demo.status, 0) << demo.output;

  // The demo command builds only the programs the demo runs: its own list
  // and the report programs. Every program an example calls is among them.
  const std::string demo_script = read_file(fs::path(QVM_SOURCE_DIR) / "scripts" / "demo.sh");
  std::smatch listed;
  ASSERT_TRUE(std::regex_search(demo_script, listed, std::regex(R"(targets=\(([^)]*)\))")));
  const std::string built = " " + listed[1].str() + " movlist merlist frprint wksumm ";
  const std::regex exits(R"(#\s*exits\s+(\d+))");
  const std::regex printer_file(R"(--printer file:(\S+))");
  int examples = 0;
  for (const auto& block : fenced_blocks(read_file(fs::path(QVM_SOURCE_DIR) / "README.md"), "sh")) {
    for (const std::string& line : block) {
      if (line.rfind("build/bin/", 0) != 0) continue;
      const std::string program = line.substr(10, line.find(' ') - 10);
      EXPECT_NE(built.find(" " + program + " "), std::string::npos)
          << program << " is not built by scripts/demo.sh";
      std::smatch m;
      const int expected = std::regex_search(line, m, exits) ? std::stoi(m[1]) : 0;
      const auto run =
          command_output("cd " + quoted(clone.path().string()) +
                      " && env -i HOME=" + quoted(clone.path().string()) +
                      " PATH=/usr/bin:/bin LC_ALL=C.UTF-8 /bin/sh -c " + quoted(line) + " 2>&1");
      EXPECT_EQ(run.status, expected) << line << "\n" << run.output;
      if (std::regex_search(line, m, printer_file)) {
        const fs::path printed = clone.path() / m[1].str();
        EXPECT_TRUE(fs::exists(printed) && fs::file_size(printed) > 0) << line;
        EXPECT_NE(run.output.find(" to " + m[1].str()), std::string::npos) << line << "\n" << run.output;
      }
      ++examples;
    }
  }
  EXPECT_GE(examples, 6);
}

// The default demo store's merchandise fits the listing's templates: its
// totals page, every column chosen, shows no overflow mark.
TEST(DemoStore, MerchandiseTotalsFitTheirTemplates) {
  const std::string bin = QVM_BIN_DIR;
  test_support::TempDir store("qvm-demo-merchandise");
  ASSERT_EQ(command_output(quoted(bin + "/make_demo_store") + " --out " +
                        quoted((store.path() / "data").string()) + " >/dev/null")
                .status,
            0);
  std::ofstream(store.path() / "settings.toml") << "data_path = \"data\"\n";
  std::string keys = "{Esc}";
  for (int k = 0; k < 34; ++k) keys += "y{Enter}";
  const fs::path printed = store.path() / "merchandise.prn";
  const auto run = command_output(quoted(bin + "/merlist") + " --config " +
                               quoted((store.path() / "settings.toml").string()) + " --keys " +
                               quoted(keys + "{Esc}{Enter}") + " --printer " +
                               quoted("file:" + printed.string()) + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string listing = read_file(printed);
  const auto totals = listing.find("SALES MERCHANDISE - TOTALS SUMMARY");
  ASSERT_NE(totals, std::string::npos);
  const std::string page = listing.substr(totals);
  EXPECT_NE(page.find("PERIOD A:    $"), std::string::npos) << page;
  EXPECT_EQ(page.find('%'), std::string::npos) << page;
}

}  // namespace
}  // namespace qvm
