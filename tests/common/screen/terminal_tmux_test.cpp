// Runs the keycheck tool in a real terminal (a detached tmux session), sends
// it keys the way a user types them and reads the screen back: the terminal
// path from the key a terminal sends to the code the programs see, and from a
// video-memory cell to the glyph and colour the terminal shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/values/cp437.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::TmuxSession;

// Runs of blanks as one blank, no blanks at the ends.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// How tmux says one cell is drawn, read from the SGR sequences of
// `capture-pane -e`: colours as ANSI numbers 0..15, -1 for the default.
struct CellStyle {
  int foreground = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

std::vector<std::vector<CellStyle>> styles_of(const std::string& capture) {
  return test_support::cell_states(
      capture, CellStyle{}, [](CellStyle& current, const std::vector<int>& params) {
        for (std::size_t p = 0; p < params.size(); ++p) {
          const int v = params[p];
          if (v == 0) current = CellStyle{};
          if (v == 1) current.bold = true;
          if (v == 22) current.bold = false;
          if (v == 5) current.blink = true;
          if (v == 25) current.blink = false;
          if (v == 7) current.reverse = true;
          if (v == 27) current.reverse = false;
          if (v >= 30 && v <= 37) current.foreground = v - 30;
          if (v == 39) current.foreground = -1;
          if (v >= 90 && v <= 97) current.foreground = v - 90 + 8;
          if ((v == 38 || v == 48) && p + 2 < params.size() && params[p + 1] == 5) {
            if (v == 38) current.foreground = params[p + 2];
            p += 2;
          }
        }
      });
}

// keycheck in a tmux session of its own, through a small shell that reports
// how keycheck ended and whether the terminal modes came back as they were.
class KeycheckSession : public TmuxSession {
 public:
  KeycheckSession() : TmuxSession("keycheck") {}

  bool start(const std::string& term, int cols, int rows) {
    const std::string keycheck = std::string(QVM_BIN_DIR) + "/keycheck";
    const std::string shell =
        "before=$(stty -g); \"$0\"; status=$?; after=$(stty -g); "
        "if [ \"$before\" = \"$after\" ]; then echo tty restored; else echo tty changed; fi; "
        "echo keycheck ended: $status; exec sleep 600";
    return TmuxSession::start(
        "sh -c " + test_support::quoted(shell) + " " + test_support::quoted(keycheck), cols, rows,
        term);
  }

  // The pane as CP437 lines, so that columns are byte positions.
  std::vector<std::string> screen() const { return cp437_lines(); }

  std::string text() const { return capture(); }

  std::vector<std::vector<CellStyle>> styles() const { return styles_of(capture(true)); }

  // The process keycheck runs as: the child of the reporting shell.
  std::string keycheck_pid() const {
    const std::string shell = display("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    std::string pid;
    children >> pid;
    return pid;
  }

  static bool wait_for(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 5s) {
    return test_support::wait_for(condition, limit);
  }
};

// The 80 x 25 screen inside a 100 x 30 pane: rows 3..27, columns 11..90.
constexpr int pane_top = 2;
constexpr int pane_left = 10;

std::string screen_row(const std::vector<std::string>& pane, int row) {
  const auto index = static_cast<std::size_t>(pane_top + row - 1);
  if (index >= pane.size()) return "";
  std::string line = pane[index];
  line.resize(pane_left + 80, ' ');
  return line.substr(pane_left, 80);
}

// The newest line of keycheck's key list (row 16), blanks squeezed.
std::string newest_key(KeycheckSession& session) {
  return squeezed(screen_row(session.screen(), 16));
}

// User plus system time of a process so far, in clock ticks.
long cpu_ticks(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stol(field);
    if (number == 15) stime = std::stol(field);
  }
  return utime + stime;
}

#define SKIP_WITHOUT_TMUX() \
  QVM_SKIP_WITHOUT_TMUX();  \
  if (!fs::exists(std::string(QVM_BIN_DIR) + "/keycheck")) GTEST_SKIP() << "keycheck is not built"

bool wait_for_screen(KeycheckSession& session) {
  return KeycheckSession::wait_for(
      [&] { return screen_row(session.screen(), 1).find("KEY CHECK") != std::string::npos; });
}

bool wait_for_end(KeycheckSession& session, const std::string& status) {
  return KeycheckSession::wait_for(
      [&] { return session.text().find("keycheck ended: " + status) != std::string::npos; });
}

enum class Colours { sixteen, eight, none };

struct TerminalType {
  const char* term;
  Colours colours;
  const char* colour_caption;
  bool alternate_screen;  // the description switches to a screen of its own
};

void PrintTo(const TerminalType& type, std::ostream* out) { *out << "TERM=" << type.term; }

class KeycheckTerminal : public testing::TestWithParam<TerminalType> {};

TEST_P(KeycheckTerminal, DecodesKeysDrawsGlyphsAndColoursAndRestoresTheTerminal) {
  SKIP_WITHOUT_TMUX();
  const TerminalType& type = GetParam();
  KeycheckSession session;
  ASSERT_TRUE(session.start(type.term, 100, 30));
  ASSERT_TRUE(wait_for_screen(session)) << session.text();

  // Centred: nothing above or left of the 80 x 25 area; frame lines on rows 1 and 22.
  auto pane = session.screen();
  ASSERT_GE(pane.size(), 27u) << session.text();
  EXPECT_EQ(squeezed(pane[0]) + squeezed(pane[1]), "");
  EXPECT_EQ(pane[pane_top].substr(0, pane_left), std::string(pane_left, ' '));
  EXPECT_EQ(screen_row(pane, 1).substr(0, 6), std::string(6, '\xCD'));
  EXPECT_EQ(screen_row(pane, 22), std::string(80, '\xCD'));
  EXPECT_EQ(squeezed(screen_row(pane, 25)),
            std::string("Terminal: ") + type.term + ", " + type.colour_caption);

  // Every CP437 code drawn as its glyph (rows 18..21 from column 13); code 0
  // is a blank and 255 (no-break space) is not compared.
  for (int code = 1; code < 255; ++code) {
    const std::string row = screen_row(pane, 18 + code / 64);
    EXPECT_EQ(static_cast<unsigned char>(row[static_cast<std::size_t>(12 + code % 64)]), code)
        << "code " << code;
  }
  EXPECT_EQ(screen_row(pane, 18)[12], ' ');

  // Colours 0..15 as swatches on row 23 from column 13, four columns apart.
  // The expected ANSI colour of each CGA colour, written out.
  const int ansi_of_cga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto styles = session.styles();
  ASSERT_GE(styles.size(), 27u);
  const auto& swatches = styles[pane_top + 22];
  ASSERT_GE(swatches.size(), static_cast<std::size_t>(pane_left + 13 + 60));
  for (int colour = 1; colour < 16; ++colour) {
    const CellStyle& got = swatches[static_cast<std::size_t>(pane_left + 12 + colour * 4)];
    const int base = ansi_of_cga[colour & 7];
    const bool bright = colour >= 8;
    switch (type.colours) {
      case Colours::sixteen:
        EXPECT_EQ(got.foreground, base + (bright ? 8 : 0)) << "colour " << colour;
        EXPECT_FALSE(got.bold) << "colour " << colour;
        break;
      case Colours::eight:
        EXPECT_EQ(got.foreground, base) << "colour " << colour;
        EXPECT_EQ(got.bold, bright) << "colour " << colour;
        break;
      case Colours::none:
        EXPECT_EQ(got.foreground, -1) << "colour " << colour;
        EXPECT_EQ(got.bold, bright) << "colour " << colour;
        break;
    }
  }
  EXPECT_EQ(screen_row(pane, 23).substr(12, 3), "   ") << "black on black is not seen";
  const CellStyle& blinking = styles[pane_top + 23][pane_left + 14];  // "BLINK", yellow
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(blinking.foreground, type.colours == Colours::sixteen ? 11
                                 : type.colours == Colours::eight ? 3
                                                                  : -1);

  // Keys as tmux sends them for this terminal type, and what the programs see.
  struct KeyCase {
    std::string keys;
    bool literal;
    std::string expected;  // UTF-8
  };
  const KeyCase keys[] = {
      {"F1", false, "F1 extended 0, 59"},
      {"F10", false, "F10 extended 0, 68"},
      {"Left", false, "Left extended 0, 75"},
      {"Home", false, "Home extended 0, 71"},
      {"C-Home", false, "Ctrl-Home extended 0, 119"},
      {"M-d", false, "Alt-D extended 0, 32"},
      {"M-1", false, "Alt-1 extended 0, 120"},
      {"M--", false, "Alt-minus extended 0, 130"},
      {"Enter", false, "Enter character 13"},
      {"BSpace", false, "Backspace character 8"},
      {"Tab", false, "Tab character 9"},
      {"C-d", false, "Ctrl-D character 4"},
      {"C-s", false, "Ctrl-S character 19"},  // no flow control in raw mode
      {"Escape", false, "Esc character 27"},
      {"x", true, "'x' character 120"},  // a later key after Esc is no Alt key
      {"é", true, "'é' character 130"},
  };
  for (const KeyCase& key : keys) {
    if (key.literal)
      session.send_text(key.keys);
    else
      session.send_keys(key.keys);
    const std::string expected = utf8_to_cp437(key.expected);
    EXPECT_TRUE(KeycheckSession::wait_for([&] { return newest_key(session) == expected; }))
        << "key " << key.keys << ": newest line is \"" << cp437_to_utf8(newest_key(session))
        << "\"\n"
        << session.text();
  }
  session.send_text("Hi");
  EXPECT_TRUE(KeycheckSession::wait_for([&] {
    pane = session.screen();
    return squeezed(screen_row(pane, 15)) == "'H' character 72" &&
           squeezed(screen_row(pane, 16)) == "'i' character 105";
  })) << session.text();

  if (type.alternate_screen) {
    EXPECT_EQ(session.display("#{alternate_on}"), "1");
  }

  // Esc twice ends it, and the terminal is as it was.
  session.send_keys("Escape Escape");
  ASSERT_TRUE(wait_for_end(session, "0")) << session.text();
  const std::string after = session.text();
  EXPECT_NE(after.find("tty restored"), std::string::npos) << after;
  EXPECT_EQ(session.display("#{cursor_flag} #{keypad_cursor_flag}"), "1 0");
  if (type.alternate_screen) {
    EXPECT_EQ(session.display("#{alternate_on}"), "0");
    EXPECT_EQ(after.find("KEY CHECK"), std::string::npos) << after;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTypes, KeycheckTerminal,
    testing::Values(TerminalType{"tmux-256color", Colours::sixteen, "16 colours", true},
                    TerminalType{"xterm-256color", Colours::sixteen, "16 colours", true},
                    TerminalType{"screen", Colours::eight, "8 colours, bright ones in bold", true},
                    TerminalType{"vt100", Colours::none, "no colours", false},
                    // Writing its last cell scrolls it: drawn by the terminal library.
                    TerminalType{"ansi", Colours::eight, "8 colours, bright ones in bold", false}),
    [](const testing::TestParamInfo<TerminalType>& param_info) {
      std::string name = param_info.param.term;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

TEST(KeycheckEnding, CtrlCEndsAndSigtermRestoresTheTerminal) {
  SKIP_WITHOUT_TMUX();
  {
    KeycheckSession session;
    ASSERT_TRUE(session.start("tmux-256color", 100, 30));
    ASSERT_TRUE(wait_for_screen(session)) << session.text();
    session.send_keys("C-c");
    ASSERT_TRUE(wait_for_end(session, "0")) << session.text();
    EXPECT_NE(session.text().find("tty restored"), std::string::npos) << session.text();
  }
  {
    KeycheckSession session;
    ASSERT_TRUE(session.start("tmux-256color", 100, 30));
    ASSERT_TRUE(wait_for_screen(session)) << session.text();
    const std::string pid = session.keycheck_pid();
    ASSERT_FALSE(pid.empty());
    // Waiting for a key costs no processor time.
    const long before = cpu_ticks(pid);
    std::this_thread::sleep_for(1s);
    const long used = cpu_ticks(pid) - before;
    EXPECT_LE(used * 1000 / sysconf(_SC_CLK_TCK), 50) << "milliseconds of CPU in one idle second";
    ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
    // The shell reports 128 + 15: keycheck died of the signal itself.
    ASSERT_TRUE(wait_for_end(session, "143")) << session.text();
    EXPECT_NE(session.text().find("tty restored"), std::string::npos) << session.text();
    EXPECT_EQ(session.display("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0");
  }
}

TEST(KeycheckResize, TooSmallTerminalShowsTheSizeUntilEnlarged) {
  SKIP_WITHOUT_TMUX();
  KeycheckSession session;
  ASSERT_TRUE(session.start("tmux-256color", 70, 20));
  auto message = [&] {
    std::string joined;
    for (const auto& line : session.screen()) {
      if (!squeezed(line).empty()) joined += (joined.empty() ? "" : " ") + squeezed(line);
    }
    return joined;
  };
  EXPECT_TRUE(KeycheckSession::wait_for([&] {
    return message() == "This program needs a terminal of at least 80 x 25; this one is 70 x 20.";
  })) << session.text();

  session.resize(100, 30);
  ASSERT_TRUE(wait_for_screen(session)) << session.text();
  EXPECT_EQ(screen_row(session.screen(), 22), std::string(80, '\xCD'));
  session.send_keys("F2");
  EXPECT_TRUE(KeycheckSession::wait_for([&] { return newest_key(session) == "F2 extended 0, 60"; }))
      << session.text();

  session.resize(90, 24);
  EXPECT_TRUE(KeycheckSession::wait_for([&] {
    return message() == "This program needs a terminal of at least 80 x 25; this one is 90 x 24.";
  })) << session.text();

  // A key typed while the message shows is not acted on (the screen it
  // would act on cannot be seen): the key list keeps F2 only; a key typed
  // once the screen is back counts again.
  session.send_keys("Tab");
  session.resize(80, 25);
  ASSERT_TRUE(KeycheckSession::wait_for([&] {
    return session.text().find("KEY CHECK") != std::string::npos;
  })) << session.text();
  session.send_keys("F3");
  EXPECT_TRUE(KeycheckSession::wait_for([&] {
    const auto pane = session.screen();
    return pane.size() >= 25 && squeezed(pane[14]) == "F2 extended 0, 60" &&
           squeezed(pane[15]) == "F3 extended 0, 61";
  })) << session.text();
}

}  // namespace
}  // namespace qvm
