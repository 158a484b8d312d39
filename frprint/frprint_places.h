// FRPRINT's failing places, shown as "ON LINE NUMBER" by the error screen
// (see common/runtime/error_screen.h): the hundreds follow the program's main flow.
#pragma once

namespace qvm::frprint_place {

inline constexpr int start_up = 100;          // FRANCH.DTA loaded at start-up
inline constexpr int menu = 200;              // the franchise reports menu
inline constexpr int store_editor = 210;      // the store information editor
inline constexpr int corporate_editor = 220;  // the corporate office editor
inline constexpr int save_franchise = 230;    // FRANCH.DTA rewritten
inline constexpr int report_screens = 300;    // month and year, expenses, verify
inline constexpr int gathering = 310;         // master files and daily logs read
inline constexpr int save_totals = 320;       // this month's totals saved
inline constexpr int printing = 400;          // the printed page

}  // namespace qvm::frprint_place
