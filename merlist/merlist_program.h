// MERLIST as a program of the shared run loop: its name, how its copy of the
// library behaves, its start-up and its restart point.
#pragma once

#include <string_view>

#include "common/runtime/program.h"
#include "common/screen/session.h"

namespace qvm {

// The executable name the error screen shows.
inline constexpr std::string_view merlist_program_name = "MERLIST.EXE";

// MERLIST's copy of the library: arrows and macros in the editor, no
// conversion of "," and '"', range warnings on row 21, idle counting, a
// frame that flushes the keyboard, trim run 8.
ProgramTraits merlist_traits();

// MERLIST for the shared run loop: start-up merch_options_start, restart
// point merch_list_restart (page 1 of the form), each run with a
// MerchListing of its own.
ProgramDefinition merlist_program();

}  // namespace qvm
