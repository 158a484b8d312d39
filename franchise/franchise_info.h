// FRANCH.DTA, the franchise information file FRPRINT and WKSUMM share: the
// store and corporate office particulars, the royalty and advertising
// percentages and the totals the last monthly report counted, 14 lines of
// one value each (CR LF after every line).
//
// For WKSUMM and FRPRINT alike:
//   FranchiseInfo info = load_franchise_info(state.data_path + "FRANCH.DTA");
//   info[FranchiseLine::store_city], store_line(info), send_to_line(info)
// load_franchise_info raises the classic errors (53 missing, 62 fewer than 14
// lines) naming the file, for the program's error screen; nothing here makes
// a default file. save_franchise_info (FRPRINT only) writes a temporary file
// beside FRANCH.DTA, flushes it to disk and renames it over the old one, so a
// failed write leaves the old file whole and raises the error.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qvm {

inline constexpr std::string_view franchise_file_name = "FRANCH.DTA";
inline constexpr int franchise_line_count = 14;

// The lines of FRANCH.DTA by number.
enum class FranchiseLine : int {
  store_number = 1,     // whole number 1..9999
  store_city,           // up to 15 characters
  store_state,          // up to 15 characters
  royalty_percent,      // decimal 0..15, up to 5 characters
  advertising_percent,  // decimal 0..15, up to 5 characters
  last_month_members,   // the totals the last monthly report counted,
  last_month_movies,    //   written without a leading blank
  corporate_name,       // up to 20 characters
  corporate_address,    // up to 30 characters
  corporate_city,       // up to 15 characters
  corporate_state,      // up to 15 characters
  corporate_zip,        // whole number 0..99999, up to 5 characters
  last_month_vcrs,
  spare_line,  // not interpreted; written back exactly as it was read
};

// The 14 values in file order, as texts (CP437 bytes).
struct FranchiseInfo {
  std::array<std::string, franchise_line_count> lines;

  // Line n, 1..14.
  std::string& line(int n) { return lines.at(static_cast<std::size_t>(n - 1)); }
  const std::string& line(int n) const { return lines.at(static_cast<std::size_t>(n - 1)); }
  std::string& operator[](FranchiseLine l) { return line(static_cast<int>(l)); }
  const std::string& operator[](FranchiseLine l) const { return line(static_cast<int>(l)); }

  bool operator==(const FranchiseInfo&) const = default;
};

// Reads the 14 lines of `file_name` (data_path + "FRANCH.DTA"), one value per
// line, each kept as it stands (blanks included). A missing file raises error
// 53, a file of fewer than 14 lines error 62, both naming the file; lines
// after the 14th are not read.
FranchiseInfo load_franchise_info(const std::string& file_name);

// Writes the 14 values to `file_name`, each followed by CR LF, with no
// quotation marks added: to a temporary file in the same folder, flushed to
// disk and renamed over the old file (which keeps its permissions). A
// `file_name` that is a symbolic link is written through to its target (the
// temporary file beside the target). A file or folder that is read-only is
// refused before anything is written; temporary files an earlier save left
// when it was killed (FRANCH.DTA.tmp...) are removed. Any failure raises the
// classic error naming the file and leaves the old file as it was.
void save_franchise_info(const std::string& file_name, const FranchiseInfo& info);

// Who changes which lines of FRANCH.DTA.
enum class FranchisePart {
  store,      // lines 1 to 5, the store information editor
  totals,     // lines 6, 7 and 13, the monthly report
  corporate,  // lines 8 to 12, the corporate office editor
};

// The read-modify-write of one part, safe against the other stations: with
// the file locked (an open-file-description lock; `while_waiting` is called
// about every tenth of a second while another run holds it, and may throw
// to give up), the file is read again, the lines of `part` are taken from
// `info`, and the result is saved as save_franchise_info does. Returns what
// the file holds now, the other stations' lines included. A file shorter
// than 14 lines is replaced by `info` whole.
FranchiseInfo save_franchise_part(const std::string& file_name, const FranchiseInfo& info,
                                  FranchisePart part,
                                  const std::function<void()>& while_waiting = {});

// "Send to:  " + name + "   " + address + "   " + city + ", " + state + "  " +
// zip, the values as they stand: the corporate office line of the monthly
// report.
std::string send_to_line(const FranchiseInfo& info);

// The store line of both report headings: "# " + store number + "  " + city
// + ", " + state, city and state without their trailing blanks.
std::string store_line(std::string_view store_number, std::string_view city,
                       std::string_view state);
std::string store_line(const FranchiseInfo& info);

}  // namespace qvm
