/*
 * Decides from the printer setting where a job goes and builds the sink that takes it there.
 * parse_printer_output splits the setting into a kind and a target, and open_job_sink maps that
 * pair to a sink. For PDF output it first opens the file, folder or command sink, then wraps it in
 * a PDF sink that owns it.
 */
#include "common/printing/printing.h"

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/printing/job_sink_parts.h"
#include "common/values/basic_error.h"

namespace qvm {

using detail::make_command_sink;
using detail::make_pdf_file_sink;
using detail::make_pdf_sink;
using detail::names_pdf_file;
using detail::open_device_job;
using detail::open_file_job;
using detail::open_folder_job;
using detail::raise_printer_error;

// Tells a single PDF file from a folder by the last four characters in any case: "out.PDF" is a
// file, "PRINTS" a folder. The length check keeps size() - 4 from wrapping below zero.
bool detail::names_pdf_file(const std::string& target) {
  if (target.size() < 4) return false;
  std::string end = target.substr(target.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pdf";
}

namespace {

// The document's title: the job's file name without its extension, or the
// program's name.
std::string pdf_title(const std::string& where, std::string_view program_name) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
  // "PRINTS/list.pdf" gives the title "list".
  std::string name = where.substr(where.rfind('/') + 1);
  if (names_pdf_file(name)) return name.substr(0, name.size() - 4);
  return std::string(program_name);
}

}  // namespace

PrinterOutput parse_printer_output(std::string_view setting) {
  struct Prefix {
    std::string_view text;
    SinkKind kind;
  };
  static constexpr Prefix prefixes[] = {
      {"dir:", SinkKind::folder},      {"file:", SinkKind::file},
      {"command:", SinkKind::command}, {"device:", SinkKind::device},
      {"pdf:", SinkKind::pdf},         {"pdf-command:", SinkKind::pdf_command}};
  if (setting.empty()) return {SinkKind::folder, "PRINTS"};
  for (const auto& p : prefixes) {
    // The colon is part of the match, so "pdf:" cannot claim "pdf-command:lp" and the table's
    // order does not matter. A setting shorter than the prefix simply compares unequal.
    if (setting.substr(0, p.text.size()) == p.text) {
      const std::string target(setting.substr(p.text.size()));
      // A bare prefix such as "dir:" is an error like an unknown one; only an empty setting gets
      // the PRINTS default.
      if (target.empty()) break;
      return {p.kind, target};
    }
  }
  throw BasicError(error_code::device_unavailable, std::string(setting), std::string(setting));
}

std::unique_ptr<JobSink> open_job_sink(const PrinterOutput& output, std::string_view program_name,
                                       PrintSystemCalls& calls, JobWait wait,
                                       const EmulationSettings& pdf_setup) {
  switch (output.kind) {
    case SinkKind::folder:
      return open_folder_job(calls, output.target, program_name, wait);
    case SinkKind::file:
      return open_file_job(calls, output.target, std::move(wait));
    case SinkKind::device:
      return open_device_job(calls, output.target, std::move(wait));
    case SinkKind::command:
      return make_command_sink(calls, output.target, std::move(wait));
    case SinkKind::pdf: {
      std::unique_ptr<JobSink> file;
      if (names_pdf_file(output.target)) {
        file = make_pdf_file_sink(calls, output.target, wait);
      } else {
        file = open_folder_job(calls, output.target, program_name, wait, ".pdf");
      }
      // Read the title before the move below, which leaves `file` null.
      const std::string title = pdf_title(file->where(), program_name);
      return make_pdf_sink(std::move(file), pdf_setup, title);
    }
    case SinkKind::pdf_command:
      // A command has no file name, so the empty path makes the title the program name.
      return make_pdf_sink(make_command_sink(calls, output.target, std::move(wait), ".pdf"),
                           pdf_setup, pdf_title("", program_name));
  }
  raise_printer_error(error_code::device_unavailable, output.target);
}

}  // namespace qvm
