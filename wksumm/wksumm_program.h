// WKSUMM as a program of the shared run loop: its name, how its copy of the
// library behaves, its start-up and its restart point.
#pragma once

#include <string_view>

#include "common/runtime/program.h"
#include "common/screen/session.h"

namespace qvm {

// The executable name the error screen shows.
inline constexpr std::string_view wksumm_program_name = "WKSUMM.EXE";

// WKSUMM's copy of the library: arrows and macros in the editor, Alt-D opens
// the cash drawer, range warnings on row 23, a frame that flushes the
// keyboard and shows the page reference, trim run 33.
ProgramTraits wksumm_traits();

// WKSUMM for the shared run loop: start-up weekly_summary_start_up, restart
// point run_weekly_summary, each run with a WeeklySummary of its own.
ProgramDefinition wksumm_program();

}  // namespace qvm
