// A PDF page as grey pixels, rendered by poppler's pdftoppm, for tests that
// look at what a page shows.
#pragma once

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm::test_support {

struct PageImage {
  int dpi = 0;
  int width = 0;
  int height = 0;
  std::string pixels;  // one byte per pixel, row after row, 0 black

  bool dark(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width +
                                             static_cast<std::size_t>(x)]) < 128;
  }
  // Dark pixels in a box given in points of the sheet.
  int ink(double x0, double y0, double x1, double y1) const {
    int count = 0;
    for (int y = static_cast<int>(y0 * dpi / 72); y < static_cast<int>(y1 * dpi / 72); ++y) {
      for (int x = static_cast<int>(x0 * dpi / 72); x < static_cast<int>(x1 * dpi / 72); ++x) {
        count += dark(x, y) ? 1 : 0;
      }
    }
    return count;
  }
};

// Page `page` of `pdf` at `dpi`, through a grey PGM file `base`.pgm (a short
// text header, then the pixels).
inline PageImage page_image(const std::filesystem::path& pdf, int page, int dpi,
                            const std::filesystem::path& base) {
  const std::string number = std::to_string(page);
  const CommandResult made =
      command_output("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + number + " -l " + number +
                  " -singlefile '" + pdf.string() + "' '" + base.string() + "'");
  if (made.status != 0) throw std::runtime_error("pdftoppm failed on " + pdf.string());
  const std::string file = read_file(base.string() + ".pgm");
  std::istringstream header(file);
  std::string magic;
  int maximum = 0;
  PageImage image;
  image.dpi = dpi;
  header >> magic >> image.width >> image.height >> maximum;
  if (magic != "P5" || maximum != 255) throw std::runtime_error("not a grey PGM file");
  image.pixels = file.substr(static_cast<std::size_t>(header.tellg()) + 1);
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    throw std::runtime_error("short PGM file");
  return image;
}

}  // namespace qvm::test_support
