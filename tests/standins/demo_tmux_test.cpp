// The README's demo command in a real terminal (a detached tmux session of a
// private tmux server): scripts/demo.sh creates a demo store in a temporary
// folder and starts MENU; choices start the other programs, which hand
// control back to MENU, and the exit choice ends the demo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp437.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct CommandResult {
  int status = -1;
  std::string output;
};

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool tmux_available() { return run_command("tmux -V").status == 0; }

// One tmux server of its own on a private socket, without the user's
// configuration, killed with everything in it when the test ends.
class DemoTerminal {
 public:
  DemoTerminal() {
    socket_ = "qvm-demo-" + std::to_string(::getpid());
    char pattern[] = "/tmp/qvm-demo-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) dir_ = pattern;
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n";
  }
  ~DemoTerminal() {
    tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  DemoTerminal(const DemoTerminal&) = delete;
  DemoTerminal& operator=(const DemoTerminal&) = delete;

  const fs::path& dir() const { return dir_; }

  CommandResult tmux(const std::string& arguments) const {
    return run_command("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f " +
                       quoted((dir_ / "tmux.conf").string()) + " " + arguments);
  }

  // Starts `command` through the shell in an 80 x 25 pane, in `cwd`. When it
  // ends, the pane says "demo ended: STATUS" and stays, so that its last
  // words can be read.
  bool start(const std::string& command, const fs::path& cwd) const {
    const std::string shell = "env -u TMUX TERM=tmux-256color LC_ALL=C.UTF-8 " + command +
                              "; echo demo ended: $?; exec sleep 600";
    return tmux("new-session -d -s demo -x 80 -y 25 -c " + quoted(cwd.string()) + " " +
                quoted(shell))
               .status == 0;
  }

  // The pane as lines of CP437 bytes, so that a column is a byte position.
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::istringstream in(tmux("capture-pane -p -t demo").output);
    std::string line;
    while (std::getline(in, line)) lines.push_back(utf8_to_cp437(line));
    return lines;
  }
  std::string row(int number) const {
    const auto all = rows();
    const auto index = static_cast<std::size_t>(number - 1);
    return index < all.size() ? all[index] : std::string();
  }
  std::string text() const { return tmux("capture-pane -p -t demo").output; }

  void send(const std::string& keys) const { tmux("send-keys -t demo " + keys); }

  static bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }

  bool wait_for_title(const std::string& title, std::chrono::milliseconds limit = 10s) const {
    return wait_for([&] { return row(1).find("  " + title + "  ") != std::string::npos; }, limit);
  }
  bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = 10s) const {
    return wait_for([&] { return this->text().find(text) != std::string::npos; }, limit);
  }

 private:
  std::string socket_;
  fs::path dir_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DemoInTerminal, MenuStartsTheChosenProgramsAndTheyHandControlBack) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = QVM_BIN_DIR;
  for (const char* program : {"menu", "frmenu", "look", "make_demo_store"}) {
    ASSERT_TRUE(fs::exists(bin + "/" + program))
        << program << " is not built in " << bin << "; build it before this test";
  }
  DemoTerminal terminal;
  ASSERT_FALSE(terminal.dir().empty());
  const fs::path demo = terminal.dir() / "demo";
  // Started from a folder of its own, not the source tree; the programs
  // already built are used as they are.
  const fs::path elsewhere = terminal.dir() / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_TRUE(terminal.start("QVM_DEMO_DIR=" + quoted(demo.string()) +
                                 " QVM_DEMO_BIN=" + quoted(bin) + " bash " +
                                 quoted(std::string(QVM_SOURCE_DIR) + "/scripts/demo.sh"),
                             elsewhere));

  ASSERT_TRUE(terminal.wait_for_title("REPORTS MENU", 60s)) << terminal.text();
  EXPECT_TRUE(fs::exists(demo / "data/KEYS.FIL"));
  EXPECT_TRUE(contains(terminal.row(3), "1 - Print Movie Listing")) << terminal.text();

  // LOOK shows the block MENU built from the demo's settings; any key goes back.
  terminal.send("6");
  ASSERT_TRUE(terminal.wait_for_title("SETTINGS BLOCK")) << terminal.text();
  EXPECT_TRUE(contains(terminal.text(), "DATA PATH: " + (demo / "data").string() + "/"))
      << terminal.text();
  EXPECT_TRUE(contains(terminal.text(), "PRINTER OUTPUT: dir:" + (demo / "PRINTS").string()))
      << terminal.text();
  terminal.send("x");
  ASSERT_TRUE(terminal.wait_for_title("REPORTS MENU")) << terminal.text();
  EXPECT_TRUE(terminal.wait_for_text("Returned from: LOOK")) << terminal.text();

  // FRMENU and back.
  terminal.send("4");
  ASSERT_TRUE(terminal.wait_for_title("FRANCHISE REPORTS MENU")) << terminal.text();
  terminal.send("2");
  ASSERT_TRUE(terminal.wait_for_title("REPORTS MENU")) << terminal.text();
  EXPECT_TRUE(terminal.wait_for_text("Returned from: FRMENU")) << terminal.text();

  // The movie listing: MOVLIST when it is built (F10 on its form goes back
  // to the menu), otherwise the menu says it is not built and stays.
  terminal.send("1");
  if (fs::exists(bin + "/movlist")) {
    ASSERT_TRUE(terminal.wait_for_title("PRINT MOVIE LISTINGS ROUTINE")) << terminal.text();
    terminal.send("F10");
    ASSERT_TRUE(terminal.wait_for_title("REPORTS MENU")) << terminal.text();
    EXPECT_TRUE(terminal.wait_for_text("Returned from: MOVLIST")) << terminal.text();
  } else {
    ASSERT_TRUE(terminal.wait_for_text("MOVLIST IS NOT BUILT YET")) << terminal.text();
    EXPECT_TRUE(contains(terminal.row(1), "  REPORTS MENU  ")) << terminal.text();
  }

  // Exit: the demo ends cleanly and names the folder of the printed reports.
  terminal.send("5");
  ASSERT_TRUE(terminal.wait_for_text("demo ended: ")) << terminal.text();
  EXPECT_TRUE(contains(terminal.text(), "demo ended: 0")) << terminal.text();
  EXPECT_TRUE(contains(terminal.text(), "printed reports are in: " + (demo / "PRINTS").string()))
      << terminal.text();
  EXPECT_TRUE(fs::is_directory(demo / "PRINTS"));
}

}  // namespace
}  // namespace qvm
