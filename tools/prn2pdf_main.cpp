// prn2pdf: renders a printed report (the printer's bytes, a .prn file of the
// PRINTS folder) as PDF pages, as the printer would have printed it.
//
//   prn2pdf [--paper letter|a4] [--profile A|B] [--long-lines wrap|cut]
//           [--margin-top INCHES] [--margin-left INCHES] IN OUT
//
// "-" reads standard input or writes standard output. OUT is written under a
// temporary name beside it and renamed when complete, so a failed run never
// leaves a half-written PDF under the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "common/values/cp437.h"
#include "printer_emulation/pdf_printer.h"
#include "tools/tool_command_line.h"

namespace {

// Reads errno when called, so it must run directly after the failed call, before anything else can
// change errno.
std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// write may take only part of the bytes, so the loop drops what was accepted and offers the rest:
// if 4096 of 65536 bytes go out, 61440 remain. A call interrupted by a signal is repeated; a
// result of 0 counts as failure, so the loop cannot spin without progress.
void write_all(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw system_error("cannot write " + name);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The output file, complete or not at all.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
      fd_ = STDOUT_FILENO;
      return;
    }
    // The temporary file lies in the same directory as the target, which keeps the later rename
    // within one file system. mkstemp overwrites the six X characters in place, so temporary_ then
    // holds the real name.
    temporary_ = path_ + ".part-XXXXXX";
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) throw system_error("cannot create " + temporary_);
  }
  ~OutputFile() {
    // Only a file that was never committed is still open here; commit sets fd_ to -1 before it
    // closes. Standard output is left open.
    if (path_ != "-" && fd_ >= 0) {
      ::close(fd_);
      ::unlink(temporary_.c_str());
    }
  }
  void write(std::string_view bytes) {
    write_all(fd_, bytes, path_ == "-" ? "standard output" : temporary_);
  }
  void commit() {
    if (path_ == "-") return;
    // A new file gets the ordinary permissions, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 the mode becomes 0644. fsync comes before the rename, so the final name
    // is not given to data that has yet to reach the disk.
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0)
      throw system_error("cannot write " + temporary_);
    const int fd = fd_;
    // Cleared before close, so the destructor cannot close the same descriptor a second time. From
    // here on the destructor no longer removes the temporary file, and the failure paths below do
    // it themselves.
    fd_ = -1;
    if (::close(fd) != 0) {
      ::unlink(temporary_.c_str());
      throw system_error("cannot write " + temporary_);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      // The error is built before unlink, which could overwrite errno.
      const auto error = system_error("cannot rename " + temporary_ + " to " + path_);
      ::unlink(temporary_.c_str());
      throw error;
    }
  }

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

constexpr const char* exit_statuses =
    "  0  the PDF was written\n"
    "  1  IN could not be read or OUT could not be written (no PDF is left under OUT)\n"
    "  2  bad options or arguments\n";

}  // namespace

int main(int argc, char** argv) {
  std::string paper = "letter";
  std::string profile = "A";
  std::string long_lines = "wrap";
  double margin_top = qvm::default_margin_inches;
  double margin_left = qvm::default_margin_inches;
  std::string in_path;
  std::string out_path;
  CLI::App app{"Renders a printed report (.prn, the printer's bytes) as PDF pages.", "prn2pdf"};
  // transform replaces the typed value with the spelling in the list, so A4 arrives as a4 and the
  // comparisons below need only that form.
  app.add_option("--paper", paper, "paper size")
      ->capture_default_str()
      ->transform(CLI::IsMember({"letter", "a4"}, CLI::ignore_case));
  app.add_option("--profile", profile, "printer profile whose codes the report holds")
      ->capture_default_str()
      ->transform(CLI::IsMember({"A", "B"}, CLI::ignore_case));
  app.add_option("--long-lines", long_lines,
                 "a line longer than 8 inches: wrap to the next line or cut at the edge")
      ->capture_default_str()
      ->transform(CLI::IsMember({"wrap", "cut"}, CLI::ignore_case));
  app.add_option("--margin-top", margin_top,
                 "inches of blank paper at least above and below the text")
      ->capture_default_str()
      ->check(CLI::Range(qvm::least_margin_inches, qvm::most_margin_inches));
  app.add_option("--margin-left", margin_left,
                 "inches of blank paper at least left and right of the text")
      ->capture_default_str()
      ->check(CLI::Range(qvm::least_margin_inches, qvm::most_margin_inches));
  app.add_option("IN", in_path, "printed report, - for standard input")->required();
  app.add_option("OUT", out_path, "PDF to write, - for standard output")->required();
  if (const auto status = qvm::parse_tool_command_line(app, exit_statuses, argc, argv)) {
    return *status;
  }

  qvm::EmulationSettings settings;
  settings.paper = paper == "a4" ? qvm::PaperSize::a4 : qvm::PaperSize::letter;
  settings.profile =
      (profile == "B" || profile == "b") ? qvm::EmulatedProfile::b : qvm::EmulatedProfile::a;
  settings.long_lines = long_lines == "cut" ? qvm::LongLines::cut : qvm::LongLines::wrap;
  settings.margin_top = margin_top;
  settings.margin_left = margin_left;
  settings.character = &qvm::cp437_glyph_utf8;

  int in_fd = STDIN_FILENO;
  try {
    if (in_path != "-") {
      in_fd = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
      if (in_fd < 0) throw system_error("cannot open " + in_path);
    }
    // Created after the input has been opened, so an input that cannot be opened leaves no
    // temporary file behind.
    OutputFile out(out_path);
    const std::string title =
        in_path == "-" ? std::string() : std::filesystem::path(in_path).filename().string();
    // The printer hands its PDF bytes to the lambda, which refers to out. out is declared first
    // and therefore outlives the printer.
    qvm::PdfPrinter printer(
        settings, [&](std::string_view bytes) { out.write(bytes); }, title);
    // Input is read in pieces of up to 65536 bytes, so a report of any length passes through the
    // one buffer.
    std::string buffer(1 << 16, '\0');
    for (;;) {
      const ssize_t n = ::read(in_fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw system_error("cannot read " + (in_path == "-" ? "standard input" : in_path));
      if (n == 0) break;
      printer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    printer.finish();
    // Commit comes last because it closes the file: finish must have handed over its bytes by
    // then. An exception earlier skips it, and the target name stays untouched.
    out.commit();
    if (in_fd != STDIN_FILENO) ::close(in_fd);
  } catch (const std::exception& e) {
    // The try block has been left by now, so out is already destroyed and its uncommitted
    // temporary file removed.
    std::fprintf(stderr, "prn2pdf: %s\n", e.what());
    return qvm::tool_exit::failed;
  }
  return qvm::tool_exit::done;
}
