// Runs a shell command for a test and collects what it writes and its exit
// status: the poppler tools that read the PDFs, the converter, the programs
// started as a user starts them.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstddef>
#include <string>

namespace qvm::test_support {

struct CommandResult {
  int status = -1;     // the exit status; -1 when it did not run or did not end normally
  std::string output;  // what the command wrote (see the two functions)
};

// Runs a shell command line and waits for its end; `output` is its standard
// output only.
inline CommandResult command_output(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// The same with its standard error in `output` too, where a failing command
// says why.
inline CommandResult run_command(const std::string& command) {
  return command_output(command + " 2>&1");
}

}  // namespace qvm::test_support
