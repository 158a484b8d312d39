// MOVLIST in a real terminal (tmux) on a demo store: the listing form is used
// with the keyboard as a user types (digits, Enter, function keys, Esc), and
// F10 starts the menu program with the settings handed over. The menu program
// is a stand-in: a small script named `menu` in the program directory that
// keeps the hand-over file and leaves a marker.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/cp437.h"
#include "common/shared_state.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* today = "11-28-1992";

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command; its standard output.
std::string command_output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = rc;
  return out;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return condition();
}

// A demo store, its settings and the stand-in menu in a scratch folder, and a
// tmux server of its own (private socket, no user configuration) running
// MOVLIST in an 80 x 25 window. The server and the folder go when the test
// ends, however it ends; should the test process be killed, the window's
// shell ends by itself after its last sleep.
class MovlistSession {
 public:
  MovlistSession() {
    static int serial = 0;
    socket_ = "qvm-movlist-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    std::string pattern = (fs::temp_directory_path() / "qvm-movlist-tmux-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n";
  }
  ~MovlistSession() {
    std::string socket_path = tmux("display-message -p '#{socket_path}'");
    socket_path = socket_path.substr(0, socket_path.find('\n'));
    tmux("kill-server");
    std::error_code ignored;
    if (!socket_path.empty()) fs::remove(socket_path, ignored);
    fs::remove_all(dir_, ignored);
  }
  MovlistSession(const MovlistSession&) = delete;
  MovlistSession& operator=(const MovlistSession&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path marker() const { return dir_ / "menu.started"; }
  fs::path handover_copy() const { return dir_ / "handover.json"; }

  std::string tmux(const std::string& arguments) {
    return command_output("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f " +
                          quoted((dir_ / "tmux.conf").string()) + " " + arguments + " 2>/dev/null");
  }

  // The store, the settings and the menu stand-in; false when the demo
  // store could not be made.
  bool prepare() {
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    int status = -1;
    command_output(quoted(tool.string()) + " --out " + quoted((dir_ / "data").string()) +
                       " --copies 300 --seed 7 --today " + today,
                   &status);
    if (status != 0) return false;
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "prog");
    std::ofstream(dir_ / "settings.toml")
        << "data_path = \"data/\"\nprogram_path = \"prog/\"\n"
           "sort_path = \"work/\"\nprinter_output = \"dir:PRINTS\"\n";
    const fs::path menu = dir_ / "prog" / "menu";
    std::ofstream(menu) << "#!/bin/sh\n"
                        << "cp \"$QVM_STATE\" " << quoted(handover_copy().string()) << "\n"
                        << "echo started > " << quoted(marker().string()) << "\n"
                        << "echo MENU STAND-IN\nexec sleep 600\n";
    ::chmod(menu.c_str(), 0755);
    return true;
  }

  bool start() {
    const std::string movlist = std::string(QVM_BIN_DIR) + "/movlist";
    const std::string shell = quoted(movlist) + " --config " +
                              quoted((dir_ / "settings.toml").string()) + " --today " + today +
                              "; echo movlist ended: $?; exec sleep 600";
    const std::string command =
        "env -u TMUX TERM=xterm-256color LC_ALL=C.UTF-8 sh -c " + quoted(shell);
    int status = -1;
    command_output("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f " +
                       quoted((dir_ / "tmux.conf").string()) +
                       " new-session -d -s movlist -x 80 -y 25 " + quoted(command),
                   &status);
    return status == 0;
  }

  // Rows 1..25 of the pane as CP437, so that columns are byte positions.
  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    const std::string text = tmux("capture-pane -p -t movlist");
    std::size_t start = 0;
    while (start < text.size() && rows.size() < 25) {
      const auto end = text.find('\n', start);
      std::string row = utf8_to_cp437(text.substr(start, end - start));
      row.resize(80, ' ');
      rows.push_back(row);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    rows.resize(25, std::string(80, ' '));
    return rows;
  }
  std::string cells(int row, int col, int n) {
    return screen()[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(col - 1),
                                                              static_cast<std::size_t>(n));
  }
  bool shows(int row, int col, const std::string& text) {
    return wait_for([&] { return cells(row, col, static_cast<int>(text.size())) == text; });
  }
  std::string picture() {
    std::string all;
    for (const auto& row : screen()) all += cp437_to_utf8(row) + "\n";
    return all;
  }

  void send(const std::string& keys) { tmux("send-keys -t movlist " + keys); }
  void type(const std::string& text) { tmux("send-keys -t movlist -l " + quoted(text)); }

 private:
  std::string socket_;
  fs::path dir_;
};

bool tmux_available() {
  int status = -1;
  command_output("tmux -V >/dev/null 2>&1", &status);
  return status == 0;
}

TEST(MovlistInTmux, FormIsUsedWithTheKeyboardAndF10StartsTheMenu) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(fs::path(QVM_BIN_DIR) / "movlist")) << "build movlist first";
  MovlistSession session;
  ASSERT_TRUE(session.prepare()) << "make_demo_store must be built in " << QVM_BIN_DIR;
  ASSERT_TRUE(session.start());

  // Page 1 with option 1 in editing.
  ASSERT_TRUE(session.shows(1, 9, "PRINT MOVIE LISTINGS ROUTINE")) << session.picture();
  ASSERT_TRUE(session.shows(3, 1, " PAGE 1 ")) << session.picture();
  EXPECT_EQ(session.cells(5, 1, 48), "       START AT MOVIE NUMBER (1001- 1300):  1001");
  EXPECT_EQ(session.cells(3, 43, 1), "\xDB");

  // Typing: 5 (NONE) and Enter skip option 2, which shows NA.
  session.type("5");
  session.send("Enter");
  ASSERT_TRUE(session.shows(4, 43, " NA ")) << session.picture();
  EXPECT_EQ(session.cells(3, 43, 27), " 5-NONE (Just Alphabetize) ");
  EXPECT_EQ(session.cells(5, 43, 1), "\xDB");  // option 3

  // F4: page 2; a title width of 20 and the title column.
  session.send("F4");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 2 ")) << session.picture();
  session.type("20");
  session.send("Enter");
  ASSERT_TRUE(session.shows(5, 1, "MOVIE TITLE..............(20):")) << session.picture();
  session.type("y");
  session.send("Enter");
  ASSERT_TRUE(session.shows(21, 38, "TOTAL COLUMN WIDTH =  20")) << session.picture();
  EXPECT_EQ(session.cells(5, 31, 2), " Y");

  // F9: the store numbers; Esc back to page 2 with the values kept.
  session.send("F9");
  ASSERT_TRUE(session.shows(1, 9, "SELECT STORE NUMBER OPTIONS TO PRINT")) << session.picture();
  EXPECT_EQ(session.cells(11, 1, 22), " 9: Y STORE NUMBER 9  ");
  session.send("Escape");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 2 ")) << session.picture();
  EXPECT_EQ(session.cells(21, 58, 4), "  20");
  EXPECT_EQ(session.cells(5, 27, 2), "20");

  // F3 back to page 1: the option chosen before is still there.
  session.send("F3");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 1 ")) << session.picture();
  EXPECT_EQ(session.cells(4, 43, 3), " NA");

  // F10: the menu program starts with the settings handed over.
  session.send("F10");
  ASSERT_TRUE(wait_for([&] { return fs::exists(session.marker()); })) << session.picture();
  ASSERT_TRUE(wait_for([&] {
    return session.picture().find("MENU STAND-IN") != std::string::npos;
  })) << session.picture();
  ASSERT_TRUE(wait_for([&] { return fs::exists(session.handover_copy()); }));
  const SharedState handed = read_handover(session.handover_copy());
  EXPECT_EQ(handed.option_texts[8], "MOVLIST");
  EXPECT_EQ(handed.option_texts[65], "");
  EXPECT_EQ(handed.data_path, (session.dir() / "data").string() + "/");
  EXPECT_EQ(session.picture().find("movlist ended"), std::string::npos) << session.picture();
}

}  // namespace
}  // namespace qvm
