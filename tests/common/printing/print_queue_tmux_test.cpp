// A listing cut in the middle of its job, in a real terminal (tmux), while it
// prints through a real print queue (a private CUPS scheduler, see
// tests/support/cups_scheduler.h) with command:lp: held with H inside its job,
// then ended by Esc, by SIGTERM, or by an error (MOVIES.FIL cut short while
// it is held, read again as the listing goes on). The report never becomes a
// job of the queue, waiting or completed, and nothing is printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/cups_scheduler.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::CupsScheduler;
using test_support::quoted;

constexpr const char* today = "03-28-2026";

enum class Cut { esc, sigterm, error };

void cut_held_listing(Cut cut) {
  QVM_SKIP_WITHOUT_TMUX();
  CupsScheduler cups;
  QVM_START_CUPS_OR_SKIP(cups);
  const fs::path paper = cups.add_queue("RAWQ");
  test_support::TmuxSession terminal("print-queue");
  const fs::path dir = terminal.dir();
  const std::string bin = QVM_BIN_DIR;
  // For the error, a store of more copies than the listing reads at a time,
  // on a network station, which reads them again as it prints.
  const int copies = cut == Cut::error ? 100000 : 300;
  ASSERT_EQ(test_support::run_command(quoted(bin + "/make_demo_store") + " --out " +
                                      quoted((dir / "data").string()) + " --copies " +
                                      std::to_string(copies) + " --seed 7 --today " + today)
                .status,
            0);
  fs::create_directories(dir / "work");
  std::ofstream(dir / "settings.toml")
      << "data_path = \"data/\"\nsort_path = \"work/\"\nprinter_output = \"command:lp -h "
      << cups.server() << " -d RAWQ -o raw\"\n"
      << (cut == Cut::error ? "network = \"NETBIOS\"\n" : "");
  const fs::path pid_file = dir / "movlist.pid";
  ASSERT_TRUE(terminal.start(
      "sh -c " +
          quoted("echo $$ > " + quoted(pid_file.string()) + "; exec " + quoted(bin + "/movlist") +
                 " --config " + quoted((dir / "settings.toml").string()) + " --today " + today),
      80, 25, "xterm-256color"));
  ASSERT_TRUE(terminal.wait_for(" PAGE 1 ")) << terminal.capture();

  // Page 2, the title column, save and print; Enter and the hold key
  // together, so that the first look at the keyboard holds the run inside
  // its job. (Caps Lock is on: a typed "h" is "H".)
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.wait_for(" PAGE 2 ")) << terminal.capture();
  terminal.send_keys("Enter");
  terminal.send_text("y");
  terminal.send_keys("Enter Escape");
  ASSERT_TRUE(terminal.wait_for("CHECK PRINTER")) << terminal.capture();
  terminal.send_keys("Enter h");
  ASSERT_TRUE(terminal.wait_for("[C] = Continue Printing.")) << terminal.capture();
  // Time enough for an lp given the first lines to make its job of them.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  if (cut == Cut::esc) {
    terminal.send_keys("Escape");
    ASSERT_TRUE(terminal.wait_for(" PAGE 1 ")) << terminal.capture();
  } else if (cut == Cut::error) {
    fs::resize_file(dir / "data/MOVIES.FIL", 0);
    terminal.send_text("c");
    ASSERT_TRUE(terminal.wait_for("ERROR DETECTED", std::chrono::seconds(30)))
        << terminal.capture();
  } else {
    const pid_t movlist = static_cast<pid_t>(std::stol(test_support::read_file(pid_file)));
    ASSERT_EQ(::kill(movlist, SIGTERM), 0);
    ASSERT_TRUE(CupsScheduler::wait_until([&] { return ::kill(movlist, 0) != 0; }, 10));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto jobs = cups.jobs("all", "RAWQ");
  EXPECT_TRUE(jobs.empty()) << jobs.front();
  EXPECT_FALSE(fs::exists(paper));
}

TEST(PrintQueueInTmux, EscOnAHeldListingLeavesNoJob) { cut_held_listing(Cut::esc); }

TEST(PrintQueueInTmux, SigtermOnAHeldListingLeavesNoJob) { cut_held_listing(Cut::sigterm); }

TEST(PrintQueueInTmux, AnErrorInAHeldListingLeavesNoJob) { cut_held_listing(Cut::error); }

}  // namespace
}  // namespace qvm
