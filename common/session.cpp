/*
 * Builds the session one program runs in. A table of per-program traits is filled first, and the
 * screen, keyboard and program name are then set up from it, the shared state and the console. The
 * helpers below take the finished session and reach its state, traits or console.
 */
#include "common/session.h"

#include "common/basic_text.h"

namespace qvm {

// Fields that a case does not set keep the defaults of ProgramTraits.
ProgramTraits traits_for(ProgramKind kind) {
  ProgramTraits t;
  t.kind = kind;
  switch (kind) {
    case ProgramKind::movlist:
      t.executable_name = "MOVLIST.EXE";
      t.editor_arrows_and_macros = false;
      t.convert_comma_and_quote = true;
      t.warning_row = 21;
      t.counts_idle_polls = true;
      t.frame_flushes_keyboard = true;
      t.trim_run = 8;
      break;
    case ProgramKind::merlist:
      t.executable_name = "MERLIST.EXE";
      t.warning_row = 21;
      t.counts_idle_polls = true;
      t.frame_flushes_keyboard = true;
      t.trim_run = 8;
      break;
    case ProgramKind::frprint:
      t.executable_name = "FRPRINT.EXE";
      t.cash_drawer_key = true;
      t.frame_shows_page_ref = true;
      break;
    case ProgramKind::wksumm:
      t.executable_name = "WKSUMM.EXE";
      t.cash_drawer_key = true;
      t.frame_flushes_keyboard = true;
      t.frame_shows_page_ref = true;
      break;
    case ProgramKind::bkutil:
      t.executable_name = "BKUTIL.EXE";
      break;
    case ProgramKind::standin:
      t.executable_name = "";
      break;
  }
  return t;
}

// Members are initialised in the order the class declares them, not the order written here. There
// traits must precede program_name and screen must precede keyboard, since each later one reads
// the earlier.
Session::Session(SharedState& shared, ProgramKind kind, Console& console_in)
    : state(shared),
      traits(traits_for(kind)),
      console(console_in),
      screen(console_in, shared.color_table),
      keyboard(console_in, screen.video(), shared.platform.poll_step_us),
      program_name(traits.executable_name) {}

// The sound is whatever bell_text holds, printed through the screen; short_beep bypasses the
// screen and asks the console directly.
void beep(Session& session) { session.screen.print(session.state.bell_text); }

void short_beep(Session& session) { session.console.sound(SoundEvent::short_beep); }

std::string trim_program_text(const Session& session, std::string_view text) {
  return trim_text(text, session.traits.trim_run);
}

}  // namespace qvm
