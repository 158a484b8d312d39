// What one FRPRINT run keeps from screen to screen: the franchise
// information as loaded at start-up and last saved, the editors' copies of
// its store and corporate office parts, last month's totals, the corporate office line and
// the values typed on the monthly report's screens.
#pragma once

#include <array>
#include <string>

#include "franchise/franchise_info.h"
#include "frprint/monthly_report.h"

namespace qvm {

struct Session;

struct FrprintRun {
  FranchiseInfo info;                     // FRANCH.DTA as loaded and last saved
  std::array<std::string, 5> store;       // lines 1..5: the store editor's copy
  std::array<std::string, 5> corporate;   // lines 8..12: the corporate editor's copy
  LastMonthTotals last_month;             // as the verify screen last confirmed them
  std::string send_to;                    // send_to_line of the saved corporate office
  std::string report_month, report_year;  // as last typed on the month and year screen
  ExpenseEntries expenses;                // as last typed on the expense screen

  // The store number, city and state of the store copy, and its two
  // percentages: what the monthly report prints and computes with.
  const std::string& store_number() const { return store[0]; }
  const std::string& store_city() const { return store[1]; }
  const std::string& store_state() const { return store[2]; }
  const std::string& royalty_percent() const { return store[3]; }
  const std::string& advertising_percent() const { return store[4]; }
};

// Sets the editors' copies to the lines of `run.info`, the file's values: at
// start-up, and whenever an editor ends (saved, abandoned with F10, or left
// by an error), so that an abandoned edit never reaches the report.
void take_editor_copies(FrprintRun& run);

// data_path + "FRANCH.DTA".
std::string franchise_file_path(const Session& session);

// Saves the lines of `part` of `info` into FRANCH.DTA, the file locked
// against the other stations (row 23 says when one holds it; Esc abandons
// the wait for the menu). Returns what the file holds now: `info`'s part
// and the other stations' lines.
FranchiseInfo save_franchise(Session& session, const FranchiseInfo& info, FranchisePart part);

// FRPRINT's start-up: loads FRANCH.DTA, copies its store and corporate parts
// for the editors, reads last month's totals, builds the corporate office
// line and sets the month and year screen's defaults from today's date (the
// month and the last two digits of the year, as numbers: "3", "26").
void frprint_start_up(Session& session, FrprintRun& run);

}  // namespace qvm
