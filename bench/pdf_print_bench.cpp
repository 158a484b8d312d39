// A printed report sent through the printer port again, line by line as the
// report printed it, to a raw file or to a PDF: the cost of the PDF sink
// beside the raw one. bench/pdf_print.sh runs it on the demo store's movie
// listings and prints the table.
//
//   pdf_print_bench raw|pdf REPORT.prn OUT
//
// Prints "cpu SECONDS peak_rss_kb N lines N bytes N" for the print alone
// (the report is read into memory first, so its reading is not counted).
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/process_usage.h"
#include "common/printing/printing.h"

namespace {

using qvm::bench::peak_rss_kb;
double cpu_seconds() { return qvm::bench::process_cpu_seconds(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "raw") != 0 && std::strcmp(argv[1], "pdf") != 0)) {
    std::fprintf(stderr, "usage: pdf_print_bench raw|pdf REPORT.prn OUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in && !in.eof()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  const std::string output =
      std::string(std::strcmp(argv[1], "raw") == 0 ? "file:" : "pdf:") + argv[3];
  try {
    const double start = cpu_seconds();
    qvm::PrinterPort printer(output, "MOVLIST.EXE");
    // The report's own line ends are in its bytes: no automatic ones.
    printer.set_width(0);
    long lines = 0;
    std::string_view rest = report;
    while (!rest.empty()) {
      const std::size_t end = rest.find("\r\n");
      const std::string_view line = rest.substr(0, end);
      printer.print(line);
      if (end == std::string_view::npos) break;
      printer.end_line();
      ++lines;
      rest.remove_prefix(end + 2);
    }
    printer.end_job();
    std::printf("cpu %.3f peak_rss_kb %ld lines %ld bytes %zu\n", cpu_seconds() - start,
                peak_rss_kb(), lines, report.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pdf_print_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
