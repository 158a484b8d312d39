// The command line of a tool, read the way the report programs read theirs:
// --help and --version print and end the run with status 0, a malformed
// command line is reported on standard error and ends it with status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>

namespace qvm {

namespace tool_exit {
constexpr int done = 0;
constexpr int failed = 1;
constexpr int bad_arguments = 2;
}  // namespace tool_exit

// Adds --version and the exit statuses (shown under --help) to `app`, then
// parses the command line. Returns the status the tool ends with when it is
// not to run (help, version, a bad command line), nothing when it is.
std::optional<int> parse_tool_command_line(CLI::App& app, const char* exit_statuses, int argc,
                                           const char* const* argv);

}  // namespace qvm
