// Starting the next program with the settings block: the executable a
// program name stands for, where it is found, and the hand-over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/session.h"

namespace qvm {

// The executable a program name stands for: "MENU.EXE" is `menu` (lower case,
// no extension), in the directory the name carries.
std::string executable_name_for(std::string_view program_name);

// Finds the executable of `target` (a name with the prefix its caller put in
// front, such as program_path + "MENU.EXE"): in the named directory; for a
// bare name ("WKSUMM.EXE", or any name when program_path is empty) beside
// the running program and then in `program_path` when it is given, never in
// the current directory (unless that is the program's own folder). A file
// another user may write (not owned by this user or root, writable by group
// or others, or in a folder others may write without the sticky bit) is
// passed over, its path left in `refused` when that is given and still
// empty. Nothing when no safe executable is found.
std::optional<std::filesystem::path> find_program(std::string_view target,
                                                  std::string_view program_path = {},
                                                  std::string* refused = nullptr);

// How start_program treats a headless run.
enum class HeadlessStart {
  record,  // write "start: TARGET" on standard error and return
  chain,   // start the program as a terminal run would
};

// Ends this program and starts `target`, handing over the settings block
// unchanged: the block is written to handover-<pid>.json in the private run
// directory, whose path the started program finds in QVM_STATE; the terminal
// is given back; the executable replaces this process. A target that cannot
// be found raises error 53 naming it, before anything is given up, so the
// starting program reports it on its own screen; one found but refused as
// writable by another user raises error 75 naming the file.
//
// Returns only in a headless run with HeadlessStart::record, after writing
// the start on standard error (no look-up is made then: a scheduled run has
// no menu program to go back to). Programs do not call this themselves: they
// throw StartProgram, and the run loop calls it and ends the run.
//
// `arguments` go to the started program's command line (a chained headless
// run hands on its key script and output options this way).
void start_program(Session& session, std::string_view target,
                   HeadlessStart headless = HeadlessStart::record,
                   const std::vector<std::string>& arguments = {});

// The hand-over file of the process `pid` in the private run directory.
std::filesystem::path handover_file_for(long pid);

}  // namespace qvm
