/*
 * Turns the printer setting and each finished PrintedJob into the words users see.
 * output_description parses the setting and names its target, while record_printed_job takes a job
 * that has ended through the log, the session's count and notice, and standard output. The log
 * line and both messages share pages_text and the job's own destination text, so they agree with
 * each other.
 */
#include "common/printing/print_record.h"

#include <iostream>
#include <string>
#include <system_error>

#include "common/files/state_folder.h"
#include "common/printing/job_sink_parts.h"
#include "common/screen/console.h"
#include "common/screen/session.h"

namespace qvm {

namespace {

std::string absolute_text(const std::string& path) {
  // On an error absolute() returns an empty path instead of throwing, and the text is then shown
  // as given. Normalising works on the text alone, so the target need not exist: from /home/store,
  // "./PRINTS" becomes "/home/store/PRINTS".
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return absolute.empty() ? path : absolute.lexically_normal().string();
}

std::string pages_text(long pages) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

const char* outcome_text(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::delivered:
      return "delivered";
    case JobOutcome::abandoned:
      return "abandoned";
    case JobOutcome::failed:
      return "failed";
  }
  return "";
}

}  // namespace

std::string output_description(std::string_view setting) {
  PrinterOutput output;
  try {
    output = parse_printer_output(setting);
  } catch (...) {
    // A setting that cannot be parsed still gives a row to show, not an exception.
    return "unknown printer output " + std::string(setting);
  }
  // A command is shell text, not a path, so it stays as written.
  const std::string target =
      output.kind == SinkKind::command || output.kind == SinkKind::pdf_command
          ? output.target
          : absolute_text(output.target.empty() ? std::string(".") : output.target);
  switch (output.kind) {
    case SinkKind::folder:
      return "printer file in " + target;
    case SinkKind::file:
      return "file " + target;
    case SinkKind::command:
      return "command " + target;
    case SinkKind::device:
      return "device " + target;
    case SinkKind::pdf:
      return detail::names_pdf_file(target) ? "PDF file " + target : "PDF file in " + target;
    case SinkKind::pdf_command:
      return "PDF to command " + target;
  }
  return target;
}

std::filesystem::path print_log_path() { return user_state_file("prints.log"); }

std::string print_log_line(std::string_view program_name, const PrintedJob& job) {
  return program_label(program_name) + "\t" + job.report + "\t" + pages_text(job.pages) + "\t" +
         std::to_string(job.bytes) + " bytes\t" + job.destination + "\t" +
         outcome_text(job.outcome);
}

std::string printed_message(const PrintedJob& job) {
  return "Printed " + pages_text(job.pages) + " to " + job.destination;
}

void record_printed_job(Session& session, const PrintedJob& job) {
  append_log_line(print_log_path(), print_log_line(session.program_name, job));
  // Failed and abandoned jobs stop here, already logged but neither counted nor announced.
  if (job.outcome != JobOutcome::delivered) return;
  ++session.reports_delivered;
  session.print_notice = printed_message(job);
  if (session.console.headless()) {
    std::cout << program_label(session.program_name) << ": " << job.report << ": "
              << pages_text(job.pages) << " to " << job.destination << std::endl;
  }
}

}  // namespace qvm
