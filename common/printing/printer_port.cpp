#include "common/printing/printing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/printing/job_sink_parts.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"

namespace qvm {

PrinterPort::PrinterPort(std::string output, std::string program_name, PrintSystemCalls& calls)
    : output_(std::move(output)), program_name_(std::move(program_name)), calls_(calls) {}

PrinterPort::PrinterPort(const Session& session, PrintSystemCalls& calls)
    : PrinterPort(session.state.platform.printer_output, session.program_name, calls) {
  wait_.timeout_seconds = session.state.platform.printer_timeout;
  export_output_ = session.state.platform.export_output;
  const SharedState& state = session.state;
  pdf_setup_.paper = state.platform.printer_paper == "a4" ? PaperSize::a4 : PaperSize::letter;
  pdf_setup_.margin_top = state.platform.printer_margin_top;
  pdf_setup_.margin_left = state.platform.printer_margin_left;
  // The block holds the codes, not the profile's name: profile B's are the
  // ones with Esc "X" for the special print.
  pdf_setup_.profile = state.printer_codes.special_on.rfind("\x1bX", 0) == 0 ? EmulatedProfile::b
                                                                             : EmulatedProfile::a;
}

PrinterPort::~PrinterPort() { discard_job(); }

void PrinterPort::set_width(int width) { width_ = width; }

void PrinterPort::put(char c) {
  pending_ += c;
  const auto byte = static_cast<unsigned char>(c);
  if (byte == '\r') {
    column_ = 0;
  } else if (byte >= 32) {
    ++column_;
    if (width_ > 0 && width_ < 255 && column_ >= width_) {
      pending_ += "\r\n";
      column_ = 0;
    }
  }
}

namespace {

// The length of the run at the start of [p, end) of characters that move
// the print head (none below 32), eight bytes at a time.
std::size_t head_moving_run(const char* p, const char* end) {
  const char* run_end = p;
  while (end - run_end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, run_end, sizeof word);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    if (((word - 32 * ones) & ~word & highs) != 0) break;
    run_end += 8;
  }
  while (run_end < end && static_cast<unsigned char>(*run_end) >= 32) ++run_end;
  return static_cast<std::size_t>(run_end - p);
}

// True when every character of [p, p + count) moves the print head (none
// below 32): the least byte of each of sixteen places kept over the text
// (one unsigned minimum for sixteen bytes) and compared once; a text shorter
// than sixteen one by one.
bool moves_head_only(const char* p, std::size_t count) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  const auto bytes_at = [&](std::size_t at) {
    Bytes bytes;
    std::memcpy(&bytes, p + at, sizeof bytes);
    return bytes;
  };
  if (count < 16) {
    for (std::size_t at = 0; at < count; ++at) {
      if (static_cast<unsigned char>(p[at]) < 32) return false;
    }
    return true;
  }
  // The last sixteen, overlapping those before them; thirty-two at a time
  // in two minimums that do not wait for each other.
  Bytes least = bytes_at(count - 16);
  Bytes other = least;
  std::size_t at = 0;
  for (; at + 32 <= count; at += 32) {
    const Bytes first = bytes_at(at);
    const Bytes second = bytes_at(at + 16);
    least = least < first ? least : first;
    other = other < second ? other : second;
  }
  if (at + 16 <= count) {
    const Bytes bytes = bytes_at(at);
    least = least < bytes ? least : bytes;
  }
  least = least < other ? least : other;
  typedef signed char Marks __attribute__((vector_size(16)));
  const Marks below = reinterpret_cast<Marks>(least < 32);
  std::uint64_t halves[2];
  std::memcpy(halves, &below, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

}  // namespace

void PrinterPort::put_moving(const char* p, std::size_t count) {
  // A run of characters that move the head goes out in pieces that end
  // where the line width is reached, each piece followed by the automatic
  // line end.
  const bool wraps = width_ > 0 && width_ < 255;
  while (count > 0) {
    if (!wraps || column_ + static_cast<long>(count) < width_) {
      pending_.append(p, count);
      column_ += static_cast<int>(count);
      return;
    }
    // (At least one character: a width set below the head's column ends
    // the line after the next character, as put() does.)
    const auto piece = static_cast<std::size_t>(std::max(1, width_ - column_));
    pending_.append(p, piece);
    pending_.append("\r\n", 2);
    column_ = 0;
    p += piece;
    count -= piece;
  }
}

void PrinterPort::print(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const std::size_t run = head_moving_run(p, end);
    put_moving(p, run);
    p += run;
    if (p < end) put(*p++);
  }
  // Long continued output is sent in pieces; lines are sent as they end
  // (gathered into blocks for the sinks that take them).
  if (pending_.size() >= continued_block_bytes()) send_gathered();
}

bool PrinterPort::print_plain(std::string_view text) {
  if (!moves_head_only(text.data(), text.size())) return false;
  put_moving(text.data(), text.size());
  if (pending_.size() >= continued_block_bytes()) send_gathered();
  return true;
}

void PrinterPort::print_report_line(std::string_view text) {
  if (!print_plain(text)) print(text);
  // The line end as print("\r\n") sends it.
  pending_.append("\r\n", 2);
  column_ = 0;
  if (pending_.size() >= continued_block_bytes()) send_gathered();
}

void PrinterPort::print_number(float value) { print(str_text(value) + " "); }

void PrinterPort::print_number_double(double value) { print(str_text_double(value) + " "); }

void PrinterPort::end_line() {
  pending_.append("\r\n", 2);
  column_ = 0;
  if (pending_.size() >= block_bytes_) send_gathered();
}

void PrinterPort::print_line(std::string_view text) {
  if (!print_plain(text)) print(text);
  end_line();
}

void PrinterPort::tab(int target) {
  if (target < 1) target = 1;
  const bool wraps = width_ > 0 && width_ < 255;
  if (wraps && target > width_) target = (target - 1) % width_ + 1;
  if (column() > target) {
    put('\r');
    put('\n');
  }
  // The blanks short of the line width at once; the one that reaches it
  // ends the line as put() does.
  const int blanks = target - column();
  if (blanks <= 0) return;
  const int at_once = wraps ? std::min(blanks, width_ - 1 - column_) : blanks;
  if (at_once > 0) {
    pending_.append(static_cast<std::size_t>(at_once), ' ');
    column_ += at_once;
  }
  while (column() < target) put(' ');
}

void PrinterPort::form_feed() {
  put('\x0c');
  if (pending_.size() >= block_bytes_) send_gathered();
}

void PrinterPort::begin_job() {
  if (sink_) return;
  kept_ = false;
  kept_incomplete_ = false;
  // The sink waits through the port, so that the hook is never run while the
  // job is being ended.
  JobWait wait;
  wait.timeout_seconds = wait_.timeout_seconds;
  wait.on_wait = [this] { return !ending_ && wait_.on_wait && wait_.on_wait(); };
  job_bytes_ = 0;
  job_form_feeds_ = 0;
  text_after_feed_ = false;
  escape_sent_last_ = false;
  PrinterOutput parsed;
  try {
    parsed = parse_printer_output(output_);
    const std::string job_name = job_name_of(report_);
    sink_ = open_job_sink(parsed, job_name.empty() ? program_name_ : job_name, calls_,
                          std::move(wait), pdf_setup_);
  } catch (...) {
    report_job_end(JobOutcome::failed, output_);
    throw;
  }
  last_destination_ = sink_->where();
  // A printer device or a command gets each line as it ends, so that Esc
  // and H act on what the printer is doing; the folder, file and PDF sinks
  // take the job in large blocks, a write each.
  const bool takes_blocks = parsed.kind != SinkKind::device && parsed.kind != SinkKind::command;
  block_bytes_ = takes_blocks ? job_block_bytes : 0;
}

void PrinterPort::flush() {
  if (pending_.empty()) return;
  start_job_for_pending();
  send(pending_.size());
}

void PrinterPort::send_gathered() {
  if (pending_.empty()) return;
  if (!sink_ || block_bytes_ == 0) {
    // The first bytes of a job go out at once: they open it, and a
    // destination that cannot take them fails at the report's first line.
    start_job_for_pending();
    return send(pending_.size());
  }
  // Up to the last block boundary of the job's bytes, so that every write
  // after the first ends at one.
  const auto sent = static_cast<std::size_t>(job_bytes_);
  const std::size_t boundary = (sent + pending_.size()) / block_bytes_ * block_bytes_;
  if (boundary > sent) send(boundary - sent);
}

void PrinterPort::start_job_for_pending() {
  if (sink_) return;
  try {
    begin_job();
  } catch (...) {
    pending_.clear();
    column_ = 0;
    throw;
  }
}

void PrinterPort::send(std::size_t count) {
  if (count == 0) return;
  try {
    const std::string_view sent(pending_.data(), count);
    sink_->write(sent);
    count_sent(sent);
    if (count == pending_.size()) {
      pending_.clear();
    } else {
      pending_.erase(0, count);
    }
  } catch (...) {
    // What failed to go out is not tried again on the way out.
    pending_.clear();
    failed_ = true;
    discard_job();
    throw;
  }
}

void PrinterPort::count_sent(std::string_view bytes) {
  job_bytes_ += static_cast<long long>(bytes.size());
  std::string_view after_feed = bytes;
  // The form feeds through memchr: a block holds a few.
  const char* const end = bytes.data() + bytes.size();
  const char* last_feed = nullptr;
  for (const char* at = bytes.data(); at < end; ++at) {
    at = static_cast<const char*>(std::memchr(at, '\f', static_cast<std::size_t>(end - at)));
    if (at == nullptr) break;
    ++job_form_feeds_;
    last_feed = at;
  }
  if (last_feed != nullptr) {
    text_after_feed_ = false;
    after_feed = std::string_view(last_feed + 1, static_cast<std::size_t>(end - last_feed - 1));
  }
  // A page is begun by a character that prints; the codes a report sends
  // after its last form feed (a reset, a line end) begin none. The byte
  // after an Esc is the code's own, also when the block sent before ended
  // with the Esc.
  std::size_t i = escape_sent_last_ && last_feed == nullptr ? 1 : 0;
  for (; !text_after_feed_ && i < after_feed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(after_feed[i]);
    if (byte == 27) {
      ++i;
    } else if (byte > 32) {
      text_after_feed_ = true;
    }
  }
  escape_sent_last_ = i == after_feed.size() + 1;
}

void PrinterPort::report_job_end(JobOutcome outcome, std::string destination) noexcept {
  failed_ = false;
  if (!job_end_hook_) return;
  try {
    PrintedJob job;
    job.report = report_;
    job.pages = job_form_feeds_ + (text_after_feed_ ? 1 : 0);
    job.bytes = job_bytes_;
    job.destination = std::move(destination);
    job.outcome = outcome;
    job_end_hook_(job);
  } catch (...) {
    // What the hook records must not change how the job ended.
  }
}

void PrinterPort::deliver(const std::string& note) {
  flush();
  if (sink_ && !kept_) {
    kept_ = true;
    sink_->mark_kept(note);
  }
}

DataFile* PrinterPort::open_data_file(std::string_view extension) {
  if (export_output_.empty()) return nullptr;
  const std::string folder = export_output_.rfind("dir:", 0) == 0 ? export_output_.substr(4) : "";
  if (folder.empty()) throw BasicError(error_code::bad_file_name, export_output_);
  const std::string job_name = job_name_of(report_);
  data_files_.push_back(std::make_unique<DataFile>(detail::open_folder_job(
      calls_, folder, job_name.empty() ? program_name_ : job_name, {}, std::string(extension))));
  return data_files_.back().get();
}

void PrinterPort::end_job() {
  if (!sink_ && pending_.empty() && data_files_.empty()) return;
  if (!sink_ && pending_.empty()) {
    // A report that printed nothing delivers no data either.
    data_files_.clear();
    return;
  }
  flush();
  auto sink = std::move(sink_);
  auto data_files = std::move(data_files_);
  column_ = 0;
  block_bytes_ = 0;
  try {
    sink->finish();
  } catch (...) {
    // A job that could not be closed complete is kept all the same when it
    // is the record of a change.
    if (kept_) keep_incomplete(*sink);
    report_job_end(JobOutcome::failed, sink->where());
    throw;
  }
  last_destination_ = sink->where();
  report_job_end(JobOutcome::delivered, last_destination_);
  // The data files once the printed report is complete; the rest are
  // dropped when one of them fails.
  for (const auto& file : data_files) file->finish();
}

void PrinterPort::keep_incomplete(JobSink& sink) noexcept {
  sink.keep_incomplete();
  last_destination_ = sink.where();
  kept_incomplete_ = true;
}

void PrinterPort::discard_job() noexcept {
  // A report that did not end complete delivers no data.
  data_files_.clear();
  column_ = 0;
  if (!sink_) {
    pending_.clear();
    return;
  }
  ending_ = true;
  auto sink = std::move(sink_);
  block_bytes_ = 0;
  try {
    // A device has the rest on paper already: the pending bytes (the form
    // feed of an abandon) still go to it, as they go to a job that has
    // delivered and is the record of what it changed.
    if (kept_ || sink->keeps_what_it_was_sent()) {
      if (!pending_.empty()) {
        sink->write(pending_);
        count_sent(pending_);
      }
    }
  } catch (...) {
  }
  pending_.clear();
  std::string destination;
  if (kept_) {
    // Kept as it is, under a name that says it is incomplete.
    keep_incomplete(*sink);
    destination = last_destination_;
  } else {
    destination = sink->where();
    sink->discard();
  }
  ending_ = false;
  report_job_end(failed_ ? JobOutcome::failed : JobOutcome::abandoned, destination);
}

}  // namespace qvm
