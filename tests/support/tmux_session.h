// A real terminal for the tests: a detached tmux session on a tmux server of
// its own, keys sent the way a user types them and the screen read back. Also
// the shell helpers these tests share.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/values/cp437.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm::test_support {

// `text` as one word of a shell command line.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool tmux_available() { return run_command("tmux -V").status == 0; }

// Skips the running test when there is no tmux to run it in.
#define QVM_SKIP_WITHOUT_TMUX() \
  if (!::qvm::test_support::tmux_available()) GTEST_SKIP() << "tmux is not installed"

// The lines of a text, without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The number of bytes of the UTF-8 character that starts with `lead`.
inline std::size_t utf8_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The characters of a UTF-8 text, one per entry. Every character on the
// screens of these tests takes one column.
inline std::vector<std::string> utf8_glyphs(const std::string& text) {
  std::vector<std::string> glyphs;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(text[i]));
    glyphs.push_back(text.substr(i, length));
    i += length;
  }
  return glyphs;
}

// The drawing state of every cell of a `capture-pane -e` capture, row by row
// (one row more than the capture has line ends). The state starts as
// `state`; `apply(state, params)` changes it by the parameters of each SGR
// sequence (ESC [ p;p;... m, an empty parameter as 0) in the order they come.
// tmux carries the state on from line to line; control sequences other than
// SGR are passed over.
template <typename State, typename Apply>
std::vector<std::vector<State>> cell_states(const std::string& capture, State state, Apply apply) {
  std::vector<std::vector<State>> rows(1);
  std::size_t i = 0;
  while (i < capture.size()) {
    if (capture[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (capture.compare(i, 2, "\x1b[") == 0) {
      const std::size_t end =
          capture.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<int> params;
        std::istringstream in(capture.substr(i + 2, end - i - 2) + ";");
        std::string part;
        while (std::getline(in, part, ';')) params.push_back(part.empty() ? 0 : std::stoi(part));
        apply(state, params);
      }
      i = end + 1;
    } else {
      rows.back().push_back(state);
      i += utf8_length(static_cast<unsigned char>(capture[i]));
    }
  }
  return rows;
}

// Asks `condition` until it holds, at most for `limit`; whether it held.
inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

// A tmux server of its own (a private socket, no user configuration, no
// status line) for one session, and a scratch folder for the test's files.
// The server, its socket and the folder go when the object does, however the
// test ends. Should the test process itself be killed, the session ends by
// itself when its command does, so commands end with a bounded sleep.
class TmuxSession {
 public:
  // `name` names the session and is part of the socket's name.
  explicit TmuxSession(std::string name) : dir_("qvm-tmux-" + name), name_(std::move(name)) {
    static int serial = 0;
    socket_ = "qvm-" + name_ + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    write_file(dir_ / "tmux.conf", "set -g status off\n");
  }
  ~TmuxSession() {
    const CommandResult socket = tmux("display-message -p '#{socket_path}'");
    tmux("kill-server");
    if (socket.status == 0 && !socket.output.empty()) {
      std::error_code ignored;
      std::filesystem::remove(socket.output.substr(0, socket.output.find('\n')), ignored);
    }
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The scratch folder.
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Runs a tmux command on this server.
  CommandResult tmux(const std::string& arguments) const {
    return run_command("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f " +
                       quoted((dir_ / "tmux.conf").string()) + " " + arguments);
  }

  // Starts the session with the shell command line `command` in a window of
  // `width` x `height` with TERM=`term`, in the UTF-8 C locale and outside
  // any tmux the tests run in, in the folder `cwd` (empty: the test's own);
  // whether tmux started it.
  bool start(const std::string& command, int width = 80, int height = 25,
             const std::string& term = "tmux-256color",
             const std::filesystem::path& cwd = {}) const {
    std::string arguments = "new-session -d -s " + name_ + " -x " + std::to_string(width) + " -y " +
                            std::to_string(height);
    if (!cwd.empty()) arguments += " -c " + quoted(cwd.string());
    return tmux(arguments + " " + quoted("env -u TMUX TERM=" + term + " LC_ALL=C.UTF-8 " + command))
               .status == 0;
  }

  // Keys by their tmux names, several separated by blanks ("F10", "C-c",
  // "Escape Escape"), or a text typed as it is.
  void send_keys(const std::string& keys) const { tmux("send-keys -t " + name_ + " " + keys); }
  void send_text(const std::string& text) const {
    tmux("send-keys -t " + name_ + " -l " + quoted(text));
  }

  void resize(int width, int height) const {
    tmux("resize-window -t " + name_ + " -x " + std::to_string(width) + " -y " +
         std::to_string(height));
  }

  // The pane as UTF-8 lines, each ended by a line end; with the escape
  // sequences of its colours and attributes when asked.
  std::string capture(bool with_escapes = false) const {
    return tmux(std::string("capture-pane -p") + (with_escapes ? " -e" : "") + " -t " + name_)
        .output;
  }

  // The pane's lines as CP437, so that columns are byte positions.
  std::vector<std::string> cp437_lines() const {
    std::vector<std::string> lines;
    for (const auto& line : split_lines(capture())) lines.push_back(utf8_to_cp437(line));
    return lines;
  }

  // A tmux format expanded for the session ("#{alternate_on}").
  std::string display(const std::string& format) const {
    std::string out = tmux("display-message -p -t " + name_ + " " + quoted(format)).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Waits, at most for `limit`, until the pane shows `text`.
  bool wait_for(const std::string& text,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return test_support::wait_for([&] { return capture().find(text) != std::string::npos; }, limit);
  }

 private:
  TempDir dir_;
  std::string name_;
  std::string socket_;
};

}  // namespace qvm::test_support
