// The lines of a printed job, for tests that read printer output.
#pragma once

#include <string>
#include <vector>

namespace qvm::test_support {

// The job split at CR LF; a form feed stays at the start of the line it
// begins, and a last line without CR LF is kept.
inline std::vector<std::string> printed_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      if (start < bytes.size()) lines.push_back(bytes.substr(start));
      return lines;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
}

}  // namespace qvm::test_support
