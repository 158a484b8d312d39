// The tools' command lines as a user or a script meets them: --help and
// --version end with 0, a bad command line with 2 and a word on standard
// error, a failure of the work itself with 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

using test_support::CommandResult;
using test_support::command_output;

std::string tool(const std::string& name) {
  return std::string("'") + QVM_BIN_DIR + "/" + name + "'";
}

// Standard output and standard error apart: the words of a refusal belong on
// standard error, so that a script reading the output is not misled.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun run(const std::string& command, const test_support::TempDir& dir) {
  const std::string err_file = (dir / "err.txt").string();
  const CommandResult result = command_output(command + " 2>'" + err_file + "' </dev/null");
  return {result.status, result.output, test_support::read_file(err_file)};
}

const std::vector<std::string> tools = {"make_demo_store", "prn2pdf", "keycheck"};

TEST(ToolCommandLine, HelpAndVersion) {
  test_support::TempDir dir("tool-help");
  for (const std::string& name : tools) {
    const ToolRun help = run(tool(name) + " --help", dir);
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_NE(help.out.find("Usage: " + name + " "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit status:\n  0  "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  2  bad options"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "") << name;

    const ToolRun version = run(tool(name) + " --version", dir);
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " " + QVM_VERSION + "\n");
  }
}

TEST(ToolCommandLine, BadArgumentsEndWithTwo) {
  test_support::TempDir dir("tool-bad");
  const std::string out = (dir / "store").string();
  const struct {
    std::string command;
    std::string says;
  } cases[] = {
      {tool("make_demo_store") + " --out '" + out + "' --no-such-option", "--no-such-option"},
      {tool("make_demo_store"), "--out is required"},
      {tool("make_demo_store") + " --out '" + out + "' --copies many", "--copies"},
      {tool("make_demo_store") + " --out '" + out + "' --copies -5", "--copies"},
      {tool("make_demo_store") + " --out '" + out + "' --today 13-01-2026", "13-01-2026"},
      {tool("prn2pdf") + " --no-such-option in.prn out.pdf", "--no-such-option"},
      {tool("prn2pdf"), "IN is required"},
      {tool("prn2pdf") + " --paper legal in.prn out.pdf", "legal"},
      {tool("prn2pdf") + " in.prn out.pdf extra.pdf", "extra.pdf"},
      {tool("keycheck") + " --escape-delay 0", "--escape-delay"},
      {tool("keycheck") + " --no-such-option", "--no-such-option"},
  };
  for (const auto& c : cases) {
    const ToolRun r = run(c.command, dir);
    EXPECT_EQ(r.status, 2) << c.command << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.command << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.command;
  }
  EXPECT_FALSE(std::filesystem::exists(out)) << "a refused command line writes no store";
}

TEST(ToolCommandLine, FailedWorkEndsWithOne) {
  test_support::TempDir dir("tool-failed");
  const ToolRun store = run(tool("make_demo_store") + " --out /proc/no-such-folder/store", dir);
  EXPECT_EQ(store.status, 1) << store.err;
  EXPECT_NE(store.err.find("make_demo_store: "), std::string::npos) << store.err;

  const ToolRun pdf = run(tool("prn2pdf") + " '" + (dir / "missing.prn").string() + "' '" +
                              (dir / "out.pdf").string() + "'",
                          dir);
  EXPECT_EQ(pdf.status, 1) << pdf.err;

  // keycheck needs a terminal; without one it says so and does not start.
  const ToolRun keys = run(tool("keycheck"), dir);
  EXPECT_EQ(keys.status, 2);
  EXPECT_NE(keys.err.find("must be a terminal"), std::string::npos) << keys.err;
}

}  // namespace
}  // namespace qvm
