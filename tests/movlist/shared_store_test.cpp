// MOVLIST as a store runs it, on a demo store, as separate processes: two
// stations listing through one sort folder at once, a print command that
// never reads, SIGTERM and SIGHUP in the middle of a listing. The store's
// files are checksummed before and after every trial: none of them changes.
#include "common/files/file_lock.h"
#include "common/screen/screen_dump.h"
#include "movlist/movie_files.h"
#include "movlist/movie_report.h"
#include "tests/fixtures/movlist/listing_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace listing_fixture;
using test_support::read_file;
using test_support::read_process_file;
using test_support::TempDir;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const fs::path bin_dir = QVM_BIN_DIR;
// Page 2 of the form, keep the title width, print the title and the item
// number, save and print, printer ready.
const std::string listing_keys = "{Esc}{Enter}y{Enter}y{Enter}{Esc}{Enter}";
// The same, sorted by title alone (main sort 5): another selection.
const std::string by_title_keys = "5{Enter}{Esc}{Enter}y{Enter}y{Enter}{Esc}{Enter}";

// A demo store with its settings; the sort folder is shared by every run.
struct DemoStore {
  DemoStore() {
    const std::string command = quoted((bin_dir / "make_demo_store").string()) + " --out " +
                                quoted(data().string()) +
                                " --copies 20000 --seed 11 --today 12-01-2026 >/dev/null";
    made = fs::exists(bin_dir / "movlist") && std::system(command.c_str()) == 0;
    fs::create_directories(dir / "work");
    std::ofstream(settings()) << "data_path = \"data\"\nsort_path = \"work\"\n"
                              << "program_path = \"" << bin_dir.string() << "/\"\n"
                              << "delay_count = 0\nprinter_timeout = 2\n";
  }
  fs::path data() const { return dir / "data"; }
  fs::path settings() const { return dir / "settings.toml"; }

  // Every file of the store (not the listing's work file REPHOLD.FIL) with
  // a checksum of its bytes.
  std::map<std::string, std::size_t> checksums() const {
    std::map<std::string, std::size_t> sums;
    for (const auto& entry : fs::directory_iterator(data())) {
      const std::string name = entry.path().filename().string();
      if (name == "REPHOLD.FIL") continue;
      sums[name] = std::hash<std::string>{}(read_file(entry.path()));
    }
    return sums;
  }

  // The shell command of one listing printed to `printer`.
  std::string listing_command(const std::string& printer, const std::string& keys = listing_keys,
                              const std::string& log = "/dev/null") const {
    return "env -u QVM_STATE " + quoted((bin_dir / "movlist").string()) + " --config " +
           quoted(settings().string()) + " --today 12-01-2026 --keys " + quoted(keys) +
           " --printer " + quoted(printer) + " >" + quoted(log) + " 2>&1";
  }

  TempDir dir{"qvm-shared-store"};
  bool made = false;
};

#define REQUIRE_STORE(store) \
  if (!(store).made) GTEST_SKIP() << "movlist and make_demo_store must be built in " << QVM_BIN_DIR

TEST(SharedSortFolder, TwoStationsListingAtOnceEachPrintTheListingMadeAlone) {
  DemoStore store;
  REQUIRE_STORE(store);
  const auto before = store.checksums();
  // Station one lists by category, station two by title: two selections
  // through the one SORT.HLD (and REPHOLD.FIL).
  const std::string keys[2] = {listing_keys, by_title_keys};
  std::string expected[2];
  for (int station = 0; station < 2; ++station) {
    const fs::path alone = store.dir / ("alone-" + std::to_string(station) + ".prn");
    ASSERT_EQ(std::system(store.listing_command("file:" + alone.string(), keys[station]).c_str()),
              0);
    expected[station] = read_file(alone);
    ASSERT_GT(expected[station].size(), 50000u);
  }
  ASSERT_NE(expected[0], expected[1]);

  int differing = 0;
  for (int round = 1; round <= 20; ++round) {
    std::string both;
    fs::path printed[2];
    for (int station = 0; station < 2; ++station) {
      printed[station] =
          store.dir / ("station-" + std::to_string(station) + "-" + std::to_string(round) + ".prn");
      // Both started together; the second waits for the first.
      both += "(" + store.listing_command("file:" + printed[station].string(), keys[station]) +
              "; echo $? > " + quoted(printed[station].string() + ".status") + ") & ";
    }
    both += "wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    for (int station = 0; station < 2; ++station) {
      EXPECT_EQ(read_file(printed[station].string() + ".status"), "0\n") << printed[station];
      if (read_file(printed[station]) != expected[station]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "of 40 listings";
  EXPECT_EQ(store.checksums(), before);
}

// The live processes whose command line holds `text` (with its words
// separated by the zero bytes of /proc/PID/cmdline).
std::vector<pid_t> processes_naming(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '\0';
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_process_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") continue;
    if (read_process_file(entry.path() / "cmdline").find(text) != std::string::npos)
      found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(InterruptedListing, SignalsWhilePrintingEndThePrintCommandAndLeaveTheStoreAsItWas) {
  // The folder and file sinks under the same signals are in
  // printing_interruptions_test; a whole listing is too quick to catch in
  // its job there, so here the command (which gets the report once it is
  // complete) takes some of it and then stops reading, which holds the
  // listing at the end of its job.
  DemoStore store;
  REQUIRE_STORE(store);
  const auto before = store.checksums();
  const fs::path marker = store.dir / "command-finished";
  const std::string slow_command = "command:head -c 20000 > /dev/null; sleep 30; touch " +
                                   quoted(marker.string()) + " # " + store.dir.path().string();
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + store.listing_command(slow_command)).c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The command's own sleep: it has taken its part and stopped reading.
    ASSERT_TRUE(wait_until([&] { return !processes_naming("sleep 30").empty(); }, 20));
    ::kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The signal still ends the program as it did; the command went with it
    // and never saw the end of its input.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(wait_until([&] { return processes_naming(store.dir.path().string()).empty(); }, 5));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(store.checksums(), before);
  }
}

TEST(InterruptedListing, APrintCommandThatNeverReadsTimesOutAndIsEnded) {
  DemoStore store;
  REQUIRE_STORE(store);
  const auto before = store.checksums();
  const fs::path log = store.dir / "run.log";
  const fs::path dump = store.dir / "screen.txt";
  const auto start = std::chrono::steady_clock::now();
  // printer_timeout is 2 seconds in the store's settings; the script ends
  // on the error screen.
  const std::string command = store.listing_command(
      "command:sleep 60 # " + store.dir.path().string(), listing_keys, log.string());
  const std::string with_dump = command.substr(0, command.find(" >")) + " --screen-dump " +
                                quoted(dump.string()) + command.substr(command.find(" >"));
  const int status = std::system(with_dump.c_str());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(WIFEXITED(status)) << read_file(log);
  EXPECT_GE(took, 2.0);
  EXPECT_LT(took, 15.0);
  const std::string screen = read_file(dump);
  EXPECT_NE(screen.find("ERROR NUMBER:  24/"), std::string::npos) << screen;
  EXPECT_NE(screen.find("DEVICE TIMEOUT"), std::string::npos) << screen;
  EXPECT_TRUE(processes_naming(store.dir.path().string()).empty());
  EXPECT_EQ(store.checksums(), before);
}

// ---------------------------------------------------------------------------
// The hold files inside one run

// A listing of `count` titles with one copy each, the title column alone.
struct SmallListing {
  explicit SmallListing(std::string_view script, int count = 6)
      : run(script), options(start_options(1000 + count)) {
    std::vector<TitleRecord> titles;
    std::vector<MovieRecord> copies;
    for (int k = 1; k <= count; ++k) {
      const std::string name = "TITLE " + std::to_string(100 + k);
      titles.push_back(make_title({name.c_str(), 1, 1, 0}));
      copies.push_back(make_copy({k}));
    }
    run.store(titles, copies);
    select_fields(options, {2});
  }
  MovieListingOutcome print() {
    return run_movie_listing(run.session, run.printer, options, totals, run.files);
  }
  fs::path sort_hold() const { return run.dir.path() / "work" / "SORT.HLD"; }
  fs::path column_hold() const { return run.dir.path() / "data" / "REPHOLD.FIL"; }

  ListingSession run;
  MovieListOptions options;
  MovieListTotals totals;
};

TEST(HoldFileLock, OneOpenFileHoldsItAtATime) {
  TempDir dir;
  const std::string path = (dir / "SORT.HLD").string();
  ExclusiveFileLock first;
  ExclusiveFileLock second;
  EXPECT_TRUE(first.try_lock(path));
  // Another open file of the same process is another station as far as the
  // lock goes.
  EXPECT_FALSE(second.try_lock(path));
  first.unlock();
  EXPECT_TRUE(second.try_lock(path));

  // A wait given up keeps no lock it took on the way.
  ExclusiveFileLock locks[2];
  const std::string paths[2] = {(dir / "A").string(), path};
  int turns = 0;
  EXPECT_THROW(lock_waiting(locks, paths, 2,
                            [&] {
                              if (++turns == 3) throw RestartProgram{};
                            }),
               RestartProgram);
  EXPECT_EQ(turns, 3);
  EXPECT_FALSE(locks[0].held());
  ExclusiveFileLock again;
  EXPECT_TRUE(again.try_lock(paths[0]));
}

TEST(HoldFileLock, AListingWaitsForTheOtherStationAndEscAbandonsTheWait) {
  for (const char* held : {"SORT.HLD", "REPHOLD.FIL"}) {
    SCOPED_TRACE(held);
    SmallListing listing("{Busy}{Esc}");
    ExclusiveFileLock other_station;
    ASSERT_TRUE(other_station.try_lock(
        (std::string(held) == "SORT.HLD" ? listing.sort_hold() : listing.column_hold()).string()));
    const auto sort_hold_before = read_file(listing.sort_hold());
    EXPECT_THROW(listing.print(), RestartProgram);
    EXPECT_EQ(screen_row(listing.run.session.screen.video(), 23).substr(0, 67),
              "ANOTHER STATION IS USING THE SORT FILE - WAITING...   [Esc] = Abort");
    EXPECT_FALSE(listing.options.sort_file_valid);
    EXPECT_EQ(read_file(listing.sort_hold()), sort_hold_before);
    EXPECT_FALSE(fs::exists(listing.run.printer_file()));
  }
}

TEST(HoldFileLock, AHoldFileAnotherRunWroteIsSelectedAgain) {
  SmallListing listing(enter_at_check_printer(3));
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const std::string first = listing.run.printed();
  ASSERT_TRUE(listing.options.sort_file_valid);
  // Printed again from the hold file of the run before: the same bytes.
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  EXPECT_EQ(listing.run.printed(), first + first);
  // Another station's run writes its own selection into SORT.HLD.
  std::string hold = read_file(listing.sort_hold());
  std::reverse(hold.begin(), hold.begin() + 6 * sort_hold_record_length);
  test_support::write_file(listing.sort_hold(), hold);
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  EXPECT_EQ(listing.run.printed(), first + first + first);
}

}  // namespace
}  // namespace qvm
