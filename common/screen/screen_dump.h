// Text forms of the emulated screen, for headless runs, golden files and tests.
#pragma once

#include <string>

#include "common/screen/screen.h"

namespace qvm {

// The 25 rows of `page` as UTF-8 text, 80 glyphs and a line feed each.
std::string screen_text_dump(const VideoMemory& video, int page = 0);

// The attribute of every cell of `page`: 25 lines of 80 two-digit hex numbers.
std::string screen_attribute_dump(const VideoMemory& video, int page = 0);

// One row (1..25) of `page` as CP437 bytes.
std::string screen_row(const VideoMemory& video, int row, int page = 0);

}  // namespace qvm
