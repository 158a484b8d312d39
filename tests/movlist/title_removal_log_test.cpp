// The removal log of the titles' listing: every title a removal run takes
// out of TITLES.FIL has its listing line in REMOVED.LOG, whatever becomes of
// the printed job (a signal, kill -9, a full disk, a command that fails or
// stops reading), at every kind of sink; no title is in the log that is
// still in the file, and the file stays whole. A job that holds lines of
// removed titles is kept, under a name that says it is incomplete.
#include "movlist/title_removal_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/files/movie_master_files.h"
#include "common/printing/printing.h"
#include "common/screen/headless_console.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/dates.h"
#include "movlist/movie_files.h"
#include "movlist/movlist_program.h"
#include "movlist/titles_listing.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

constexpr const char* today = "11-28-1992";
constexpr long title_count = 240;

// Titles without a copy, but every fifth one, which has two.
TitleRecord fixture_title(long n) {
  TitleRecord t;
  t.set(title_field::movie_title, "TITLE NUMBER " + std::to_string(n));
  t.set(title_field::rating_code, "2");
  t.set(title_field::date_added, "03-10-1991");
  const bool has_copies = n % 5 == 0;
  t.set(title_field::copy_count, has_copies ? "2" : "0");
  t.set(title_field::copy_list, has_copies ? "12   7" : "");
  return t;
}

bool has_copies(long n) { return n % 5 == 0; }

// Sends each write on after a pause, so that a run is surely part-way
// when the test interrupts it; `room` bytes fit on the disk (no limit when
// negative).
class SlowDisk : public PrintSystemCalls {
 public:
  explicit SlowDisk(int pause_us, long room = -1) : pause_us_(pause_us), room_(room) {}
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (pause_us_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us_));
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    if (room_ > 0) size = std::min(size, static_cast<std::size_t>(room_));
    const ssize_t n = PrintSystemCalls::write(fd, data, size);
    if (n > 0 && room_ > 0) room_ -= n;
    return n;
  }

 private:
  int pause_us_;
  long room_;
};

enum class Sink { folder, file, device, command, pdf_folder, pdf_file, pdf_command };

struct SinkCase {
  Sink sink;
  const char* name;
};

constexpr SinkCase all_sinks[] = {
    {Sink::folder, "dir"},
    {Sink::file, "file"},
    {Sink::device, "device"},
    {Sink::command, "command"},
    {Sink::pdf_folder, "pdf folder"},
    {Sink::pdf_file, "pdf file"},
    {Sink::pdf_command, "pdf-command"},
};

// A data folder of TITLES.FIL alone, and one print run of the titles'
// listing over it (options 3 "N", 4 "Y": every title listed, those without
// a copy removed), on a printer of the test's own.
struct RemovalStore {
  RemovalStore() {
    fs::create_directories(data());
    std::string bytes;
    for (long n = 1; n <= title_count; ++n) bytes += fixture_title(n).bytes;
    write_file(data() / "TITLES.FIL", bytes);
    write_file(dir / "device.prn", "");
  }

  fs::path data() const { return dir.path() / "data"; }
  fs::path log() const { return data() / std::string(title_removal_log_name); }
  fs::path prints() const { return dir.path() / "PRINTS"; }
  // The temporary folder of the runs that set TMPDIR to it.
  fs::path temporary() const { return dir.path() / "tmp"; }

  // The one file of the temporary folder: a kept command job.
  fs::path kept_command_job() const {
    std::vector<fs::path> kept;
    if (fs::exists(temporary())) {
      for (const auto& entry : fs::directory_iterator(temporary())) kept.push_back(entry.path());
    }
    EXPECT_EQ(kept.size(), 1u);
    return kept.empty() ? fs::path() : kept[0];
  }

  // `command` is what a command sink runs (it reads the job on its input).
  std::string output(Sink sink, const std::string& command = "") const {
    const std::string reading =
        command.empty() ? "cat > '" + (dir / "piped").string() + "'" : command;
    switch (sink) {
      case Sink::folder:
        return "dir:" + prints().string();
      case Sink::file:
        return "file:" + (dir / "lpt1.prn").string();
      case Sink::device:
        return "device:" + (dir / "device.prn").string();
      case Sink::command:
        return "command:" + reading;
      case Sink::pdf_folder:
        return "pdf:" + prints().string();
      case Sink::pdf_file:
        return "pdf:" + (dir / "listing.pdf").string();
      case Sink::pdf_command:
        return "pdf-command:" + reading;
    }
    return {};
  }

  // Runs the listing; a printer error comes out of it.
  void print(const std::string& output, PrintSystemCalls& calls, int timeout_seconds = 30,
             long first = 1) {
    SharedState state;
    init_shared_state(state, DisplayKind::colour80);
    state.data_path = data().string() + "/";
    set_printer_profile_a(state);
    HeadlessConsole console("{Enter}");
    Session session(state, movlist_traits(), console, std::string(movlist_program_name));
    session.today_text = today;
    session.today_number = day_number_of(today);
    MovieFiles files;
    files.open_title_file(state, session.current_file_name);
    TitlesListing listing;
    listing.title_count = title_count;
    listing.titles_options = default_titles_options(title_count);
    listing.option(TitlesOption::only_without_copies) = "N";
    listing.option(TitlesOption::remove_without_copies) = "Y";
    listing.option(TitlesOption::start_title) = std::to_string(first);
    PrinterPort printer(output, "MOVLIST.EXE", calls);
    printer.set_timeout(timeout_seconds);
    titles_print_run(session, printer, listing, files);
  }

  // The titles TITLES.FIL no longer holds; fails the test when the file is
  // not whole (its length, or a record that is neither as it was nor
  // removed).
  std::set<long> removed_in_file() const {
    const std::string bytes = read_file(data() / "TITLES.FIL");
    std::set<long> removed;
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(title_count * title_record_length));
    for (long n = 1; n <= title_count && n * title_record_length <= static_cast<long>(bytes.size());
         ++n) {
      const std::string record = bytes.substr((n - 1) * title_record_length, title_record_length);
      if (record == TitleRecord::removed().bytes) {
        removed.insert(n);
      } else {
        EXPECT_TRUE(record == fixture_title(n).bytes) << "record " << n << " damaged";
      }
    }
    return removed;
  }

  // The titles whose listing lines the removal log holds, each in an entry
  // of its own with the date, a time and the station; fails the test on
  // any other line.
  std::set<long> logged() const {
    std::set<long> titles;
    if (!fs::exists(log())) return titles;
    const std::string text = read_file(log());
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "an entry without its line end";
      if (end == std::string::npos) break;
      const std::string entry = text.substr(start, end - start);
      start = end + 2;
      const std::string prefix = std::string(today) + "  ";
      EXPECT_EQ(entry.substr(0, prefix.size()), prefix);
      const std::size_t line_at = entry.find("  " + station_name() + "  ");
      EXPECT_EQ(line_at, prefix.size() + 8) << entry;  // after HH:MM:SS
      if (line_at == std::string::npos) continue;
      const std::string line = entry.substr(line_at + station_name().size() + 4);
      const long n = std::stol(line.substr(0, 5));
      EXPECT_EQ(line, titles_listing_line(n, fixture_title(n)));
      EXPECT_TRUE(titles.insert(n).second) << "title " << n << " logged twice";
    }
    return titles;
  }

  // Every title removed is logged and every title logged removed; the
  // titles with copies are never either.
  void expect_log_matches_file() const {
    const std::set<long> removed = removed_in_file();
    EXPECT_EQ(logged(), removed);
    for (long n : removed) EXPECT_FALSE(has_copies(n)) << n;
  }

  // The files of PRINTS (none when it does not exist).
  std::vector<std::string> prints_files() const {
    std::vector<std::string> names;
    if (!fs::exists(prints())) return names;
    for (const auto& entry : fs::directory_iterator(prints())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir;
};

std::size_t entries_in(const fs::path& log) {
  if (!fs::exists(log)) return 0;
  const std::string text = read_file(log);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(TitleRemovalLog, ACompleteRunLogsEveryRemovalAndPrintsAsBefore) {
  RemovalStore store;
  SlowDisk disk(0);
  store.print(store.output(Sink::file), disk);
  store.expect_log_matches_file();
  EXPECT_EQ(store.logged().size(), static_cast<std::size_t>(title_count - title_count / 5));
  // The report itself is whole: nothing in it says incomplete.
  const std::string printed = read_file(store.dir / "lpt1.prn");
  EXPECT_NE(printed.find("End of Report."), std::string::npos);
  // A second run removes nothing more and adds nothing to the log.
  const std::string log_before = read_file(store.log());
  store.print(store.output(Sink::file), disk);
  EXPECT_EQ(read_file(store.log()), log_before);
}

TEST(TitleRemovalLog, ALogThatCannotBeWrittenStopsTheRemovals) {
  RemovalStore store;
  fs::create_directories(store.log());  // a folder in the log's place
  SlowDisk disk(0);
  try {
    store.print(store.output(Sink::file), disk);
    ADD_FAILURE() << "the log's failure was not reported";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.file_name(), store.log().string());
  }
  EXPECT_TRUE(store.removed_in_file().empty());
}

// kill(SIGTERM) or kill(SIGKILL) part-way through the run, at every sink.
TEST(TitleRemovalLog, ASignalPartWayLosesNoRemovedTitle) {
  for (int signal_number : {SIGTERM, SIGKILL}) {
    for (const SinkCase& c : all_sinks) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " " + c.name);
      RemovalStore store;
      int err_pipe[2];
      ASSERT_EQ(::pipe(err_pipe), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::close(err_pipe[0]);
        fs::create_directories(store.temporary());
        ::setenv("TMPDIR", store.temporary().c_str(), 1);
        SlowDisk disk(3000);
        try {
          store.print(store.output(c.sink), disk);
        } catch (...) {
          ::_exit(2);
        }
        ::_exit(0);
      }
      ::close(err_pipe[1]);
      // Part-way: some titles removed, most still to come.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (entries_in(store.log()) < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_EQ(::kill(child, signal_number), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      std::string said;
      char buffer[512];
      for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
      ::close(err_pipe[0]);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), signal_number);

      // kill -9 may land between a title's entry and the rewrite of its
      // record: the next removal run of the station makes that removal
      // first (here a run of the last title alone, which has copies).
      if (signal_number == SIGKILL) {
        SlowDisk disk(0);
        store.print(store.output(Sink::file), disk, 30, title_count);
      }
      const std::set<long> removed = store.removed_in_file();
      EXPECT_GE(removed.size(), 20u);
      EXPECT_LT(removed.size(), static_cast<std::size_t>(title_count - title_count / 5));
      store.expect_log_matches_file();
      if (signal_number == SIGTERM) {
        // The job is kept where the user finds it, and the program says
        // where it and the log are.
        EXPECT_NE(said.find("incomplete report kept: "), std::string::npos) << said;
        EXPECT_NE(said.find("removed titles are listed in " + store.log().string()),
                  std::string::npos)
            << said;
        if (c.sink == Sink::folder || c.sink == Sink::pdf_folder) {
          const auto names = store.prints_files();
          ASSERT_EQ(names.size(), 1u);
          EXPECT_NE(names[0].find(".incomplete."), std::string::npos) << names[0];
        }
        if (c.sink == Sink::pdf_file) {
          EXPECT_TRUE(fs::exists(store.dir / "listing.incomplete.pdf"));
          EXPECT_FALSE(fs::exists(store.dir / "listing.pdf"));
        }
        if (c.sink == Sink::command || c.sink == Sink::pdf_command) {
          // The command never started on the cut report; the report is in
          // the temporary folder under the name the program said.
          EXPECT_FALSE(fs::exists(store.dir / "piped"));
          const fs::path kept = store.kept_command_job();
          EXPECT_NE(kept.filename().string().find(".incomplete."), std::string::npos) << kept;
          EXPECT_NE(said.find("incomplete report kept: " + kept.string()), std::string::npos)
              << said;
        }
      }
      if (c.sink == Sink::folder || c.sink == Sink::file ||
          (c.sink == Sink::command && signal_number == SIGTERM)) {
        // The kept job holds the line of every title removed.
        std::string printed;
        if (c.sink == Sink::file) {
          printed = read_file(store.dir / "lpt1.prn");
        } else if (c.sink == Sink::command) {
          printed = read_file(store.kept_command_job());
        } else if (!store.prints_files().empty()) {
          printed = read_file(store.prints() / store.prints_files()[0]);
        }
        for (long n : removed) {
          EXPECT_NE(printed.find(titles_listing_line(n, fixture_title(n))), std::string::npos) << n;
        }
      }
    }
  }
}

// A disk that fills up part-way, at the sinks that write files.
TEST(TitleRemovalLog, AFullDiskPartWayKeepsTheJobAndNamesItAndTheLog) {
  for (const SinkCase& c : all_sinks) {
    if (c.sink == Sink::command || c.sink == Sink::pdf_command) continue;
    SCOPED_TRACE(c.name);
    RemovalStore store;
    // Room for a few blocks of the report, never the whole of it.
    SlowDisk disk(0, 6000);
    std::optional<BasicError> error;
    try {
      store.print(store.output(c.sink), disk);
    } catch (const BasicError& e) {
      error = e;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->code() == error_code::disk_full || error->code() == error_code::out_of_paper)
        << error->code();
    const std::set<long> removed = store.removed_in_file();
    EXPECT_FALSE(removed.empty());
    store.expect_log_matches_file();
    std::string notes;
    for (const std::string& note : error->notes()) notes += note + "\n";
    EXPECT_NE(notes.find("removed titles are listed in " + store.log().string()), std::string::npos)
        << notes;
    if (c.sink == Sink::device) continue;  // the paper has what it has
    EXPECT_NE(notes.find("incomplete report kept: "), std::string::npos) << notes;
    if (c.sink == Sink::folder || c.sink == Sink::pdf_folder) {
      const auto names = store.prints_files();
      ASSERT_EQ(names.size(), 1u);
      EXPECT_NE(names[0].find(".incomplete."), std::string::npos) << names[0];
      EXPECT_NE(notes.find(names[0]), std::string::npos) << notes;
    }
    if (c.sink == Sink::pdf_file) {
      EXPECT_TRUE(fs::exists(store.dir / "listing.incomplete.pdf"));
    }
    if (c.sink == Sink::file) {
      const std::string printed = read_file(store.dir / "lpt1.prn");
      for (long n : removed) {
        EXPECT_NE(printed.find(titles_listing_line(n, fixture_title(n))), std::string::npos) << n;
      }
    }
  }
}

// A print command that fails, or stops reading, part-way.
TEST(TitleRemovalLog, ACommandThatFailsPartWayLosesNoRemovedTitle) {
  struct Case {
    const char* what;
    std::string command;
    int error;
  };
  const Case cases[] = {
      {"fails", "head -c 3000 > /dev/null; exit 3", error_code::device_fault},
      {"stops reading", "head -c 3000 > /dev/null; exec sleep 30", error_code::device_timeout},
  };
  for (Sink sink : {Sink::command, Sink::pdf_command}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(sink == Sink::command ? "command " : "pdf-command ") + c.what);
      RemovalStore store;
      const test_support::TemporaryFolderSetting temporary_folder(store.temporary());
      SlowDisk disk(200);
      int code = 0;
      std::string notes;
      try {
        store.print(store.output(sink, c.command), disk, 1);
      } catch (const BasicError& e) {
        code = e.code();
        for (const std::string& note : e.notes()) notes += note + "\n";
      }
      EXPECT_EQ(code, c.error);
      const std::set<long> removed = store.removed_in_file();
      EXPECT_FALSE(removed.empty());
      store.expect_log_matches_file();
      // The whole report the command failed to print is kept, and named.
      const fs::path kept = store.kept_command_job();
      EXPECT_NE(kept.filename().string().find(".incomplete."), std::string::npos) << kept;
      EXPECT_NE(notes.find("incomplete report kept: " + kept.string()), std::string::npos) << notes;
      if (sink == Sink::command) {
        const std::string printed = read_file(kept);
        for (long n : removed) {
          EXPECT_NE(printed.find(titles_listing_line(n, fixture_title(n))), std::string::npos) << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvm
