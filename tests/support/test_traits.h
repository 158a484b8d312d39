// Program traits for the common library's tests, one set for each way the
// programs differ, so that a test of the editor, the frame or the error
// screen can run as each program's copy of the library would. The programs'
// own values live in their definitions (movlist/movlist_program.h, ...);
// these copies are the ones the tests pin down.
#pragma once

#include "common/screen/session.h"

namespace qvm::test_traits {

// The movie listing: no arrows or macros in the editor, "," and '"'
// converted, warnings on row 21, idle counting, the frame flushes the
// keyboard, trim run 8.
inline ProgramTraits movlist() {
  ProgramTraits t;
  t.editor_arrows_and_macros = false;
  t.convert_comma_and_quote = true;
  t.warning_row = 21;
  t.counts_idle_polls = true;
  t.frame_flushes_keyboard = true;
  t.trim_run = 8;
  return t;
}

// The merchandise listing: as the movie listing, with arrows and macros and
// no conversion.
inline ProgramTraits merlist() {
  ProgramTraits t;
  t.warning_row = 21;
  t.counts_idle_polls = true;
  t.frame_flushes_keyboard = true;
  t.trim_run = 8;
  return t;
}

// The franchise report: arrows and macros, Alt-D opens the cash drawer,
// warnings on row 23, the frame shows the page reference, trim run 33.
inline ProgramTraits frprint() {
  ProgramTraits t;
  t.cash_drawer_key = true;
  t.frame_shows_page_ref = true;
  return t;
}

// The weekly summary: as the franchise report, and its frame flushes the
// keyboard.
inline ProgramTraits wksumm() {
  ProgramTraits t = frprint();
  t.frame_flushes_keyboard = true;
  return t;
}

// The stand-in menus and the utility screens: the library's defaults.
inline ProgramTraits standin() { return ProgramTraits{}; }

}  // namespace qvm::test_traits
