// The selection pass and the sort of the movie listing: which copies the
// listing holds, under which sort keys, written to the sort hold file
// SORT.HLD and put in key order there.
//
// Both routines show their progress on row 23 and look at the keyboard as
// they go; Esc abandons the work by throwing RestartProgram, which the
// form's run loop catches to show page 1 again with a full draw. The work
// done so far is lost and sort_file_valid stays as the form left it (false,
// since a pass only runs when it is false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/record_file.h"
#include "movlist/movie_files.h"
#include "movlist/movie_options.h"

namespace qvm {

struct Session;
class MovieFiles;
class SelectedCopyValues;

// The sort key of an entry: main letter + sub letter + movie_title, cut to
// the 21 characters of the sort_key field.
inline constexpr int sort_key_length = 21;
inline constexpr int hold_ref_length = 5;

// movie_record_ref texts. Record numbers up to 99999 are written as their
// decimal text without a leading blank, left-aligned, exactly the classic
// layout. The field has only five characters, so a larger record number
// (a store of more than 99999 copies) is written as "~" followed by four
// base-62 digits (0-9, A-Z, a-z), up to 14776335; the classic decimal
// reading of such a field would give 0, so no listing ever mistakes it for
// another copy. Larger record numbers raise error 63 (bad record number).
std::string hold_ref_text(long record_number);
// hold_ref_text of `record_number` into the 5 characters of a
// movie_record_ref field, padded with blanks.
void put_hold_ref(long record_number, char* field);
// The record number a movie_record_ref names: the decimal value of the
// field (blank or non-numeric reads 0), or the wide form above.
long hold_ref_record(std::string_view ref_text);

// TITLES.FIL as the selection pass and the print run read it, a title for
// every copy. In network mode other stations may change titles while the
// run goes on, so each title is read from the file when it is needed, with
// what it holds at that moment. Otherwise nobody else writes the file during
// the run: it is read once, in blocks, when the first title is needed, and
// the titles come from memory (the title number field has five digits, so
// at most 99999 records, 19.5 MB, are held). Either way a title number below
// 1 raises error 63 and one past the end of the file error 62, naming
// TITLES.FIL and the title number, as a record read does; given the
// MOVIES.FIL record the number was read from, the error's explanation names
// that copy too (the error log and a headless run's last line tell it), so
// that the store can mend the one damaged record.
class TitleReader {
 public:
  TitleReader(const MovieFiles& files, bool network_mode);
  // The 195 bytes of title record `title_number` (the title number of
  // MOVIES.FIL record `movie_record`, when that is above 0).
  std::string_view read(long title_number, long movie_record = 0);
  // True when title `title_number` comes from memory (after a first read):
  // it then stays as it is for the whole run.
  bool holds(long title_number) const {
    return !from_file_ && title_number >= 1 && title_number <= held_;
  }
  // The titles held in memory.
  long held() const { return held_; }
  // Asks the processor for the bytes of a title held in memory ahead of its
  // read (the selection pass and the print run take the titles all over
  // them). Always inlined: GCC drops calls of a function whose only effect
  // is a prefetch.
  [[gnu::always_inline]] void prefetch(long title_number) const {
    if (!holds(title_number)) return;
    const char* title =
        titles_.data() + static_cast<std::size_t>(title_number - 1) * title_record_length;
    __builtin_prefetch(title);
    __builtin_prefetch(title + title_record_length / 2);
    __builtin_prefetch(title + title_record_length - 1);
  }

 private:
  const RecordFile& file_;
  bool from_file_;
  bool loaded_ = false;
  long held_ = 0;
  std::string titles_;
  std::string record_;
};

// The selection pass: walks MOVIES.FIL from the first to the last movie
// number of the choices (made from the options by movie_list_choices), keeps the
// copies the status, code and date filters pass, and writes one SORT.HLD
// entry per kept copy (two for a copy entered again under its title's
// sub-category). Opens MOVIES.FIL, TITLES.FIL and SORT.HLD (again) and
// leaves them open. Returns the entry count N (0 when nothing passed).
// Shows "WAIT FOR LOADING" and every 50 records the number of records still
// to read on row 23. Esc throws RestartProgram.
// With `values`, what the print run needs of each kept copy is kept there as
// the record is read, so that the print run need not read it again.
long select_movies(Session& session, const MovieListOptions& options,
                   const MovieListChoices& choices, MovieFiles& files,
                   SelectedCopyValues* values = nullptr);

// One SORT.HLD entry as quicksort_hold_entries takes it: the key as three big-endian
// words (bytes 0-7, 8-15 and 16-20 in the top five bytes of the third), so
// that comparing the words compares the keys character by character, and
// the reference text as it stood in the file.
struct HoldEntry {
  std::uint64_t key_words[3];
  char ref[hold_ref_length];

  static HoldEntry from_record(std::string_view record);  // 26 bytes
  void to_record(char* out) const;                        // 26 bytes
  std::string key() const;
};

// What the sort reports as it goes: called with N - h each time the highest
// placed position h rises; may throw to abandon the sort.
class SortProgress {
 public:
  virtual ~SortProgress() = default;
  virtual void placed(long remaining) = 0;
};

// The quicksort of the hold file over entries[1..n], with entries[n + 1]
// holding the end mark and entries[0] unused: the partition scans, the
// moves, the pivot's placement, the explicit stack of up to 100 ranges and
// the smaller-part-first order exactly as the in-file sort does them, so
// that entries with equal keys end in the same order. The pivot's
// reference is written back in its normalised form (hold_ref_text of its
// value). The upward scan stops at the end mark position in any case, also
// when a key sorts above the end mark (a title beginning with a character
// above 127), instead of running past the entries of this pass.
// The sort works on the rank of each key among the distinct keys (the same
// answers to "key a < key b", on 8 bytes an entry in place of 26).
void quicksort_hold_entries(std::vector<HoldEntry>& entries, long n, SortProgress* progress);

// sort_hold_file(N): writes the end mark to record N + 1 (its reference
// left as the file holds it), sorts entries 1 to N by sort_key, ascending
// in character-code order, and writes them back in their 26-byte layout.
// The entries are sorted in memory: one read of the N entries and one write
// of them, instead of file accesses per comparison; the result is the one
// the in-file sort leaves. Shows "WAIT FOR SORTING" and the progress on row
// 23. Esc throws RestartProgram; SORT.HLD then keeps the unsorted entries.
void sort_hold_file(Session& session, MovieFiles& files, long entry_count);

}  // namespace qvm
