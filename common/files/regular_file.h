// Files named on the command line or in a setting are opened without
// blocking and must be regular files: a FIFO would hold the open (or the
// read) for ever, a directory reads as nothing, a device as anything.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvm {

// What kind of thing `mode` (st_mode) is, for messages: "a directory",
// "a FIFO", "a device", "a socket", or "a regular file".
std::string file_kind_text(mode_t mode);

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...)
// plus O_NONBLOCK and O_CLOEXEC, checks that it is a regular file, then
// clears O_NONBLOCK. Returns the descriptor, or -1 with `problem` set to a
// message without the path ("is a directory, not a file", or the system's
// reason) and errno to the cause (EISDIR for a directory, EINVAL for any
// other kind that is not a regular file). A path that is not a regular file
// is refused before O_TRUNC can touch it.
int open_regular_file(const std::string& path, int flags, mode_t mode, std::string& problem);

// The whole content of the regular file `path`; false with `problem` set
// when it cannot be opened, is not a regular file or cannot be read.
bool read_regular_file(const std::string& path, std::string& content, std::string& problem);

// Writes `content` to the regular file `path` (made or truncated); false
// with `problem` set otherwise.
bool write_regular_file(const std::string& path, const std::string& content,
                        std::string& problem);

}  // namespace qvm
