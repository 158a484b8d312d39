#include "tools/tool_command_line.h"

#include <string>

namespace qvm {

std::optional<int> parse_tool_command_line(CLI::App& app, const char* exit_statuses, int argc,
                                           const char* const* argv) {
  app.set_version_flag("--version", app.get_name() + " " + QVM_VERSION);
  app.footer(std::string("Exit status:\n") + exit_statuses);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help or version text on standard output and the
    // reason a command line is refused on standard error.
    return app.exit(e) == 0 ? tool_exit::done : tool_exit::bad_arguments;
  }
  return std::nullopt;
}

}  // namespace qvm
