// BKUTIL in a real terminal (tmux): it draws over what the terminal showed
// without clearing it, and the caller's next output starts under the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bkutil/terminal_writer.h"
#include "bkutil/utility_screens.h"
#include "common/cp437.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

constexpr const char* marker = "AFTER-BKUTIL";
constexpr const char* today = "11-28-1992";

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// What the terminal shows before BKUTIL runs: rows 1..24 of 79 characters.
std::string background_row(int row) {
  static const std::string pattern =
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char head[8];
  std::snprintf(head, sizeof head, "r%02d-", row);
  std::string text = head;
  while (text.size() < 79) text += pattern[(text.size() - 4) % pattern.size()];
  return text;
}

// The glyphs of one line, one per column, as UTF-8.
std::vector<std::string> glyphs_of(const std::string& line) {
  std::vector<std::string> glyphs;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    glyphs.push_back(line.substr(i, len));
    i += len;
  }
  return glyphs;
}

// The foreground of every cell of a `capture-pane -e` capture: "default" or
// the SGR parameter that set it ("93", "38;5;11"). tmux carries the state on
// from line to line.
std::vector<std::vector<std::string>> foregrounds_of(const std::string& capture) {
  std::vector<std::vector<std::string>> rows(1);
  std::string fg = "default";
  for (std::size_t i = 0; i < capture.size();) {
    if (capture[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (capture.compare(i, 2, "\x1b[") == 0) {
      const auto end = capture.find('m', i);
      std::vector<std::string> params;
      std::string all = capture.substr(i + 2, end - i - 2);
      std::size_t from = 0;
      while (true) {
        const auto semi = all.find(';', from);
        params.push_back(
            all.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        if (semi == std::string::npos) break;
        from = semi + 1;
      }
      for (std::size_t p = 0; p < params.size(); ++p) {
        const int v = params[p].empty() ? 0 : std::atoi(params[p].c_str());
        if (v == 0 || v == 39)
          fg = "default";
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
          fg = params[p];
        else if ((v == 38 || v == 48) && p + 2 < params.size()) {
          if (v == 38) fg = "38;5;" + params[p + 2];
          p += 2;
        }
      }
      i = end + 1;
    } else {
      std::size_t len = 1;
      const auto lead = static_cast<unsigned char>(capture[i]);
      if (lead >= 0xF0)
        len = 4;
      else if (lead >= 0xE0)
        len = 3;
      else if (lead >= 0xC0)
        len = 2;
      rows.back().push_back(fg);
      i += len;
    }
  }
  return rows;
}

// A tmux server on a private socket with a scratch folder for its files; the
// server, its socket and the folder go when the test ends, however it ends.
// (Should the test process itself be killed, the session still ends by itself
// when the script's last sleep is over.)
class TmuxServer {
 public:
  explicit TmuxServer(std::string socket)
      : socket_(std::move(socket)), dir_(fs::temp_directory_path() / socket_) {
    fs::create_directories(dir_);
  }
  ~TmuxServer() {
    const std::string socket_path =
        command_output(tmux() + " display-message -p '#{socket_path}' 2>/dev/null");
    std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
    if (!socket_path.empty()) fs::remove(socket_path.substr(0, socket_path.find('\n')));
    fs::remove_all(dir_);
  }
  std::string tmux() const { return "LC_ALL=C.UTF-8 tmux -u -L " + socket_; }
  const fs::path& dir() const { return dir_; }

 private:
  std::string socket_;
  fs::path dir_;
};

struct TmuxCase {
  int screen;
  const char* display;
  const char* text_fg;   // how tmux reports the text attribute's foreground
  const char* frame_fg;  // and the frame's
};

void PrintTo(const TmuxCase& c, std::ostream* os) {
  *os << "screen " << c.screen << ", display " << c.display;
}

class BkutilInTmux : public ::testing::TestWithParam<TmuxCase> {};

TEST_P(BkutilInTmux, DrawsInPlaceAndLeavesTheCursorUnderTheFrame) {
  const TmuxCase c = GetParam();
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TerminalCapabilities caps;
  std::string error;
  if (!load_terminal_capabilities("tmux-256color", STDOUT_FILENO, caps, error)) {
    GTEST_SKIP() << "no tmux-256color description";
  }

  const std::string name =
      "qvm-bkutil-" + std::to_string(::getpid()) + "-" + std::to_string(c.screen);
  TmuxServer server(name);
  const fs::path& dir = server.dir();
  {
    std::ofstream conf(dir / "tmux.conf");
    conf << "set -g status off\nset -g default-terminal tmux-256color\n";
    std::ofstream script(dir / "run.sh");
    script << "printf '\\033[H\\033[2J'\n";
    for (int row = 1; row <= 24; ++row) script << "echo '" << background_row(row) << "'\n";
    script << "'" << QVM_BIN_DIR << "/bkutil' --display " << c.display << " --today " << today
           << " " << c.screen << "\n";
    script << "echo " << marker << "\nsleep 60\n";
  }
  ASSERT_EQ(
      std::system((server.tmux() + " -f '" + (dir / "tmux.conf").string() +
                   "' new-session -d -s bk -x 80 -y 25 'sh " + (dir / "run.sh").string() + "'")
                      .c_str()),
      0);

  std::string capture;
  for (int poll = 0; poll < 200; ++poll) {  // at most 10 seconds
    capture = command_output(server.tmux() + " capture-pane -p -t bk");
    if (capture.find(marker) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string escapes = command_output(server.tmux() + " capture-pane -p -e -t bk");
  ASSERT_NE(capture.find(marker), std::string::npos) << capture;

  // Expected: BKUTIL's cells where it wrote, the old text everywhere else, and
  // the caller's next line from column 1 of the row under the frame.
  const UtilityScreen screen = utility_screen(c.screen, today);
  UtilityCanvas canvas;
  draw_utility_screen(canvas, screen, utility_colors(DisplayKind::colour80));
  const int next_row = screen.frame_bottom_row + 1;
  const std::vector<std::string> shown = split_lines(capture);
  const auto foregrounds = foregrounds_of(escapes);
  ASSERT_GE(shown.size(), 25u) << capture;
  ASSERT_GE(foregrounds.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    const std::string before = row <= 24 ? background_row(row) : "";
    const auto glyphs = glyphs_of(shown[static_cast<std::size_t>(row - 1)]);
    const auto& fg = foregrounds[static_cast<std::size_t>(row - 1)];
    for (int col = 1; col <= 80; ++col) {
      std::string expected =
          col <= static_cast<int>(before.size()) ? before.substr(col - 1, 1) : " ";
      std::string expected_fg = "default";
      if (row == next_row && col <= 12) {
        expected = std::string(1, marker[col - 1]);
      } else if (canvas.was_written(row, col)) {
        expected =
            cp437_to_utf8_glyphs(std::string(1, static_cast<char>(canvas.video.char_at(row, col))));
        const bool frame = canvas.video.attr_at(row, col) == 9;
        expected_fg = frame ? c.frame_fg : c.text_fg;
      }
      // tmux drops the blanks at the end of a line.
      const auto i = static_cast<std::size_t>(col - 1);
      const std::string got = i < glyphs.size() ? glyphs[i] : " ";
      EXPECT_EQ(got, expected) << "row " << row << " column " << col;
      if (expected != " " && i < fg.size()) {
        EXPECT_EQ(fg[i], expected_fg) << "colour of row " << row << " column " << col;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, BkutilInTmux,
                         ::testing::Values(TmuxCase{3, "colour", "93", "94"},
                                           TmuxCase{17, "mono", "97", "37"}),
                         [](const auto& param_info) {
                           return "screen_" + std::to_string(param_info.param.screen) + "_" +
                                  param_info.param.display;
                         });

}  // namespace
}  // namespace qvm
