/*
 * Pins down how an input or output failure becomes a BasicError: its number, the message built
 * from it, and the file or device it names. Direct construction comes first, then the choice of a
 * number from errno and an IoContext, and last throw_errno, whose thrown object must carry the
 * same numbers as that table.
 */
#include "common/values/basic_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace qvm {
namespace {

TEST(BasicError, MessageNamesCodeCauseAndPlace) {
  // A file is joined with "in" and a device with "on"; with neither, the message ends after the
  // code and its name, and 99 prints with no name at all.
  EXPECT_STREQ(BasicError(53, "C:/DATA/KEYS.FIL").what(),
               "error 53 (FILE NOT FOUND) in C:/DATA/KEYS.FIL");
  EXPECT_STREQ(BasicError(25, "", "LPT1:").what(), "error 25 (DEVICE FAULT) on LPT1:");
  EXPECT_STREQ(BasicError(5).what(), "error 5 (ILLEGAL FUNCTION CALL)");
  EXPECT_STREQ(BasicError(99).what(), "error 99");

  BasicError error(62, "MOVIES.FIL", "", 7);
  EXPECT_EQ(error.code(), 62);
  EXPECT_EQ(error.file_name(), "MOVIES.FIL");
  EXPECT_EQ(error.place(), 7);
  error.set_place(12);
  EXPECT_EQ(error.place(), 12);
}

TEST(BasicError, ErrnoMapsOntoClassicCodes) {
  struct Case {
    int err;
    IoContext context;
    int code;
  };
  // The context decides where errno alone cannot: EINVAL is 75 on opening but 57 on a read, and
  // ENOENT is 53 for a file but 68 for the printer.
  const Case cases[] = {
      {ENOENT, IoContext::open_for_reading, 53},
      {ENOENT, IoContext::open_random, 53},
      {ENOENT, IoContext::printer, 68},
      {ENOTDIR, IoContext::open_random, 76},
      {ENAMETOOLONG, IoContext::open_random, 64},
      {EACCES, IoContext::open_random, 75},
      {EPERM, IoContext::write, 75},
      {EISDIR, IoContext::open_for_reading, 75},
      {EROFS, IoContext::write, 70},
      {ENOSPC, IoContext::write, 61},
      {EDQUOT, IoContext::write, 61},
      {EFBIG, IoContext::write, 61},
      {EIO, IoContext::read, 72},
      {EIO, IoContext::printer, 25},
      {EPIPE, IoContext::printer, 25},
      {ETIMEDOUT, IoContext::printer, 24},
      {EAGAIN, IoContext::serial, 24},
      {ENXIO, IoContext::printer, 68},
      {ENODEV, IoContext::serial, 68},
      {EMFILE, IoContext::open_random, 67},
      {EBADF, IoContext::read, 52},
      {EINVAL, IoContext::open_random, 75},
      {EINVAL, IoContext::read, 57},
      {EINVAL, IoContext::printer, 57},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_code_from_errno(c.err, c.context), c.code)
        << "errno " << c.err << " context " << static_cast<int>(c.context);
  }
}

TEST(BasicError, ThrowErrnoCarriesFileAndDevice) {
  try {
    throw_errno(ENOSPC, IoContext::write, "/data/SORT.HLD");
    // Reached only if throw_errno returns; without it the test would pass with no exception
    // examined.
    FAIL() << "nothing thrown";
  } catch (const BasicError& error) {
    EXPECT_EQ(error.code(), 61);
    EXPECT_EQ(error.file_name(), "/data/SORT.HLD");
    EXPECT_STREQ(error.what(), "error 61 (DISK FULL) in /data/SORT.HLD");
  }
  try {
    throw_errno(EIO, IoContext::printer, "", "LPT1:");
    FAIL() << "nothing thrown";
  } catch (const BasicError& error) {
    EXPECT_EQ(error.code(), 25);
    EXPECT_EQ(error.device(), "LPT1:");
  }
}

}  // namespace
}  // namespace qvm
