// Our own small stand-ins for the package's menu programs, so that the report
// programs can be reached the way a store reaches them: MENU (the reports
// menu), FRMENU (the franchise reports menu) and LOOK (a look at the settings
// block). They are not the package's programs: they offer only the report
// programs of this port and keep the settings block as they received it,
// apart from the entries they say they set.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/runtime/program.h"
#include "common/screen/session.h"

namespace qvm {

// Where the stand-ins write on their screens.
namespace standin_row {
inline constexpr int returned_from = 18;  // "Returned from: " + option_texts[8]
inline constexpr int not_built = 20;      // "MERLIST IS NOT BUILT YET" in the warning colour
inline constexpr int looked_for = 21;     // where it was looked for
}  // namespace standin_row

// The name a program is known by on the screen: "MERLIST" for "MERLIST.EXE"
// with whatever directory in front of it.
std::string program_display_name(std::string_view target);

// Starts `target` (program_path + "MOVLIST.EXE", ...) by throwing
// StartProgram, after `prepare` has set what the started program needs in
// the block. When the executable is not there yet, nothing is changed and
// nothing is started: the screen says "<NAME> IS NOT BUILT YET" in the
// warning colour on row 20, with where it was looked for below, for a pause
// of delay_count turns, and the call returns so the caller's menu goes on.
// The message stays until the caller's next choice clears it.
void start_if_built(Session& session, const std::string& target,
                    const std::function<void(SharedState&)>& prepare = {});

// The screens, each the restart point of its program.
void reports_menu_screen(Session& session);    // MENU
void franchise_menu_screen(Session& session);  // FRMENU
void settings_look_screen(Session& session);   // LOOK

// The programs for the shared run loop.
ProgramDefinition menu_program();
ProgramDefinition frmenu_program();
ProgramDefinition look_program();

}  // namespace qvm
