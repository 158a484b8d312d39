/*
 * Builds the state of one program run and offers small helpers that apply its settings to sounds
 * and texts.
 */
#include "common/screen/session.h"

#include <utility>

#include "common/values/basic_text.h"

namespace qvm {

// Members are built in the order the struct declares them; screen must stay ahead of keyboard,
// which takes its video memory.
Session::Session(SharedState& shared, const ProgramTraits& program_traits, Console& console_in,
                 std::string name)
    : state(shared),
      traits(program_traits),
      console(console_in),
      screen(console_in, shared.color_table),
      keyboard(console_in, screen.video(), shared.platform.poll_step_us),
      program_name(std::move(name)) {}

void beep(Session& session) { session.screen.print(session.state.bell_text); }

void short_beep(Session& session) { session.console.sound(SoundEvent::short_beep); }

std::string program_label(std::string_view program_name) {
  std::string program(program_name);
  // The case must match, and a bare ".EXE" is kept whole.
  if (program.size() > 4 && program.compare(program.size() - 4, 4, ".EXE") == 0) {
    program.resize(program.size() - 4);
  }
  return program;
}

std::string trim_program_text(const Session& session, std::string_view text) {
  return trim_text(text, session.traits.trim_run);
}

}  // namespace qvm
