/*
 * Builds a day's log file name and reads that file into a DailyLogRead, turning a BasicError
 * raised on the way into a status.
 */
#include "franchise/daily_log.h"

#include <cstdio>

#include "common/files/seq_file.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"

namespace qvm {
namespace {

std::string two_digits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

double DailyLog::value(int n) const { return text_value(line(n)); }

DailyLogRead read_daily_log(const std::string& file_name) {
  DailyLogRead result;
  try {
    SeqReader file(file_name);
    for (std::string& line : result.log.lines) {
      // Tested before each read, so a file of exactly 50 lines is complete and further lines go
      // unnoticed.
      if (file.at_end()) {
        result.status = DailyLogStatus::short_file;
        return result;
      }
      line = file.read_line();
      ++result.lines_read;
    }
    result.status = DailyLogStatus::complete;
  } catch (const BasicError& e) {
    result.status = e.code() == error_code::file_not_found ? DailyLogStatus::missing
                                                           : DailyLogStatus::unreadable;
  }
  return result;
}

std::string daily_log_name(int month, int day, int year) {
  // Adding 100 keeps a negative year in 0..99: -5 gives 95.
  const int yy = ((year % 100) + 100) % 100;
  return two_digits(month) + "-" + two_digits(day) + "-" + two_digits(yy) + ".LOG";
}

std::string daily_log_name(std::string_view date_text) {
  std::string name(date_text.substr(0, 6));
  // Without the size test, size() - 2 would wrap and substr throw std::out_of_range.
  if (date_text.size() >= 2) name += date_text.substr(date_text.size() - 2);
  return name + ".LOG";
}

}  // namespace qvm
