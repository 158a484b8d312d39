// Runs a shell command for a test and collects its standard output and exit
// status (the poppler tools that read the PDFs, the converter).
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace qvm::test_support {

struct CommandResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
};

inline CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace qvm::test_support
