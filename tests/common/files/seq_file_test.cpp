/*
 * Checks reading and writing of sequential text files by preparing exact bytes in a temporary
 * folder and comparing what comes back. Reading is a loop of at_end() followed by one read, by
 * value or by line; a read at the end is an error. Writing collects pieces until close(), and in
 * replace mode the old file stays in place until that call. Errors are expected as BasicError, in
 * most tests with the full name of the file asked for.
 */
#include "common/files/seq_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/values/basic_error.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

class SeqFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string make_file(const std::string& name, const std::string& bytes) const {
    test_support::write_file(path(name), bytes);
    return path(name);
  }

  // Lists everything in the folder, so that a leftover temporary file would be noticed. Directory
  // order is unspecified; sort the names before comparing more than one.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  test_support::TempDir temp_dir_{"qvm-seq-file"};
  const fs::path dir_ = temp_dir_.path();
};

// Asks at_end() before each read because a read at the end throws instead of returning an empty
// value.
std::vector<std::string> all_values(SeqReader& reader) {
  std::vector<std::string> values;
  while (!reader.at_end()) values.push_back(reader.read_value());
  return values;
}

TEST_F(SeqFileTest, ReadsValueByValue) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> values;
  };
  // CR LF is one line end, and a final line end adds no value, so a,b CR LF c CR LF gives three
  // values. A comma right before a line end does promise another, so a, CR LF b gives a, an empty
  // value and b. In the Ctrl-Z row the hex escape stops at the r of rest; text starting with a hex
  // digit there would be taken into the escape and change the byte.
  const Case cases[] = {
      {"commas and CR LF", "a,b\r\nc\r\n", {"a", "b", "c"}},
      {"LF and lone CR line ends", "a\nb\rc", {"a", "b", "c"}},
      {"blanks around unquoted values", "  padded  ,  x y \r\n", {"padded", "x y"}},
      {"quoted value keeps commas and blanks", "\"  one, two \",3\r\n", {"  one, two ", "3"}},
      {"text after the closing quote is skipped", "\"ab\"cd ,e\r\n", {"ab", "e"}},
      {"unclosed quote ends at the line end", "\"open, still\r\nnext\r\n", {"open, still", "next"}},
      {"empty lines are empty values", "\r\n\r\nz\r\n", {"", "", "z"}},
      {"comma before the line end", "a,\r\nb", {"a", "", "b"}},
      {"last line without a line end", "x\r\ny", {"x", "y"}},
      {"Ctrl-Z ends the text", "x\r\n\x1arest\r\n", {"x"}},
      {"bytes above 127 and control codes", "\xdb\xcd,\x07\x0f\r\n", {"\xdb\xcd", "\x07\x0f"}},
  };
  for (const Case& c : cases) {
    SeqReader reader(make_file("values.txt", c.bytes));
    EXPECT_EQ(all_values(reader), c.values) << c.what;
  }
}

TEST_F(SeqFileTest, ReadsLineByLine) {
  // Unlike value reading, a line keeps its blanks, commas and quotes exactly. The text mixes CR
  // LF, LF and CR and ends without a line end, so each of these has to close a line.
  SeqReader reader(make_file("lines.txt", " a, \"b\" \r\n\r\nlast\nx\ry"));
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  EXPECT_EQ(lines, (std::vector<std::string>{" a, \"b\" ", "", "last", "x", "y"}));
}

TEST_F(SeqFileTest, MissingFileIsFileNotFoundWithItsFullName) {
  const std::string name = path("COMPANY.DTA");
  try {
    SeqReader reader(name);
    FAIL() << "opened a missing file";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::file_not_found);
    EXPECT_EQ(e.file_name(), name);
  }
}

TEST_F(SeqFileTest, ReadingPastTheEndIsInputPastEnd) {
  const std::string name = make_file("short.txt", "only\r\n");
  for (bool by_line : {false, true}) {
    SeqReader reader(name);
    EXPECT_EQ(by_line ? reader.read_line() : reader.read_value(), "only");
    // Must hold right after the last value: its line end has already been consumed and leaves no
    // empty value behind.
    EXPECT_TRUE(reader.at_end());
    try {
      by_line ? reader.read_line() : reader.read_value();
      FAIL() << "read past the end";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::input_past_end);
      EXPECT_EQ(e.file_name(), name);
    }
  }
  SeqReader empty(make_file("empty.txt", ""));
  EXPECT_TRUE(empty.at_end());
  EXPECT_THROW(empty.read_value(), BasicError);
}

TEST_F(SeqFileTest, CreateTruncatesAndAppendContinues) {
  const std::string name = make_file("REPHOLD.FIL", "old content that is longer\r\n");
  {
    // The old content is 28 bytes and the new 20, so without truncation the last 8 old bytes would
    // still be there.
    SeqWriter writer(name);
    writer.write_line("first");
    // write_text adds no line end, so this piece and the next form one line.
    writer.write_text("second ");
    writer.write_line("part");
    writer.close();
  }
  EXPECT_EQ(read_file(name), "first\r\nsecond part\r\n");
  {
    SeqWriter writer(name, SeqWriter::Mode::append);
    // Without an argument only the line end is written, which gives an empty line after the
    // existing text.
    writer.write_line();
    writer.close();
  }
  EXPECT_EQ(read_file(name), "first\r\nsecond part\r\n\r\n");
}

TEST_F(SeqFileTest, QuotedValuesReadBackWhole) {
  const std::string name = path("values.txt");
  const std::vector<std::string> values = {"SMITH, JONES & CO", "", "  12.5", "say \"hi\""};
  {
    SeqWriter writer(name);
    writer.write_values(values);
    writer.close();
  }
  // Inner double quotes are written as single ones, because the reader ends a quoted value at the
  // next double quote. The round trip is therefore exact except for that character.
  EXPECT_EQ(read_file(name), "\"SMITH, JONES & CO\",\"\",\"  12.5\",\"say 'hi'\"\r\n");
  SeqReader reader(name);
  EXPECT_EQ(all_values(reader),
            (std::vector<std::string>{"SMITH, JONES & CO", "", "  12.5", "say 'hi'"}));
}

TEST_F(SeqFileTest, ReplaceLeavesTheOldFileUntilClosed) {
  const std::string name = make_file("FRANCH.DTA", "old\r\n");
  ::chmod(name.c_str(), 0640);
  {
    SeqWriter writer(name, SeqWriter::Mode::replace);
    writer.write_line("new");
    EXPECT_EQ(read_file(name), "old\r\n");
    // Dropped without close(), as when a failure leaves the writing code.
  }
  EXPECT_EQ(read_file(name), "old\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"FRANCH.DTA"});

  // With close() the new text takes the old file's place, and no second file remains in the
  // folder.
  SeqWriter writer(name, SeqWriter::Mode::replace);
  writer.write_line("new");
  writer.close();
  EXPECT_EQ(read_file(name), "new\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"FRANCH.DTA"});
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds, leaving only the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "a replaced file keeps its permissions";
}

TEST_F(SeqFileTest, ReplaceWithExplicitPermissions) {
  const std::string name = path("state.json");
  replace_file(name, "{}\n", 0600);
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(name), "{}\n");
}

TEST_F(SeqFileTest, FullDiskIsDiskFullNamingTheFile) {
  // A file size limit stands in for a full disk (EFBIG, DISK FULL).
  const std::string name = path("REPHOLD.FIL");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Crossing the size limit raises SIGXFSZ, which by default ends the process. Ignoring it makes
  // the write fail with EFBIG instead, so this has to come before the limit is set.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers only the soft limit, which an unprivileged process may raise again afterwards. The line
  // is 34 characters plus CR LF, so 16 bytes can't hold it.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept for checking after the limit is lifted: the limit covers the whole process, including any
  // report file the test program writes. The error may surface at the write or at close(), so both
  // stand inside the try.
  int code = 0;
  std::string file;
  try {
    SeqWriter writer(name);
    writer.write_line("a line that cannot be stored whole");
    writer.close();
  } catch (const BasicError& e) {
    code = e.code();
    file = e.file_name();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, error_code::disk_full);
  EXPECT_EQ(file, name);
}

// Only regular files are read or written: a FIFO in a data file's place
// (which would hold the open for ever) or a device is refused at once.
TEST_F(SeqFileTest, AFifoOrADeviceInAFilesPlaceIsRefusedWithoutWaiting) {
  const std::string fifo = path("01-05-26.LOG");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The device would open at once and swallow any text, so only a check of the file's type can
  // refuse it.
  for (const std::string& name : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(SeqReader reader(name), BasicError);
    EXPECT_THROW(SeqWriter writer(name), BasicError);
    EXPECT_THROW(SeqWriter writer(name, SeqWriter::Mode::append), BasicError);
  }
}

TEST_F(SeqFileTest, ReplaceInAMissingDirectoryFailsNamingTheFile) {
  const std::string name = path("no_such_dir/FRANCH.DTA");
  try {
    replace_file(name, "x\r\n");
    FAIL() << "wrote into a missing directory";
  } catch (const BasicError& e) {
    // The name must be the target's, even if the failure arises while preparing its replacement.
    EXPECT_EQ(e.file_name(), name);
  }
}

}  // namespace
}  // namespace qvm
