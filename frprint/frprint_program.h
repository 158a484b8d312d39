// FRPRINT as a program of the shared run loop: its name, how its copy of the
// library behaves, its start-up and its restart point (the franchise
// reports menu).
#pragma once

#include <string_view>

#include "common/runtime/program.h"
#include "common/screen/session.h"

namespace qvm {

// The executable name the error screen shows.
inline constexpr std::string_view frprint_program_name = "FRPRINT.EXE";

// FRPRINT's copy of the library: arrows and macros in the editor, Alt-D
// opens the cash drawer, range warnings on row 23, the frame shows the page
// reference, trim run 33.
ProgramTraits frprint_traits();

}  // namespace qvm

namespace qvm {

// FRPRINT for the shared run loop: start-up frprint_start_up, restart point
// the franchise reports menu, each run with a FrprintRun of its own.
ProgramDefinition frprint_program();

}  // namespace qvm
