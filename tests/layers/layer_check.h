// The layers of the source tree and the check that every include keeps them.
//
// From the bottom up:
//
//   printer_emulation   the dot-matrix printer's pages and their PDF; uses
//                       nothing of the rest
//   common/values       error type, VAL/STR$, formatted print, dates, code page
//                       437, checked numbers, large memory pages
//   common/files        record, sequential, keys and master files, locks,
//                       regular-file checks
//   common/state        the settings block that travels between programs, the
//                       settings file
//   common/screen       video memory, keyboard, consoles, sound, the session
//                       and its failing places
//   common/forms        field editor, forms, cash drawer, DOS-function screen
//   common/printing     printer port, job sinks, check-printer screen, report
//                       pages
//   common/runtime      run loop, error screen, program start
//   franchise           the files FRPRINT and WKSUMM share (uses common/)
//   programs            movlist merlist frprint wksumm bkutil standins: each
//                       uses the layers below and never another program
//                       (frprint and wksumm also use franchise)
//
// tools/, bench/, fuzz/ and tests/ stand beside the tree and may use any of
// it. A file includes only headers of its own layer or of the layers below
// it; common/ holds folders only and names no program outside its comments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qvm::layers {

// One broken rule: where it is broken and the rule, ready to print as
// "FILE:LINE: WHAT: RULE".
struct LayerViolation {
  std::string file;  // relative to the tree's root, with '/' separators
  int line = 0;      // 1-based; 0 when the whole file breaks the rule
  std::string what;  // what the line does, e.g. includes "common/runtime/program.h"
  std::string rule;

  std::string message() const;
};

// The layer names in order from the bottom; written once, here and in the
// page that draws them (docs/architecture.md).
const std::vector<std::string>& layer_order();

// Checks every .h and .cpp file under the layered folders of `root` (the
// source tree: common/, printer_emulation/, franchise/ and the programs).
std::vector<LayerViolation> check_layers(const std::filesystem::path& root);

}  // namespace qvm::layers
