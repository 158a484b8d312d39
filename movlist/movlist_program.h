// MOVLIST as a program of the shared run loop: its name, how its copy of the
// library behaves, its start-up and its restart point.
#pragma once

#include <string_view>

#include "common/runtime/program.h"
#include "common/screen/session.h"

namespace qvm {

// The executable name the error screen shows.
inline constexpr std::string_view movlist_program_name = "MOVLIST.EXE";

// MOVLIST's copy of the library: no arrows or macros in the editor, "," typed
// as "-" and '"' as "'", range warnings on row 21, idle counting, a frame
// that flushes the keyboard, trim run 8.
ProgramTraits movlist_traits();

// MOVLIST for the shared run loop: start-up movlist_start_up, restart point
// movie_list_restart, each run with a MovieListing of its own.
ProgramDefinition movlist_program();

}  // namespace qvm
