// The removal log: REMOVED.LOG in the data folder, beside TITLES.FIL. Each
// title the titles' listing removes has its listing line appended there,
// with the date, the time and the station, and flushed to disk before its
// record is rewritten, so that no title leaves the file without a lasting
// record, whatever becomes of the printed report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvm {

inline constexpr std::string_view title_removal_log_name = "REMOVED.LOG";

class TitleRemovalLog {
 public:
  // The log at `path` (data_path + "REMOVED.LOG"), opened at the first
  // append; `station` names this computer in every entry.
  TitleRemovalLog(std::string path, std::string station);
  TitleRemovalLog(const TitleRemovalLog&) = delete;
  TitleRemovalLog& operator=(const TitleRemovalLog&) = delete;
  ~TitleRemovalLog();

  // Appends "MM-DD-YYYY  HH:MM:SS  STATION  " + `line` + CR LF and flushes
  // it to disk (the folder too when this made the log). `date` is the run's
  // date, MM-DD-YYYY. A failure raises the classic error naming the log.
  void append(std::string_view date, std::string_view line);

  // The listing line of the log's last entry when this station wrote it;
  // none when there is no log or another station wrote the last entry.
  // A program killed between an entry and the rewrite of its record (kill
  // -9 cannot wait) leaves that entry last.
  std::optional<std::string> last_line_of_this_station() const;

  const std::string& path() const { return path_; }
  // True once an entry has been written by this run.
  bool written() const { return written_; }

 private:
  void open();

  std::string path_;
  std::string station_;
  int fd_ = -1;
  bool written_ = false;
};

// This computer's name, for the removal log ("?" when it has none).
std::string station_name();

}  // namespace qvm
