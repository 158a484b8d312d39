// FRPRINT's first screen, the print franchise reports menu, and the two
// editors of the franchise information: the store (FRANCH.DTA lines 1 to 5)
// and the corporate office (lines 8 to 12).
#pragma once

#include "frprint/frprint_run.h"

namespace qvm {

struct Session;

// The menu and everything reached from it; returns never: choice 2 starts
// WKSUMM.EXE (by its bare name) and Esc FRMENU.EXE, both by StartProgram.
void franchise_menu(Session& session, FrprintRun& run);

// The editors. Each edits its copy in the run; F10 goes back to the menu and
// keeps the edited copy for the rest of the run without saving; Esc copies it
// into the franchise information and rewrites FRANCH.DTA (the corporate
// editor also rebuilds the corporate office line).
void store_information_editor(Session& session, FrprintRun& run);
void corporate_information_editor(Session& session, FrprintRun& run);

}  // namespace qvm
