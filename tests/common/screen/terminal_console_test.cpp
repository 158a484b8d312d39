// The terminal front end: colour mapping and placement, which need no
// terminal, then the console itself on a pseudo-terminal for its
// waits, sounds and the hand-over of the terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/screen/screen.h"
#include "common/screen/terminal_console.h"
#include "tests/support/key_text.h"

#include <ncursesw/curses.h>

namespace qvm {
namespace {

using test_support::show;

// CGA numbers its colours with blue as bit 0 and red as bit 2, curses the other way round, so the
// mapping swaps these two bits and keeps green. CGA 1 (blue) becomes 4, CGA 6 becomes 3, and the
// bright half 8..15 is the same order plus 8.
TEST(CursesColour, ReordersCgaColours) {
  const int expected[16] = {COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
                            COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
                            COLOR_BLACK + 8, COLOR_BLUE + 8,    COLOR_GREEN + 8,  COLOR_CYAN + 8,
                            COLOR_RED + 8,   COLOR_MAGENTA + 8, COLOR_YELLOW + 8, COLOR_WHITE + 8};
  for (int cga = 0; cga < 16; ++cga) EXPECT_EQ(curses_colour(cga), expected[cga]) << cga;
}

// An attribute byte holds the foreground in bits 0..3, the background in bits 4..6 and blink in
// bit 7. 0x8E is thus foreground 14 on background 0, blinking: bright yellow as colour 11 with 16
// colours, but colour 3 in bold with only 8.
TEST(CellLook, MapsAttributesForEachKindOfTerminal) {
  struct Case {
    std::uint8_t attribute;
    ColourSupport support;
    CellLook expected;
  };
  auto colour = [](int fg, int bg) {
    CellLook look;
    look.coloured = true;
    look.foreground = fg;
    look.background = bg;
    return look;
  };
  auto with = [](CellLook look, bool bold, bool blink, bool reverse, bool hidden) {
    look.bold = bold;
    look.blink = blink;
    look.reverse = reverse;
    look.hidden = hidden;
    return look;
  };
  // The default look stands for a cell without colour or emphasis, which is what attribute 0x07
  // must give on a monochrome terminal.
  const CellLook plain;
  // Hidden is expected only where foreground and background are the same CGA number, as in 0x00
  // and 0x77. 0x08 on 8 colours also ends up black on black, but its foreground is 8 and its
  // background 0, so it must stay a bold cell and not a hidden one.
  const Case cases[] = {
      // 16 colours: bright foregrounds are colours 8..15.
      {0x1F, ColourSupport::sixteen, colour(COLOR_WHITE + 8, COLOR_BLUE)},
      {0x4F, ColourSupport::sixteen, colour(COLOR_WHITE + 8, COLOR_RED)},
      {0x8E, ColourSupport::sixteen,
       with(colour(COLOR_YELLOW + 8, COLOR_BLACK), false, true, false, false)},
      {0x06, ColourSupport::sixteen, colour(COLOR_YELLOW, COLOR_BLACK)},  // brown
      {0x00, ColourSupport::sixteen,
       with(colour(COLOR_BLACK, COLOR_BLACK), false, false, false, true)},
      {0x77, ColourSupport::sixteen,
       with(colour(COLOR_WHITE, COLOR_WHITE), false, false, false, true)},
      // 8 colours: bright foregrounds in bold.
      {0x1F, ColourSupport::eight,
       with(colour(COLOR_WHITE, COLOR_BLUE), true, false, false, false)},
      {0x09, ColourSupport::eight,
       with(colour(COLOR_BLUE, COLOR_BLACK), true, false, false, false)},
      {0x08, ColourSupport::eight,
       with(colour(COLOR_BLACK, COLOR_BLACK), true, false, false, false)},
      {0xCE, ColourSupport::eight, with(colour(COLOR_YELLOW, COLOR_RED), true, true, false, false)},
      // No colours: a background shows as reverse video.
      {0x07, ColourSupport::monochrome, plain},
      {0x0F, ColourSupport::monochrome, with(plain, true, false, false, false)},
      {0x70, ColourSupport::monochrome, with(plain, false, false, true, false)},
      {0xF0, ColourSupport::monochrome, with(plain, false, true, true, false)},
      {0x4F, ColourSupport::monochrome, with(plain, true, false, true, false)},
      {0x8F, ColourSupport::monochrome, with(plain, true, true, false, false)},
      {0x00, ColourSupport::monochrome, with(plain, false, false, false, true)},
  };
  for (const Case& c : cases) {
    const CellLook got = cell_look(c.attribute, c.support);
    // The attribute is widened to int because a std::uint8_t would be streamed as a character.
    EXPECT_EQ(got, c.expected) << "attribute " << int{c.attribute} << " support "
                               << static_cast<int>(c.support) << ": fg " << got.foreground << " bg "
                               << got.background << " coloured " << got.coloured << " bold "
                               << got.bold << " blink " << got.blink << " reverse " << got.reverse
                               << " hidden " << got.hidden;
  }
}

TEST(PlaceScreen, CentresTheScreenOrSaysItDoesNotFit) {
  struct Case {
    int rows, cols;
    bool fits;
    int top, left;
  };
  // The margin is half the spare space, rounded down: 30 x 100 leaves 5 rows and 20 columns, so
  // top 2 and left 10, while 26 x 81 leaves one of each and stays at 0, 0. One row or one column
  // short is enough not to fit.
  const Case cases[] = {
      {25, 80, true, 0, 0},    {30, 100, true, 2, 10}, {26, 81, true, 0, 0},
      {50, 200, true, 12, 60}, {24, 80, false, 0, 0},  {25, 79, false, 0, 0},
  };
  for (const Case& c : cases) {
    const ScreenPlacement got = place_screen(c.rows, c.cols);
    EXPECT_EQ(got.fits, c.fits) << c.rows << "x" << c.cols;
    // The position means something only when the screen fits; the zeros in the other cases are
    // fillers and are not compared.
    if (c.fits) {
      EXPECT_EQ(got.top, c.top) << c.rows << "x" << c.cols;
      EXPECT_EQ(got.left, c.left) << c.rows << "x" << c.cols;
    }
  }
}

TEST(TooSmallMessage, NamesTheSizeAndWrapsAtBlanks) {
  const std::string full =
      "This program needs a terminal of at least 80 x 25; this one is 120 x 20.";
  // The function takes rows first, but the message names columns first, so (20, 120) reads "120 x
  // 20". The 72 characters fit into 120 columns and stay one line.
  EXPECT_EQ(too_small_message(20, 120), std::vector<std::string>{full});

  const auto narrow = too_small_message(24, 30);
  std::string joined;
  for (const auto& line : narrow) {
    EXPECT_LE(line.size(), 30u) << line;
    EXPECT_NE(line.front(), ' ') << line;
    // Joining the lines with single blanks must give the whole sentence back, so a break may
    // swallow just the blank it falls on and lose nothing else.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, "This program needs a terminal of at least 80 x 25; this one is 30 x 24.");
  // These are 29 characters; adding " of" would make 32, which is over the 30 columns.
  EXPECT_EQ(narrow[0], "This program needs a terminal");

  // Words longer than the terminal is wide are cut.
  const auto tiny = too_small_message(3, 4);
  // The pieces are glued without blanks, because a word cut at 4 columns, such as "prog" and
  // "ram", is whole again only that way.
  std::string glued;
  for (const auto& line : tiny) {
    EXPECT_LE(line.size(), 4u) << line;
    glued += line;
  }
  EXPECT_NE(glued.find("program"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The console on a pseudo-terminal: standard input and output are the
// terminal side for the time of a test; the test types into the other side
// and collects what the console writes.

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The cast drops fractions, so 59.9 ms counts as 59. Tests that set a lower bound therefore put it
// at least a millisecond below the wait they asked for.
long elapsed_ms(steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count());
}

// User plus system time of the calling thread alone; the fixture's reader thread and a test's
// typist thread do not count towards it.
long thread_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Each test gets its own pseudo-terminal. A reader thread drains the master side all the time, so
// the console does not block on a full terminal buffer while the test itself is inside a console
// call, and the collected bytes wait in output_ until output() takes them.
class ConsoleOnPty : public testing::Test {
 protected:
  void SetUp() override {
    // This is exactly the size of the program's screen, so it sits at the top left without
    // margins. A test that wants another size must change it before it calls open().
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    // Text still buffered for stdout belongs to the test report; without the flush it would come
    // out on the pseudo-terminal after the dup2 below.
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    // The value is copied before setenv, which may invalidate the pointer getenv returned. With no
    // TERM set, saved_term_ stays empty, and TearDown takes that as the sign to remove the
    // variable again.
    if (const char* term = std::getenv("TERM")) saved_term_ = term;
    // A fixed terminal type keeps the escape sequences the tests look for independent of where
    // they are run.
    setenv("TERM", "xterm-256color", 1);
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd fd{master_, POLLIN, 0};
        // The 10 ms timeout lets the thread look at stop_ regularly; a plain blocking read would
        // keep TearDown waiting in join() when no more output comes.
        if (poll(&fd, 1, 10) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        // The lock is held only for the append, not during poll or read, so output() is never kept
        // waiting by a silent terminal.
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }

  void TearDown() override {
    // The console goes first, while standard input and output are still the pseudo-terminal and
    // the reader still drains it, so that whatever it writes on its way out lands there and not in
    // the test report.
    console_.reset();
    // Flushed before the descriptors are switched back, for the same reason as in SetUp but the
    // other way round.
    std::fflush(stdout);
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    close(saved_in_);
    close(saved_out_);
    // The reader must have ended before master_ is closed, or it would poll a descriptor that is
    // closed or already used for something else.
    stop_ = true;
    reader_.join();
    close(slave_);
    close(master_);
    if (saved_term_.empty())
      unsetenv("TERM");
    else
      setenv("TERM", saved_term_.c_str(), 1);
  }

  // The new console is built before the assignment destroys an old one, so a test that opens a
  // second console has to reset console_ first. The reference is valid until console_ is reset or
  // replaced.
  TerminalConsole& open(TerminalOptions options = {}) {
    console_ = std::make_unique<TerminalConsole>(options);
    return *console_;
  }

  // Bytes written to the master side arrive as keyboard input on the slave side. A failed
  // assertion here only leaves this function; the calling test goes on.
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the console wrote since the last call, once `wanted` is in it (or
  // after `limit`).
  std::string output(const std::string& wanted = "", milliseconds limit = milliseconds(1000)) {
    const auto start = steady_clock::now();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        // An empty `wanted` never counts as found, so the call waits out the whole limit. Tests
        // use this to collect everything up to a quiet moment or to show that nothing was written.
        const bool found = !wanted.empty() && output_.find(wanted) != std::string::npos;
        // Taking the text and emptying output_ happen under one lock, so no byte is lost or handed
        // out twice. After a timeout the caller gets whatever has arrived and must check it for
        // itself.
        if (found || steady_clock::now() - start >= limit) return std::exchange(output_, {});
      }
      // The lock's block has ended here, so the reader can append during the sleep.
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  std::unique_ptr<TerminalConsole> console_;

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_in_ = -1;
  int saved_out_ = -1;
  std::string saved_term_;
  std::thread reader_;
  // Set by the test's thread and read by the reader thread, hence atomic.
  std::atomic<bool> stop_{false};
  // Guards output_, which the reader thread fills and output() empties.
  std::mutex mutex_;
  std::string output_;
};

TEST_F(ConsoleOnPty, ReadKeyWaitsAsLongAsAskedAndNoLonger) {
  TerminalConsole& console = open();

  auto start = steady_clock::now();
  EXPECT_EQ(show(console.read_key(0)), "none");
  EXPECT_LT(elapsed_ms(start), 100);

  start = steady_clock::now();
  // The wait is given in microseconds: 60000 are 60 ms. The upper bounds are generous, so that a
  // busy machine does not fail the test.
  EXPECT_EQ(show(console.read_key(60000)), "none");
  EXPECT_GE(elapsed_ms(start), 59);
  EXPECT_LT(elapsed_ms(start), 500);

  // A key that is there ends a timed wait at once.
  type("\x1bOP");
  start = steady_clock::now();
  // Esc O P is F1, extended code 59. The limit is two seconds, so an answer within 500 ms shows
  // that the key ended the wait.
  EXPECT_EQ(show(console.read_key(2000000)), "ext 59");
  EXPECT_LT(elapsed_ms(start), 500);

  // A plain Esc arrives after the short escape delay, not after the wait.
  type("\x1b");
  start = steady_clock::now();
  EXPECT_EQ(show(console.read_key(2000000)), "char 27");
  EXPECT_LT(elapsed_ms(start), 500);

  // Several keys in one read come one per call.
  type(
      "\x1b"
      "d\r");
  // Esc and d arrive together and make Alt-D, extended code 32; Enter has to be kept for the next
  // call. The literal is in two parts because d is a hex digit and would otherwise become part of
  // the \x1b escape.
  EXPECT_EQ(show(console.read_key(500000)), "ext 32");
  EXPECT_EQ(show(console.read_key(500000)), "char 13");
}

TEST_F(ConsoleOnPty, BlockingReadSleepsUntilAKeyComes) {
  TerminalConsole& console = open();
  std::thread typist([this] {
    std::this_thread::sleep_for(milliseconds(300));
    type("z");
  });
  // The typist may have begun its 300 ms before this clock starts, so the lower bound below is
  // 290.
  const auto start = steady_clock::now();
  const long cpu_before = thread_cpu_ms();
  const auto key = console.read_key(-1);
  // Read before join(), so that only the time spent in read_key is counted.
  const long cpu_used = thread_cpu_ms() - cpu_before;
  typist.join();
  EXPECT_EQ(show(key), "char 122");
  EXPECT_GE(elapsed_ms(start), 290);
  EXPECT_LT(cpu_used, 30) << "milliseconds of CPU while waiting";
}

// Voluntary context switches of the calling thread: the times it slept.
long thread_wake_ups() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// read_key_within takes a number of polls and the length of one in microseconds, and reports
// through `made` how many polls the wait was worth. 150 polls of 2000 us are 300 ms; really
// sleeping for each would show as about 150 context switches instead of a handful.
TEST_F(ConsoleOnPty, PollsWithinAreOneWaitWithTheirDeadline) {
  TerminalConsole& console = open();
  long made = 0;
  auto start = steady_clock::now();
  const long wake_ups = thread_wake_ups();
  EXPECT_EQ(show(console.read_key_within(150, 2000, made)), "none");
  EXPECT_LE(thread_wake_ups() - wake_ups, 5) << "150 polls of 2 ms, as one wait";
  EXPECT_GE(elapsed_ms(start), 299);
  EXPECT_LT(elapsed_ms(start), 1500);
  EXPECT_EQ(made, 150);

  // A key ends the wait; the polls it took are counted from the time waited.
  std::thread typist([this] {
    std::this_thread::sleep_for(milliseconds(100));
    type("k");
  });
  start = steady_clock::now();
  EXPECT_EQ(show(console.read_key_within(5000, 2000, made)), "char 107");
  const long waited_ms = elapsed_ms(start);
  typist.join();
  // A key after about 100 ms is worth about 50 polls of 2 ms; 45 leaves room for the typist having
  // started first. The upper bound follows the measured time: 104 ms allow at most 53.
  EXPECT_GE(made, 45);
  EXPECT_LE(made, waited_ms / 2 + 1);

  // No limit, or a limit too long to count: a wait for the key.
  for (long polls : {-1L, 2000000000L}) {
    // 2000000000 polls of 2000 us are 4 * 10^12 us, far beyond a 32-bit count. The key is typed
    // before the call, so one poll is reported in both cases.
    type("m");
    EXPECT_EQ(show(console.read_key_within(polls, 2000, made)), "char 109");
    EXPECT_EQ(made, 1);
  }
}

TEST_F(ConsoleOnPty, PauseTurnsSleepsTurnsTimesTheStep) {
  TerminalOptions options;
  options.poll_step_us = 5000;
  TerminalConsole& console = open(options);
  auto start = steady_clock::now();
  // 20 turns of 5000 us make 100 ms; zero or negative turns must return at once.
  console.pause_turns(20);
  EXPECT_GE(elapsed_ms(start), 99);
  EXPECT_LT(elapsed_ms(start), 600);
  start = steady_clock::now();
  console.pause_turns(0);
  console.pause_turns(-5);
  EXPECT_LT(elapsed_ms(start), 50);
}

TEST_F(ConsoleOnPty, SoundsRingTheBellUnlessSoundIsOff) {
  for (bool sound_on : {true, false}) {
    TerminalOptions options;
    options.sound_on = sound_on;
    TerminalConsole& console = open(options);
    output("", milliseconds(100));  // the start-up drawing
    for (SoundEvent event : {SoundEvent::bell, SoundEvent::short_beep, SoundEvent::error_tune,
                             SoundEvent::drawer_tune}) {
      console.sound(event);
      // With sound on the call returns as soon as the bell arrives; with sound off the full 100 ms
      // must pass before silence proves anything.
      const std::string written = output("\a", milliseconds(sound_on ? 1000 : 100));
      EXPECT_EQ(written.find('\a') != std::string::npos, sound_on)
          << "sound " << (sound_on ? "on" : "off") << ", event " << static_cast<int>(event);
    }
    // The next round's open() builds its console before it lets go of the old one, so without this
    // reset two consoles would hold the terminal at once.
    console_.reset();
  }
}

TEST_F(ConsoleOnPty, SuspendGivesTheTerminalBackAndResumeRedrawsEverything) {
  TerminalConsole& console = open();
  VideoMemory video;
  print_at(video, 0, "\xCD\xCD FORM \x1A", 1, 1, 0x1F);
  console.present(video);
  std::string written = output("FORM");
  EXPECT_NE(written.find("\xE2\x95\x90"), std::string::npos) << "═ drawn as UTF-8";
  EXPECT_NE(written.find("\xE2\x86\x92"), std::string::npos) << "code 26 drawn as →";

  console.suspend();
  written = output("\x1b[?1049l");
  EXPECT_NE(written.find("\x1b[?1049l"), std::string::npos) << "left the program's screen";

  // Drawing while another program has the terminal writes nothing.
  print_at(video, 0, "LATER", 2, 1, 0x07);
  console.present(video);
  EXPECT_EQ(output("", milliseconds(100)), "");

  // No present() follows, so resume() itself has to draw the picture handed over last, including
  // the cells changed while the terminal was away.
  console.resume();
  written = output("LATER");
  EXPECT_NE(written.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(written.find("FORM"), std::string::npos) << "unchanged cells drawn again";
  EXPECT_NE(written.find("LATER"), std::string::npos);
}

// Where a terminal's cursor is after the console's output, and whether it
// is shown: only the parts of an xterm the console's output moves the cursor
// with are followed.
class CursorTracker {
 public:
  explicit CursorTracker(int cols) : cols_(cols) {}

  // The parser state is kept between calls, so a sequence split over two pieces of output is still
  // read as one. All output has to be fed, in order, or the position drifts.
  void feed(const std::string& bytes) {
    for (char c : bytes) step(static_cast<unsigned char>(c));
  }

  int row() const { return row_; }  // 0-based terminal coordinates
  int col() const { return col_; }
  bool visible() const { return visible_; }

 private:
  enum class State { text, esc, esc_intermediate, csi };

  void step(unsigned char c) {
    switch (state_) {
      case State::esc:
        if (c == '[') {
          state_ = State::csi;
          params_.clear();
        } else if (c == '(' || c == ')' || c == '#') {
          // These sequences carry one more byte, as in Esc ( B; without this state the B would
          // count as a drawn character and move the cursor.
          state_ = State::esc_intermediate;
        } else {
          // Esc 7 saves the position, Esc 8 restores it and Esc M moves up a row; the remaining
          // two-byte sequences are taken as not moving the cursor.
          if (c == '7') saved_ = {row_, col_};
          if (c == '8') std::tie(row_, col_) = saved_;
          if (c == 'M' && row_ > 0) --row_;
          state_ = State::text;
        }
        return;
      case State::esc_intermediate:
        state_ = State::text;
        return;
      case State::csi:
        // A byte from 0x40 to 0x7e ends the sequence and names its function; what comes before it
        // is collected as parameters.
        if (c >= 0x40 && c <= 0x7e) {
          control(static_cast<char>(c));
          state_ = State::text;
        } else {
          params_ += static_cast<char>(c);
        }
        return;
      case State::text:
        break;
    }
    if (c == 0x1b) {
      state_ = State::esc;
    } else if (c == '\r') {
      col_ = 0;
      wrap_pending_ = false;
    } else if (c == '\n') {
      ++row_;
    } else if (c == '\b') {
      if (col_ > 0) --col_;
      wrap_pending_ = false;
    } else if (c == '\t') {
      // Tab stops are 8 columns apart: from column 3 to 8, from 8 to 16, but not past the last
      // column.
      col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
    } else if (c >= 0x20 && (c < 0x80 || c >= 0xc0)) {  // a character, not a UTF-8 tail
      // A UTF-8 character is counted by its lead byte alone, so the three bytes E2 95 90 advance
      // one cell.
      advance(1);
    }
  }

  // The wrap is delayed as on an xterm: a character in the last column leaves the cursor there,
  // and only the next one moves it to the following row. With 100 columns, a character at column
  // 99 keeps it at 99; one more puts it on the next row at column 1.
  void advance(int cells) {
    for (int i = 0; i < cells; ++i) {
      if (wrap_pending_) {
        wrap_pending_ = false;
        col_ = 0;
        ++row_;
      }
      if (col_ == cols_ - 1) {
        wrap_pending_ = true;
      } else {
        ++col_;
      }
    }
  }

  // Gives the parameter at `index`, or `otherwise` when it is missing, empty or 0. "3;10" holds 3
  // and 10; the added ";" closes the last number, so it needs no case of its own.
  int param(std::size_t index, int otherwise) const {
    std::vector<int> values;
    std::string current;
    for (char c : params_ + ";") {
      if (c == ';') {
        values.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else if (c >= '0' && c <= '9') {
        current += c;
      }
    }
    return index < values.size() && values[index] != 0 ? values[index] : otherwise;
  }

  void control(char final) {
    const bool private_mode = !params_.empty() && params_[0] == '?';
    if (private_mode) {
      // ?25h shows the cursor and ?25l hides it; private modes are not taken to move it.
      if (params_.find("25") != std::string::npos && (final == 'h' || final == 'l'))
        visible_ = final == 'h';
      return;
    }
    // Repeating prints characters, so a wrap still due must survive until advance() carries it
    // out.
    if (final != 'b') wrap_pending_ = false;
    switch (final) {
      case 'H':
      case 'f':
        // Parameters count from 1 and the tracker from 0: "3;10" gives row 2, column 9, and no
        // parameters give the top left corner.
        row_ = param(0, 1) - 1;
        col_ = param(1, 1) - 1;
        break;
      case 'r':  // a scrolling region homes the cursor
        row_ = 0;
        col_ = 0;
        break;
      case 'A':
        row_ -= param(0, 1);
        break;
      case 'B':
        row_ += param(0, 1);
        break;
      case 'C':
        col_ += param(0, 1);
        break;
      case 'D':
        col_ -= param(0, 1);
        break;
      case 'G':
      case '`':
        col_ = param(0, 1) - 1;
        break;
      case 'd':
        row_ = param(0, 1) - 1;
        break;
      case 'b':  // the character before, repeated
        advance(param(0, 1));
        break;
      default:
        break;
    }
  }

  int cols_;
  State state_ = State::text;
  std::string params_;
  int row_ = 0;
  int col_ = 0;
  bool wrap_pending_ = false;
  // Starts as shown, so a test that finds the cursor hidden knows that the console sent the
  // sequence for it.
  bool visible_ = true;
  std::pair<int, int> saved_{0, 0};
};

TEST_F(ConsoleOnPty, ShowsTheTextCursorAtItsCellOnlyWhileVisible) {
  // A terminal larger than the screen, so the screen sits 2 rows down and 10
  // columns in.
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  // Set before open(), so that the console finds the larger size when it starts.
  ASSERT_EQ(ioctl(STDIN_FILENO, TIOCSWINSZ, &size), 0);
  TerminalConsole& console = open();
  CursorTracker terminal(100);
  terminal.feed(output("", milliseconds(150)));
  EXPECT_FALSE(terminal.visible()) << "hidden from the start";

  VideoMemory video;
  print_at(video, 0, "C:\\>", 3, 1, 0x07);
  struct Step {
    const char* what;
    TextCursor cursor;
    const char* text;  // written at row 20, column 5 before the step, when not empty
    bool suspend_first;
  };
  // The steps build on each other: each one starts from the picture, cursor and tracker state the
  // one before it left.
  const Step steps[] = {
      {"hidden", {3, 5, false}, "", false},
      {"shown", {12, 40, true}, "", false},
      {"moved, no cell changed", {25, 80, true}, "", false},
      {"cells drawn elsewhere", {3, 5, true}, "DIR", false},
      {"shown again after the terminal was away", {3, 5, true}, "", true},
      {"hidden again", {3, 5, false}, "DIR C:", false},
      {"still hidden after the terminal was away", {4, 1, false}, "", true},
  };
  for (const Step& step : steps) {
    if (step.suspend_first) {
      console.suspend();
      // What suspend() wrote has to be fed as well, since it may move or show the cursor.
      terminal.feed(output("", milliseconds(100)));
    }
    if (*step.text) print_at(video, 0, step.text, 20, 5, 0x07);
    video.set_cursor(step.cursor);
    console.present(video);
    // The picture and cursor were handed over while the terminal was away, so only resume() can
    // bring them out.
    if (step.suspend_first) console.resume();
    terminal.feed(output("", milliseconds(150)));
    EXPECT_EQ(terminal.visible(), step.cursor.visible) << step.what;
    if (step.cursor.visible) {
      // The cursor's cell counts from 1 inside the screen, the tracker from 0 on the terminal:
      // cell 12, 40 is expected at row 13, column 49.
      EXPECT_EQ(terminal.row(), 2 + step.cursor.row - 1) << step.what;
      EXPECT_EQ(terminal.col(), 10 + step.cursor.col - 1) << step.what;
    }
  }
}

TEST_F(ConsoleOnPty, AKeystrokeInAFieldRedrawsOnlyTheChangedCells) {
  TerminalConsole& console = open();
  // A busy screen: every cell a character, the colours changing along rows.
  VideoMemory video;
  // The letter follows row + col, so neighbouring cells differ. The background changes every ten
  // columns and the foreground is 15: column 25 gives attribute 0x2F.
  for (int row = 1; row <= screen_rows; ++row)
    for (int col = 1; col <= screen_cols; ++col)
      video.set_cell(row, col, static_cast<std::uint8_t>('A' + (row + col) % 26),
                     static_cast<std::uint8_t>(0x10 * (col / 10 % 8) + 15));
  console.present(video);
  const std::string whole = output("", milliseconds(200));
  // 25 x 80 cells need at least one byte each, and the colour changes come on top.
  ASSERT_GT(whole.size(), 2000u) << "the first picture is the whole screen";

  struct Case {
    const char* what;
    void (*change)(VideoMemory&);
    std::vector<std::string> shown;  // pieces the output must contain
    bool writes;
  };
  const Case cases[] = {
      // A character typed into a field: it takes the cursor block's cell,
      // the block moves one cell on.
      {"typed character",
       [](VideoMemory& v) {
         v.set_cell(5, 10, 'x', 79);
         // 0xDB is the full block, which the terminal receives as the UTF-8 bytes E2 96 88.
         v.set_cell(5, 11, 0xDB, 143);
       },
       {"x", "\xE2\x96\x88"},
       true},
      {"colour only",
       [](VideoMemory& v) { v.set_cell(12, 40, v.char_at(12, 40), 0x4E); },
       {},
       true},
      {"nothing", [](VideoMemory&) {}, {}, false},
  };
  // The changes add up in one picture, so each present() is measured against the one before it.
  // Fewer than 100 bytes rule out a redraw of the screen, and an unchanged picture must write
  // nothing at all.
  for (const Case& c : cases) {
    c.change(video);
    console.present(video);
    const std::string written = output("", milliseconds(150));
    EXPECT_LT(written.size(), 100u) << c.what;
    EXPECT_EQ(!written.empty(), c.writes) << c.what;
    for (const std::string& piece : c.shown)
      EXPECT_NE(written.find(piece), std::string::npos) << c.what << ": " << piece;
  }
}

}  // namespace
}  // namespace qvm
