#include "common/printing/job_sink_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/values/basic_error.h"
#include "common/values/cp437.h"
#include "printer_emulation/pdf_printer.h"

namespace qvm::detail {

namespace {

// The one PDF file a pdf:FILE.pdf setting names, replaced by each job: the
// job is written under a temporary name beside it (FILE.pdf.PID-N.part) and
// renamed over the file only when complete, so the file is always a whole
// report, the last one or the one before.
class PdfFileSink : public TemporaryFileSink {
 public:
  PdfFileSink(PrintSystemCalls& calls, std::string file, JobWait wait)
      : PdfFileSink(calls, open_temporary(calls, file), file, std::move(wait)) {}

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, file_sink_code, where_);
  }
  void finish() override {
    if (!close_job()) return;
    if (calls_.rename_file(temp_.path().c_str(), where_.c_str()) != 0) fail(errno);
    temp_.done();
  }

 private:
  struct OpenTemporary {
    int fd;
    std::string path;
  };
  PdfFileSink(PrintSystemCalls& calls, OpenTemporary temp, const std::string& file, JobWait wait)
      : TemporaryFileSink(calls, temp.fd, std::move(temp.path), file),
        wait_(std::move(wait)) {}

  // FILE.pdf.PID-N.part, made anew, and its descriptor.
  static OpenTemporary open_temporary(PrintSystemCalls& calls, const std::string& where) {
    for (int attempt = 1;; ++attempt) {
      std::string path =
          where + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
      const int fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return {fd, std::move(path)};
      if (errno == EINTR || (errno == EEXIST && attempt < 10000)) continue;
      raise_printer_error(file_sink_code(errno), where);
    }
  }

  JobWait wait_;
};

// A job rendered as PDF on its way to `out` (a PDF folder or file, or a
// command that reads the PDF), which keeps its own rules for a job that
// fails or is interrupted: the printer emulation turns the report's bytes
// into pages, and each finished page goes on at once.
class PdfSink : public JobSink {
 public:
  PdfSink(std::unique_ptr<JobSink> out, const EmulationSettings& setup, const std::string& title)
      : out_(std::move(out)) {
    EmulationSettings settings = setup;
    if (settings.character == nullptr) settings.character = &cp437_glyph_utf8;
    // No font or no PDF surface: this printer cannot print.
    guarded(error_code::device_unavailable, [&] {
      printer_ = std::make_unique<PdfPrinter>(
          settings, [this](std::string_view bytes) { out_->write(bytes); }, title);
    });
  }
  ~PdfSink() override { discard(); }

  void write(std::string_view bytes) override {
    guarded(error_code::device_fault, [&] { printer_->feed(bytes); });
  }
  void finish() override {
    guarded(error_code::device_fault, [&] { printer_->finish(); });
    out_->finish();
  }
  void discard() noexcept override { out_->discard(); }
  void mark_kept(const std::string& note) override {
    kept_ = true;
    out_->mark_kept(note);
  }
  void keep_incomplete() noexcept override {
    // The pages drawn so far closed as a document, when the output still
    // takes bytes; then kept as its output keeps a job.
    if (!failed_) {
      try {
        printer_->finish();
      } catch (...) {
      }
    }
    out_->keep_incomplete();
  }
  const std::string& where() const override { return out_->where(); }

 private:
  // The output's own failure (disk full, the command gone) comes through as
  // it is; a failure of the renderer itself is `code`. A kept job is left to
  // keep_incomplete.
  template <typename Action>
  void guarded(int code, Action action) {
    try {
      action();
    } catch (const BasicError&) {
      failed();
      throw;
    } catch (const std::exception&) {
      failed();
      raise_printer_error(code, out_->where());
    }
  }
  void failed() noexcept {
    failed_ = true;
    if (!kept_) out_->discard();
  }

  bool kept_ = false;
  bool failed_ = false;

  std::unique_ptr<JobSink> out_;
  std::unique_ptr<PdfPrinter> printer_;
};

}  // namespace

std::unique_ptr<JobSink> make_pdf_file_sink(PrintSystemCalls& calls, std::string file,
                                            JobWait wait) {
  return std::make_unique<PdfFileSink>(calls, std::move(file), std::move(wait));
}

std::unique_ptr<JobSink> make_pdf_sink(std::unique_ptr<JobSink> out, const EmulationSettings& setup,
                                       const std::string& title) {
  return std::make_unique<PdfSink>(std::move(out), setup, title);
}

}  // namespace qvm::detail
