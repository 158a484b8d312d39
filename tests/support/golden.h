// Golden files: a reviewed screen dump or printer file that a test compares
// its output with. A failing comparison says where the first difference is
// and shows both versions of that line; the regenerate mode (QVM_REGEN_GOLDEN
// set, as the scripts/regen_*_golden.sh scripts set it) rewrites the file
// instead, and is refused in CI (CI set and not "false"), so that a CI run can
// never pass by rewriting what it should check.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace qvm::test_support {

inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" &&
         std::string_view(ci) != "0";
}

inline bool golden_regenerate_requested() { return std::getenv("QVM_REGEN_GOLDEN") != nullptr; }

// For a test that rewrites its golden files itself: true in the regenerate
// mode; in CI the mode is refused with a failure, and the test compares.
inline bool golden_regenerate_mode() {
  if (!golden_regenerate_requested()) return false;
  if (running_in_ci()) {
    ADD_FAILURE() << "QVM_REGEN_GOLDEN is set in CI: golden files are regenerated and reviewed "
                     "by hand, never in CI";
    return false;
  }
  return true;
}

// A line of a golden file shown readably: control characters (form feed,
// escape codes, CR) as <NN> in decimal, other bytes as they stand.
inline std::string visible_line(std::string_view line) {
  std::string out;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      out += "<" + std::to_string(byte) + ">";
    } else {
      out += c;
    }
  }
  return out;
}

// Where `actual` first differs from `expected`: the line number (from 1),
// the column (from 1) and both versions of the line; lines end at LF.
inline std::string first_difference(std::string_view expected, std::string_view actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t line_start = at == 0 ? 0 : [&] {
    const std::size_t lf = expected.rfind('\n', at - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
  }();
  std::size_t line_number = 1;
  for (std::size_t k = 0; k < line_start; ++k) line_number += expected[k] == '\n' ? 1 : 0;
  const auto line_of = [&](std::string_view text) -> std::string {
    if (line_start >= text.size()) return "(end of file)";
    const std::size_t end = text.find('\n', line_start);
    return visible_line(text.substr(
        line_start, end == std::string_view::npos ? std::string_view::npos : end - line_start));
  };
  std::ostringstream out;
  out << "first difference at line " << line_number << ", column " << (at - line_start + 1)
      << " (byte " << at << "; golden " << expected.size() << " bytes, output " << actual.size()
      << " bytes)\n"
      << "  golden: " << line_of(expected) << "\n"
      << "  output: " << line_of(actual);
  return out.str();
}

// Whether a test rewrites its golden file in the regenerate mode (the
// printer files are regenerated through their test; the screen dumps by
// running the programs, so their tests only compare).
enum class GoldenRewrite { never, in_regenerate_mode };

// Compares `actual` with the golden file `file`; `regenerate_with` names the
// script that regenerates it. With GoldenRewrite::in_regenerate_mode and
// QVM_REGEN_GOLDEN set the file is rewritten instead, except in CI, where
// that fails.
inline ::testing::AssertionResult matches_golden(const std::filesystem::path& file,
                                                 std::string_view actual,
                                                 std::string_view regenerate_with = {},
                                                 GoldenRewrite rewrite = GoldenRewrite::never) {
  if (rewrite == GoldenRewrite::in_regenerate_mode && golden_regenerate_requested()) {
    if (running_in_ci()) {
      return ::testing::AssertionFailure()
             << "QVM_REGEN_GOLDEN is set in CI: golden files are regenerated and reviewed by "
                "hand, never in CI ("
             << file.string() << ")";
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << actual;
    out.close();
    if (!out) return ::testing::AssertionFailure() << "cannot rewrite " << file.string();
    std::printf("rewritten: %s\n", file.string().c_str());
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure() << "missing golden file " << file.string();
  }
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (expected == actual) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << file.string() << " differs: " << first_difference(expected, actual);
  if (!regenerate_with.empty()) {
    failure << "\n  (if the change is intended: " << regenerate_with
            << ", then review the new file by hand)";
  }
  return failure;
}

}  // namespace qvm::test_support
