/*
 * Exercises the readers and writers of FRANCH.DTA, the daily logs, KEYS.FIL and OPTIONS.DTA on
 * real files in a temporary folder. The typical FRANCH.DTA test writes the sample lines, loads
 * them, changes a field, saves, and then compares raw bytes or a fresh load. The save tests add
 * trouble from outside: a file size limit, missing permissions, a held lock, a second process.
 * Several count the folder's entries as well, since a stray temporary file would not show in the
 * contents of FRANCH.DTA.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files/file_lock.h"
#include "common/values/basic_error.h"
#include "franchise/daily_log.h"
#include "franchise/franchise_info.h"
#include "franchise/store_files.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::vector<std::string> sample_lines{"1042",
                                            "SPRINGFIELD",
                                            "ILLINOIS",
                                            "6.5",
                                            "2",
                                            "1234",
                                            "-17",
                                            "REELTIME VIDEO INC.",
                                            "4400 COMMERCE PARKWAY STE 200",
                                            "INDIANAPOLIS",
                                            "INDIANA",
                                            "46204",
                                            "31",
                                            "  spare, \"kept\"  "};

// GoogleTest builds a new fixture object for each test, so each gets its own folder. The entry
// counts in the tests depend on that: whatever is in the folder was put there by the test itself
// or by the code it called.
class FranchiseFilesTest : public ::testing::Test {
 protected:
  // Only builds the name and creates nothing; a nested name such as "shared/FRANCH.DTA" needs its
  // folder made first.
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  test_support::TempDir dir_{"qvm-franchise"};
};

// ------------------------------------------------------------------ FRANCH.DTA

TEST_F(FranchiseFilesTest, FranchiseInfoReadsAndWritesLineByLineUnchanged) {
  const std::string name = path("FRANCH.DTA");
  // A fifteenth line is not part of the record and is not read.
  write_file(name, crlf_lines(sample_lines) + "extra\r\n");
  const FranchiseInfo info = load_franchise_info(name);
  EXPECT_EQ(info[FranchiseLine::store_number], "1042");
  EXPECT_EQ(info[FranchiseLine::last_month_members], "1234");
  EXPECT_EQ(info[FranchiseLine::last_month_movies], "-17");
  EXPECT_EQ(info[FranchiseLine::corporate_zip], "46204");
  EXPECT_EQ(info[FranchiseLine::last_month_vcrs], "31");
  // The spare line comes back byte for byte, blanks, comma and quotes too.
  EXPECT_EQ(info[FranchiseLine::spare_line], sample_lines[13]);

  // The file still has its fifteenth line at this point, so the byte comparison below also proves
  // that a save replaces the whole content instead of overwriting the first fourteen lines in
  // place.
  save_franchise_info(name, info);
  EXPECT_EQ(read_file(name), crlf_lines(sample_lines)) << "14 lines, CR LF, no quotes added";
  EXPECT_EQ(load_franchise_info(name), info);
  // Nothing but FRANCH.DTA is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(FranchiseFilesTest, MissingOrShortFranchiseFileIsTheClassicErrorNamingIt) {
  struct Case {
    const char* what;
    bool create;
    std::string bytes;
    int code;
  };
  // Leaves out only the spare line, the nearest a file can come to being complete while still too
  // short.
  const std::vector<std::string> thirteen(sample_lines.begin(), sample_lines.end() - 1);
  const Case cases[] = {
      {"missing", false, "", error_code::file_not_found},
      {"13 lines", true, crlf_lines(thirteen), error_code::input_past_end},
      {"empty", true, "", error_code::input_past_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = path("FRANCH.DTA");
    // Removing a file that is not there returns false and does not throw, so the first pass is
    // fine. It also keeps the "missing" case valid if the cases are reordered, since all of them
    // share one name.
    fs::remove(name);
    if (c.create) write_file(name, c.bytes);
    try {
      load_franchise_info(name);
      // Reached only when the load returns normally. ADD_FAILURE records the failure without
      // throwing, so the handler below cannot swallow it.
      ADD_FAILURE() << "no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.file_name(), name);
    }
  }
}

// A write that fails part-way (here: the process may not write files larger
// than a few bytes, which even root cannot get round) must leave the old
// FRANCH.DTA whole and raise the error.
TEST_F(FranchiseFilesTest, FailedSaveLeavesTheOldFileWholeAndRaises) {
  const std::string name = path("FRANCH.DTA");
  const std::string old_bytes = crlf_lines(sample_lines);
  write_file(name, old_bytes);
  FranchiseInfo info = load_franchise_info(name);
  info[FranchiseLine::store_city] = "A CITY MUCH LONGER";

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
  // limit fails with an error code instead, which is the failure the save has to handle. The
  // keyword struct is required because a function of the same name hides the type.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  // Copying the saved limits keeps the hard limit as it was. Only the soft limit is lowered,
  // because an unprivileged process could not raise a lowered hard limit again.
  struct rlimit tiny = saved;
  // Sixteen bytes end inside the second line: "1042" with CR LF takes 6, which leaves 10 for the
  // 18 characters of the new city. The save therefore fails after some data could already have
  // been written.
  tiny.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  // The outcome is kept in a flag and checked after the limit and the signal action are restored,
  // because both apply to the whole process, the test framework's own output files included.
  bool raised = false;
  try {
    save_franchise_info(name, info);
  } catch (const BasicError& e) {
    raised = true;
    EXPECT_EQ(e.file_name(), name);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_TRUE(raised) << "a failed write must not pass for a save";
  EXPECT_EQ(read_file(name), old_bytes) << "the old file is whole";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

// A store that keeps FRANCH.DTA elsewhere through a symbolic link keeps the
// link; the save lands in the target, through a temporary file beside it.
TEST_F(FranchiseFilesTest, SaveThroughASymbolicLinkWritesTheTarget) {
  fs::create_directories(dir_.path() / "shared");
  const std::string target = path("shared/FRANCH.DTA");
  write_file(target, crlf_lines(sample_lines));
  // A relative link target is resolved from the folder holding the link, not from the working
  // directory, so this points at the file written above.
  fs::create_symlink("shared/FRANCH.DTA", path("FRANCH.DTA"));
  FranchiseInfo info = load_franchise_info(path("FRANCH.DTA"));
  info[FranchiseLine::store_city] = "SHELBYVILLE";
  // The second pass starts from the file the first one saved and changes the state as well, so a
  // part save that wrote nothing would fail the comparison with info.
  for (const bool part : {false, true}) {
    SCOPED_TRACE(part ? "save_franchise_part" : "save_franchise_info");
    if (part) {
      info[FranchiseLine::store_state] = "OHIO";
      save_franchise_part(path("FRANCH.DTA"), info, FranchisePart::store);
    } else {
      save_franchise_info(path("FRANCH.DTA"), info);
    }
    // A rename onto the link's own path would turn it into a regular file that still loads
    // correctly, so the link has to be checked separately.
    EXPECT_TRUE(fs::is_symlink(path("FRANCH.DTA")));
    EXPECT_EQ(load_franchise_info(target), info);
    // The two entries are the link and the folder "shared"; the iterator does not descend into
    // subfolders.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2)
        << "nothing left beside the link";
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir_.path() / "shared"), fs::directory_iterator()), 1)
        << "nothing left beside the target";
  }
}

// A FRANCH.DTA the store made read-only, or kept in a read-only folder, is
// never written: the save is an error naming the file.
TEST_F(FranchiseFilesTest, ReadOnlyFileOrFolderIsAnErrorAndNothingIsWritten) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
    const fs::path place = dir_.path() / (folder ? "folder" : "file");
    fs::create_directories(place);
    const std::string name = (place / "FRANCH.DTA").string();
    write_file(name, crlf_lines(sample_lines));
    // Replaces the whole mode. The folder keeps its execute bits, without which the file inside
    // could not be opened for the load below; the file in it stays writable, so only the folder
    // stands in the way of the save.
    fs::permissions(folder ? place : fs::path(name),
                    folder
                        ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec
                        : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    FranchiseInfo info = load_franchise_info(name);
    info[FranchiseLine::store_city] = "SHELBYVILLE";
    for (const bool part : {false, true}) {
      try {
        if (part) {
          save_franchise_part(name, info, FranchisePart::store);
        } else {
          save_franchise_info(name, info);
        }
        ADD_FAILURE() << "the save was not refused";
      } catch (const BasicError& e) {
        EXPECT_EQ(e.file_name(), name);
        EXPECT_EQ(e.system_error(), EACCES);
      }
    }
    EXPECT_EQ(read_file(name), crlf_lines(sample_lines));
    // Deleting a file needs write permission on its folder, so the folder is opened up again to
    // let the temporary tree be cleared. In the read-only file case this changes nothing that
    // matters.
    fs::permissions(place, fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(place), fs::directory_iterator()), 1);
  }
}

// Temporary files of a save that was killed before its rename are removed
// by the next save; other files beside it are left alone.
TEST_F(FranchiseFilesTest, TemporaryFilesOfAKilledSaveAreRemovedByTheNextSave) {
  write_file(path("FRANCH.DTA"), crlf_lines(sample_lines));
  // This name and the next have six letters or digits after ".tmp", while the store's own file has
  // a longer ending with a hyphen and a dot. A cleanup that matched on the prefix alone would
  // delete that one too.
  write_file(path("FRANCH.DTA.tmpAb12Cd"), "1042\r\nHALF");
  // An empty leftover stands for a save killed before its first write.
  write_file(path("FRANCH.DTA.tmpzzzzzz"), "");
  write_file(path("FRANCH.DTA.tmp-notes.txt"), "the store's own file");
  FranchiseInfo info = load_franchise_info(path("FRANCH.DTA"));
  info[FranchiseLine::store_city] = "SHELBYVILLE";
  save_franchise_part(path("FRANCH.DTA"), info, FranchisePart::store);
  EXPECT_FALSE(fs::exists(path("FRANCH.DTA.tmpAb12Cd")));
  EXPECT_FALSE(fs::exists(path("FRANCH.DTA.tmpzzzzzz")));
  EXPECT_TRUE(fs::exists(path("FRANCH.DTA.tmp-notes.txt")));
  EXPECT_EQ(load_franchise_info(path("FRANCH.DTA")), info);
}

// Each saver changes only its own lines, read again under the lock: the
// store editor's city and the monthly report's totals both survive.
TEST_F(FranchiseFilesTest, APartSaveKeepsWhatAnotherStationSavedMeanwhile) {
  write_file(path("FRANCH.DTA"), crlf_lines(sample_lines));
  FranchiseInfo editor = load_franchise_info(path("FRANCH.DTA"));
  // Both copies come from the same load, so the report's copy is out of date as soon as the editor
  // has saved.
  FranchiseInfo report = editor;
  editor[FranchiseLine::store_city] = "SHELBYVILLE";
  report[FranchiseLine::last_month_members] = "99";
  report[FranchiseLine::store_city] = "STALE";  // not the report's line
  save_franchise_part(path("FRANCH.DTA"), editor, FranchisePart::store);
  // The returned record must be the merged one: the report's totals together with the city read
  // back from the file, not the caller's stale copy.
  const FranchiseInfo now = save_franchise_part(path("FRANCH.DTA"), report, FranchisePart::totals);
  FranchiseInfo expected = load_franchise_info(path("FRANCH.DTA"));
  EXPECT_EQ(now, expected);
  EXPECT_EQ(expected[FranchiseLine::store_city], "SHELBYVILLE");
  EXPECT_EQ(expected[FranchiseLine::last_month_members], "99");
  EXPECT_EQ(expected[FranchiseLine::spare_line], sample_lines[13]);
}

// While another run holds the lock the save waits, calling its hook; the
// hook may give the wait up, and then nothing is written.
TEST_F(FranchiseFilesTest, ASaveWaitsWhileAnotherRunHoldsTheFile) {
  write_file(path("FRANCH.DTA"), crlf_lines(sample_lines));
  FranchiseInfo info = load_franchise_info(path("FRANCH.DTA"));
  info[FranchiseLine::store_city] = "SHELBYVILLE";
  ExclusiveFileLock other;
  // The lock is held by another object in this same process, so the test also requires that two
  // holders within one process exclude each other.
  ASSERT_TRUE(other.try_lock(path("FRANCH.DTA"), LockedFile::replaced_by_rename));
  // A type local to this test cannot come from the code under test, so catching it proves that the
  // hook's own exception passed through the save.
  struct GaveUp {};
  int turns = 0;
  EXPECT_THROW(save_franchise_part(path("FRANCH.DTA"), info, FranchisePart::store,
                                   [&] {
                                     // Turns 1 and 2 return and the wait goes on; turn 3 throws
                                     // and ends it.
                                     if (++turns == 3) throw GaveUp{};
                                   }),
               GaveUp);
  EXPECT_EQ(read_file(path("FRANCH.DTA")), crlf_lines(sample_lines));
  // The hook below counts in the same variable, which still holds 3 from the abandoned wait.
  turns = 0;
  save_franchise_part(path("FRANCH.DTA"), info, FranchisePart::store, [&] {
    // The first call leaves the lock held and the second releases it. The save must then get the
    // lock without asking a third time, hence the expected count of 2.
    if (++turns == 2) other.unlock();
  });
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(load_franchise_info(path("FRANCH.DTA")), info);
}

// Two stations at once, twenty rounds each: an editor saving its city and a
// monthly report saving its totals, in two processes. No update is lost.
TEST_F(FranchiseFilesTest, TwoProcessesSavingTheirPartsLoseNoUpdate) {
  write_file(path("FRANCH.DTA"), crlf_lines(sample_lines));
  const FranchiseInfo start = load_franchise_info(path("FRANCH.DTA"));
  // The expected "CITY 20" and "20" at the end are written out by hand and must change with this
  // number.
  constexpr int rounds = 20;
  const auto station = [&](FranchisePart part) {
    // Never reloaded between rounds, so each save carries the other station's line as it was at
    // the start. Writing the whole record would undo the other's progress.
    FranchiseInfo mine = start;
    for (int round = 1; round <= rounds; ++round) {
      if (part == FranchisePart::store) {
        mine[FranchiseLine::store_city] = "CITY " + std::to_string(round);
      } else {
        mine[FranchiseLine::last_month_members] = std::to_string(round);
      }
      save_franchise_part(path("FRANCH.DTA"), mine, part);
    }
  };
  std::vector<pid_t> children;
  for (FranchisePart part : {FranchisePart::store, FranchisePart::totals}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child has to leave through _exit: returning would run the remaining tests a second
      // time and destroy the fixture, whose folder the parent still uses. An exception becomes
      // status 1 for the parent to see.
      try {
        station(part);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    // Waiting happens in a separate loop, after both forks, because waiting here would run the two
    // stations one after the other.
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const FranchiseInfo end = load_franchise_info(path("FRANCH.DTA"));
  EXPECT_EQ(end[FranchiseLine::store_city], "CITY 20");
  EXPECT_EQ(end[FranchiseLine::last_month_members], "20");
  // With the two edited lines put back, the record must equal the starting one, which shows that
  // the other twelve lines survived all forty saves.
  FranchiseInfo others = end;
  others[FranchiseLine::store_city] = start[FranchiseLine::store_city];
  others[FranchiseLine::last_month_members] = start[FranchiseLine::last_month_members];
  EXPECT_EQ(others, start);
}

TEST_F(FranchiseFilesTest, SendToLineAndStoreLine) {
  FranchiseInfo info;
  // FranchiseInfo::line counts from 1, the vector from 0.
  for (int n = 1; n <= franchise_line_count; ++n)
    info.line(n) = sample_lines[static_cast<std::size_t>(n - 1)];
  EXPECT_EQ(send_to_line(info),
            "Send to:  REELTIME VIDEO INC.   4400 COMMERCE PARKWAY STE 200   INDIANAPOLIS, "
            "INDIANA  46204");
  EXPECT_EQ(store_line(info), "# 1042  SPRINGFIELD, ILLINOIS");
  EXPECT_EQ(store_line("7", "DALLAS         ", "TX   "), "# 7  DALLAS, TX")
      << "city and state lose their trailing blanks, the store number is kept as typed";

  // The fixed text remains when the fields are empty: two blanks after the colon, three after the
  // name and three after the address make the eight before the comma.
  FranchiseInfo empty;
  EXPECT_EQ(send_to_line(empty), "Send to:        ,   ") << "an empty corporate office";
}

// ------------------------------------------------------------------ daily logs

TEST_F(FranchiseFilesTest, DailyLogNames) {
  struct Case {
    int month, day, year;
    const char* name;
  };
  // The years cover four, two and one digits. The name keeps the last two digits, zero-filled:
  // 2000 gives "00" and 8 gives "08".
  for (const Case& c : {Case{1, 1, 1990, "01-01-90.LOG"}, Case{3, 7, 88, "03-07-88.LOG"},
                        Case{12, 31, 2026, "12-31-26.LOG"}, Case{2, 9, 8, "02-09-08.LOG"},
                        Case{10, 15, 2000, "10-15-00.LOG"}}) {
    EXPECT_EQ(daily_log_name(c.month, c.day, c.year), c.name) << c.year;
  }
  EXPECT_EQ(daily_log_name("03-07-1988"), "03-07-88.LOG");
  EXPECT_EQ(daily_log_name("01-01-2027"), "01-01-27.LOG");
}

TEST_F(FranchiseFilesTest, DailyLogReadsFiftyLinesAndReportsMissingOrShortFiles) {
  // Index i is line i + 1 of the log, so value(4) below reads the "N/A" stored in lines[3].
  std::vector<std::string> lines(daily_log_line_count, "0");
  lines[0] = " 12.50";
  lines[1] = "12.5";
  lines[2] = "";
  lines[3] = "N/A";
  lines[4] = "-3.25";
  lines[49] = "last";
  write_file(path("01-02-27.LOG"), crlf_lines(lines));
  const DailyLogRead day = read_daily_log(path("01-02-27.LOG"));
  ASSERT_TRUE(day.complete());
  EXPECT_EQ(day.lines_read, 50);
  EXPECT_DOUBLE_EQ(day.log.value(DailyLogLine::movie_rental_sales), 12.5);
  EXPECT_DOUBLE_EQ(day.log.value(DailyLogLine::vcr_rental_sales), 12.5);
  EXPECT_DOUBLE_EQ(day.log.value(DailyLogLine::membership_sales), 0) << "an empty line";
  EXPECT_DOUBLE_EQ(day.log.value(4), 0) << "text that is not a number";
  EXPECT_DOUBLE_EQ(day.log.value(5), -3.25);
  EXPECT_EQ(day.log.line(50), "last");

  const std::vector<std::string> short_lines(lines.begin(), lines.begin() + 49);
  write_file(path("01-03-27.LOG"), crlf_lines(short_lines));
  // A short log is reported through the status and the count of lines read, whereas a short
  // FRANCH.DTA raises an error.
  const DailyLogRead cut = read_daily_log(path("01-03-27.LOG"));
  EXPECT_EQ(cut.status, DailyLogStatus::short_file);
  EXPECT_EQ(cut.lines_read, 49);

  EXPECT_EQ(read_daily_log(path("01-04-27.LOG")).status, DailyLogStatus::missing);
  // A folder under the log's name exists but cannot be read as a file, which separates
  // "unreadable" from "missing".
  fs::create_directory(path("01-05-27.LOG"));
  EXPECT_EQ(read_daily_log(path("01-05-27.LOG")).status, DailyLogStatus::unreadable);
}

// ------------------------------------------------------------------ KEYS.FIL, OPTIONS.DTA

std::string keys_record(long count) {
  // Records are 80 bytes with no line end. The count replaces as many blanks as it has digits,
  // starting at offset 10, so the width stays 80 and record r begins at (r - 1) * 80.
  std::string record(80, ' ');
  const std::string text = std::to_string(count);
  record.replace(10, text.size(), text);
  return record;
}

TEST_F(FranchiseFilesTest, RecordCountsOfMoviesPlayersAndTheFourCustomerFiles) {
  std::string keys;
  // Record r holds 101 * r, so each expected figure tells which record it came from: 404 is record
  // 4, and 707 to 1010 are records 7 to 10, for stores 1 to 4.
  for (long r = 1; r <= 10; ++r) keys += keys_record(r * 100 + r);
  write_file(path("KEYS.FIL"), keys);
  std::string current;
  const FranchiseRecordCounts counts =
      read_franchise_record_counts(dir_.path().string() + "/", current);
  EXPECT_EQ(current, dir_.path().string() + "/KEYS.FIL");
  EXPECT_EQ(counts.movies, 101);
  EXPECT_EQ(counts.players, 404);
  EXPECT_EQ(counts.customers[1], 707);
  EXPECT_EQ(counts.customers[4], 1010);

  // A KEYS.FIL that ends after record 7 counts 0 for stores 2 to 4.
  write_file(path("KEYS.FIL"), keys.substr(0, 7 * 80));
  const FranchiseRecordCounts few =
      read_franchise_record_counts(dir_.path().string() + "/", current);
  EXPECT_EQ(few.customers[1], 707);
  EXPECT_EQ(few.customers[2], 0);
}

TEST_F(FranchiseFilesTest, DistributorNamesAreValues79To104OfOptions) {
  std::string text;
  // Each value names its own position, so an offset error is visible at once: entry k must be
  // value 79 + k, up to 79 + 25 = 104.
  for (int v = 1; v <= 208; ++v) text += "V" + std::to_string(v) + "\r\n";
  write_file(path("OPTIONS.DTA"), text);
  std::string current;
  const auto names = read_distributor_names(dir_.path().string() + "/", current);
  EXPECT_EQ(names[0], "V79") << "entry 0 as the file holds it";
  EXPECT_EQ(names[25], "V104");

  // Cuts the file after value 149. All the distributor names are still there, yet the read must
  // fail, so reaching value 104 is not enough.
  write_file(path("OPTIONS.DTA"), text.substr(0, text.find("V150")));
  try {
    read_distributor_names(dir_.path().string() + "/", current);
    ADD_FAILURE() << "a short OPTIONS.DTA was read";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::input_past_end);
  }
}

}  // namespace
}  // namespace qvm
