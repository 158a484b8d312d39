// The user's state folder, where the programs keep their logs (the error log,
// the print log), and the appending of a line to one of them.
#pragma once

#include <filesystem>
#include <string_view>

namespace qvm {

// $XDG_STATE_HOME/qvm/NAME, else ~/.local/state/qvm/NAME; empty when neither
// can be named (no absolute XDG_STATE_HOME or HOME).
std::filesystem::path user_state_file(std::string_view name);

// Appends `line` to the log `log` with the local date and time in front
// ("2026-12-25 10:15:00 "), making its folder when missing; the file is the
// user's own (mode 0600) and is never reached through a symbolic link. The
// line goes in one write, so that lines of several stations or runs appended
// at once do not mix. A log that cannot be written is passed over: a log
// must not stand in the way of the work it records.
void append_log_line(const std::filesystem::path& log, std::string_view line);

}  // namespace qvm
