// The printer on LPT1: a column-counting print head with the classic line
// width, TAB and CR LF line ends, writing each report as one job to the sink
// the store's settings name (a folder, a file, a command or a device).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/printing/data_file.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm {

struct Session;

// The operating-system calls the printer makes, in one place so that tests
// can make any of them fail. Every call returns what its POSIX namesake
// returns and leaves the reason in errno.
class PrintSystemCalls {
 public:
  virtual ~PrintSystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int close(int fd);
  virtual int make_directory(const char* path, mode_t mode);
  virtual int make_pipe(int fds[2]);
  // Starts /bin/sh -c `command` with `stdin_fd` as its standard input, its
  // output thrown away and its messages written to `stderr_fd` (thrown away
  // too when it is -1). Returns 0 or an errno value, like posix_spawn.
  virtual int spawn_shell(const std::string& command, int stdin_fd, pid_t* pid, int stderr_fd = -1);
  virtual pid_t wait_child(pid_t pid, int* status, int options);
  virtual int poll_writable(int fd, int timeout_ms);
  // Bytes written to a pipe that nobody has read yet.
  virtual int unread_bytes(int fd, int* count);
  virtual std::time_t now();
  // Milliseconds of a clock that only moves forward, for time-outs.
  virtual long long monotonic_ms();
  virtual int file_status(int fd, struct stat* status);
  virtual int truncate_file(int fd, off_t length);
  virtual int link_file(const char* from, const char* to);
  virtual int remove_file(const char* path);
  // rename(2): a finished PDF replacing the one file it is written to.
  virtual int rename_file(const char* from, const char* to);
  // kill(-group, signal): the command's whole process group.
  virtual int signal_group(pid_t group, int signal_number);
};

// The calls of the running system.
PrintSystemCalls& system_print_calls();

// Where a job's bytes go, parsed from the printer setting.
enum class SinkKind { folder, file, command, device, pdf, pdf_command };

struct PrinterOutput {
  SinkKind kind = SinkKind::folder;
  std::string target;  // folder, file or device path, or the shell command
};

// "dir:PATH", "file:PATH", "command:CMD", "device:PATH", "pdf:PATH" (a folder
// of one PDF per job, or with ".pdf" at the end the one file each job
// replaces) or "pdf-command:CMD" (each job's PDF piped to CMD); an empty
// setting is the PRINTS folder of the current directory. Any other text raises error
// 68 (device unavailable), naming the setting.
PrinterOutput parse_printer_output(std::string_view setting);

// The name the folder sink gives a job: NAME-YYYYMMDD-HHMMSS.prn, with
// "-2", "-3"... before the extension for the second, third... job of the
// same second. NAME is the report's (see job_name_of) or else the program's;
// `program_name` may carry its ".EXE". The PDF folder sink names its jobs the
// same way with ".pdf".
std::string job_file_name(std::string_view program_name, std::time_t when, int attempt,
                          std::string_view extension = ".prn");

// The file name part of a report's name: its letters and digits in lower
// case, every other run of characters one "-" ("TITLES' LISTING" gives
// "titles-listing").
std::string job_name_of(std::string_view report_name);

// How a sink waits for a printer, a command or a device that takes no more
// bytes for now. `on_wait` is called about every tenth of a second while it
// waits (the print run's keys: it may throw to abandon the job, and returns
// true when it held the run, which starts the time-out over); a sink that
// accepts no byte for `timeout_seconds` ends the job with error 24 (device
// timeout).
struct JobWait {
  int timeout_seconds = 30;
  std::function<bool()> on_wait;
};

// Milliseconds a command is given to end after SIGTERM before SIGKILL.
inline constexpr int command_grace_ms = 2000;

// One report in progress at its sink. Every sink keeps these rules, so that
// nothing half printed passes for a whole report:
//   - a folder job is written under a temporary name (the final name with
//     ".part" behind it) and gets its final name only when finish() closes it;
//   - a file job that is discarded is cut back to the length the file had;
//   - a command job is gathered in a temporary file without a name and the
//     command starts only when the job is complete, with the whole report as
//     its input; a job discarded before that never starts it, one discarded
//     while the command runs ends it with SIGTERM to its process group
//     (SIGKILL after command_grace_ms), so the command (lp, which makes a
//     print job of whatever it is given) never takes half a report;
//   - a device keeps what it was sent: that is on the paper already;
//   - a PDF goes through the folder or the command sink, or, for the one file
//     of pdf:FILE.pdf, is written under a temporary name and renamed over the
//     file when complete.
// The same happens when SIGTERM, SIGHUP or SIGINT end the program while a job
// is open (see job_interrupts.cpp). A job that is the record of a change
// (mark_kept) is never undone: when it cannot end complete it is kept as it
// is, a folder or PDF file under a name with ".incomplete" before its
// extension, a file uncut, a command's report as such a file in the
// temporary folder, never handed to the command cut short. A new
// kind of sink gets the rules by writing through the folder, file or command
// sinks.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // Ends the job as complete; a sink that lost bytes or whose command failed
  // raises the printer's error here.
  virtual void finish() = 0;
  // Ends the job as interrupted (an abandon, another failure): throws away
  // what the sink can, reports nothing.
  virtual void discard() noexcept = 0;
  // From now on the job holds the record of a change (lines of titles
  // removed): an interruption, a failure or a signal keeps it (see
  // keep_incomplete); a signal writes `note` after its name on standard
  // error.
  virtual void mark_kept(const std::string& note) { (void)note; }
  // Ends a kept job that cannot end complete: keeps what it was sent where
  // the user finds it, reports nothing; where() then names it.
  virtual void keep_incomplete() noexcept { discard(); }
  // Where the bytes went (file path, device path or command), for messages.
  virtual const std::string& where() const = 0;
  // True for a sink whose bytes cannot be taken back (a printer device), to
  // which the form feed of an abandon still goes.
  virtual bool keeps_what_it_was_sent() const { return false; }
};

// Opens a new job at the sink `output` names; the PDF sinks draw the pages
// as `pdf_setup` says (paper, printer profile; code page 437 when it names no
// character table). Failures raise BasicError with the printer's codes.
std::unique_ptr<JobSink> open_job_sink(const PrinterOutput& output, std::string_view program_name,
                                       PrintSystemCalls& calls, JobWait wait = {},
                                       const EmulationSettings& pdf_setup = {});

// How a job ended: complete at its sink (or kept as the record of a change
// it made), abandoned by the user, or ended by a failure of its sink.
enum class JobOutcome { delivered, abandoned, failed };

// One report's job as it ended, for the print log and the messages that say
// where it went.
struct PrintedJob {
  std::string report;       // the report's name, as the check-printer screen shows it
  long pages = 0;           // form feeds sent, and a last page of text without one
  long long bytes = 0;      // the printer bytes of the report
  std::string destination;  // where they went: the file, device or command
  JobOutcome outcome = JobOutcome::delivered;
};

// LPT1. Text goes out unchanged; the port counts the print head's column
// (characters below 32 do not move it, carriage return sets it back) so that
// the line width and TAB work as on the original printer port.
class PrinterPort {
 public:
  // Bytes the port gathers before it writes to a folder, file or PDF sink,
  // which get whole blocks of this size (the rest of a job at its end or
  // when it is delivered); a device or a command sink gets every line as it
  // ends.
  static constexpr std::size_t job_block_bytes = 262'144;

  // `output` is the printer setting (SharedState platform.printer_output),
  // `program_name` the running program ("MOVLIST.EXE"), used to name jobs.
  PrinterPort(std::string output, std::string program_name,
              PrintSystemCalls& calls = system_print_calls());
  // The printer of a program run: the block's printer setting and the
  // session's program name.
  explicit PrinterPort(const Session& session, PrintSystemCalls& calls = system_print_calls());
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;
  // An open job is closed quietly: the run is being left by another way.
  ~PrinterPort();

  // The line width, set before a report (80, 132, 200 or 230). When a line
  // reaches that many characters a CR LF is sent automatically. 255 or more,
  // or 0, turns the automatic line end off. It stays until set again.
  void set_width(int width);
  int width() const { return width_; }

  // Text as it stands, the line continued.
  void print(std::string_view text);
  // A number without a template: a leading blank (or "-") and a trailing
  // blank, in the short single- or double-precision form.
  void print_number(float value);
  void print_number_double(double value);
  // CR LF.
  void end_line();
  // `text` and CR LF.
  void print_line(std::string_view text);
  // `text` and CR LF as print(text) and print("\r\n") send them: gathered
  // like continued output (a block, at least 4 KB) before they go out. The
  // lines of report pages, which a page heading, a form feed or the end of
  // the job send on.
  void print_report_line(std::string_view text);
  // Blanks up to `column` (1-based); past it already, to that column of the
  // next line.
  void tab(int column);
  // Character 12: ejects the page.
  void form_feed();

  // Print head position, 1-based (1 at the start of a line).
  int column() const { return column_ + 1; }

  // A report is one job: from the check-printer screen to the end of the
  // print run. The first output opens the job when begin_job was not called.
  void begin_job();
  // Hands everything the port holds to the job's sink now (opening the job
  // when none is open); the sink's failure raises here. A report that changes
  // a file because of what it printed calls this before the change.
  // From then on the job is kept whichever way it ends: the report's lines
  // are the record of the change, so a job that does not end complete is
  // kept as incomplete (JobSink::keep_incomplete), never removed or cut
  // back. `note` says, after the kept job's name, where else the change is
  // recorded, for a signal that ends the program.
  void deliver(const std::string& note = {});
  // Sends what is pending and closes the job as complete; the sink's failure
  // raises here.
  void end_job();
  // Ends the job as interrupted, reporting nothing: what is pending goes only
  // to a device (the paper has the rest already), a folder job is removed, a
  // file job cut back, a command ended (see JobSink). A job that has
  // delivered is closed as printed instead.
  void discard_job() noexcept;
  bool job_open() const { return sink_ != nullptr; }
  // The last job delivered lines and did not end complete: it was kept as
  // incomplete at last_destination().
  bool kept_incomplete() const { return kept_incomplete_; }
  // Where the current or last job went.
  const std::string& last_destination() const { return last_destination_; }

  // The report the next job prints: its files are named after it (the PDF
  // and folder sinks), and its end is reported with it. Empty: the files
  // are named after the program.
  void set_report(std::string report_name) { report_ = std::move(report_name); }
  // Called once when a job ends, however it ends.
  void set_job_end_hook(std::function<void(const PrintedJob&)> hook) {
    job_end_hook_ = std::move(hook);
  }

  // The folder of the reports' data files: "dir:PATH", or "" for none (the
  // block's platform.export_output).
  void set_export_output(std::string output) { export_output_ = std::move(output); }
  // A data file of the report this job prints, named like a folder job
  // (job_name_of the report, the time, `extension` such as ".csv" or
  // "-totals.csv") in the export folder; nullptr when the setting names none.
  // It lives until the job ends: end_job completes it after the printed
  // report, discard_job drops it, whether or not the job had delivered.
  // A failure to make or write it raises the disk's error naming it.
  DataFile* open_data_file(std::string_view extension);

  // The setting can change between reports (another --printer, a new
  // hand-over); it takes effect with the next job.
  void set_output(std::string output) { output_ = std::move(output); }
  const std::string& output() const { return output_; }

  // Seconds a sink may take no byte before the job ends with error 24.
  void set_timeout(int seconds) { wait_.timeout_seconds = seconds; }
  // What runs while a sink waits (see JobWait); check_printer_screen sets
  // the print run's keys.
  void set_wait_hook(std::function<bool()> hook) { wait_.on_wait = std::move(hook); }
  // How the PDF sinks lay out the pages; for a program run, the block's
  // paper setting and the printer profile its codes belong to.
  void set_pdf_setup(const EmulationSettings& setup) { pdf_setup_ = setup; }

 private:
  void put(char c);
  // Sends everything pending.
  void flush();
  // Sends what a line or a piece of output has gathered: to a device or a
  // command everything, to a block sink the bytes up to the job's last
  // whole block, so that its writes after the first end on a block
  // boundary of the file (a write ending inside a page of the file makes
  // the next begin there, which the kernel takes far longer over).
  void send_gathered();
  // Begins the job when the first bytes are to go out.
  void start_job_for_pending();
  // Sends the first `count` pending bytes of the begun job.
  void send(std::size_t count);
  // Ends a delivered job that did not end complete (JobSink::keep_incomplete).
  void keep_incomplete(JobSink& sink) noexcept;
  // Counts the bytes, pages and lines of what goes to the sink.
  void count_sent(std::string_view bytes);
  void report_job_end(JobOutcome outcome, std::string destination) noexcept;
  // print(text) for a text that holds no control code (its bytes at once,
  // in pieces cut at the line width); false, and nothing printed, for any
  // other.
  bool print_plain(std::string_view text);
  // `count` characters that all move the head, in pieces that end where
  // the line width is reached, each followed by the automatic line end.
  void put_moving(const char* p, std::size_t count);
  // What continued output gathers before it is sent.
  std::size_t continued_block_bytes() const {
    return block_bytes_ > continued_min_bytes ? block_bytes_ : continued_min_bytes;
  }
  static constexpr std::size_t continued_min_bytes = 4096;

  std::string output_;
  std::string program_name_;
  PrintSystemCalls& calls_;
  EmulationSettings pdf_setup_;
  std::unique_ptr<JobSink> sink_;
  std::string pending_;
  std::string last_destination_;
  JobWait wait_;
  std::size_t block_bytes_ = 0;  // what is gathered before a write to the sink
  std::string report_;
  std::string export_output_;
  std::vector<std::unique_ptr<DataFile>> data_files_;  // of the current job
  std::function<void(const PrintedJob&)> job_end_hook_;
  long long job_bytes_ = 0;       // sent to the sink in this job
  long job_form_feeds_ = 0;       // of them, form feeds
  bool text_after_feed_ = false;  // a character that prints sent since the last form feed
  bool escape_sent_last_ = false;  // the bytes sent so far end with an Esc
  bool kept_ = false;             // deliver() was called in this job
  bool kept_incomplete_ = false;
  bool failed_ = false;  // the sink failed: the job ends as failed
  bool ending_ = false;  // discard_job is under way: the wait hook is not run
  int width_ = 80;
  int column_ = 0;
};

// Runs `report`, a print run on `printer`, as one job. Whatever leaves it
// before its end (Esc, Ctrl-C, a printer or disk error, an overflow or any
// other error of the report's own) ends the job as interrupted
// (PrinterPort::discard_job) before it goes on: a report cut short is never
// kept as complete.
template <typename Report>
void print_as_one_job(PrinterPort& printer, Report&& report) {
  try {
    report();
  } catch (...) {
    printer.discard_job();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Report pages

// The page parameters a report sets before its headings.
struct ReportPage {
  std::string report_name;  // shown on the check-printer screen
  std::string title;
  std::string subtitle;  // no line when empty
  int page_number = 1;
  bool wide = false;  // 132-column heading (W = 131) instead of 80 (W = 79)
};

// The "CHECK PRINTER" screen before a report. Enter starts the report's job
// at the printer and returns; Esc abandons the report before anything is
// printed (RestartProgram); any other key beeps. On return row 24 shows the
// keys of the print run, and they stay alive while the printer waits for a
// sink that takes no bytes: Esc abandons the job, "H" holds it, Ctrl-C shows
// the Ctrl-C screen.
void check_printer_screen(Session& session, PrinterPort& printer, std::string_view report_name);

// The look at the keyboard after each printed line. Esc ejects the page,
// ends the job as interrupted (discard_job) and abandons the report; "H"
// (upper case only) holds the print run until "C" continues it or Esc
// abandons it (without ejecting the page); any other key is ignored.
void poll_print_keys(Session& session, PrinterPort& printer);

// The standard heading of the listings (MOVLIST, MERLIST): a line of "=",
// the company name, today's date with "Page Number: " at column W - 16, the
// title and the subtitle centred, and a closing line of "=".
void print_page_header(Session& session, PrinterPort& printer, const ReportPage& page);
// The rule of "=" of the headings and closing lines: 79 characters, 131 on a
// wide page.
std::string_view page_rule(bool wide);

}  // namespace qvm
