// The 45 columns of the movie listing, one table entry each: the label and
// flag cell of page 2 of the form, the width the form counts, the three
// heading lines and the value template of the printed column, and how its
// value is taken from the copy and its title.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/files/record_file.h"
#include "common/values/print_using.h"
#include "movlist/movie_files.h"
#include "movlist/movie_options.h"

namespace qvm {

struct Session;
class DataFile;

inline constexpr int movie_heading_line_count = 3;

// A title record where the title reader holds it.
struct TitleView {
  std::string_view bytes;
  // field_text, in line: the columns take several fields of every title.
  std::string_view field(const FieldSpec& layout) const {
    const auto offset = static_cast<std::size_t>(layout.offset);
    return offset < bytes.size() ? bytes.substr(offset, static_cast<std::size_t>(layout.width))
                                 : std::string_view();
  }
};

// The position of a MOVIES.FIL field in movie_record_layout.
inline std::size_t movie_field_index(const FieldSpec& field) {
  return static_cast<std::size_t>(&field - movie_record_layout.data());
}
inline constexpr std::size_t movie_field_count = movie_record_layout.size();
// The same for a TITLES.FIL field in title_record_layout.
inline std::size_t title_field_index(const FieldSpec& field) {
  return static_cast<std::size_t>(&field - title_record_layout.data());
}
inline constexpr std::size_t title_field_count = title_record_layout.size();

// The copy and title of one listing entry. The copy's fields that the run
// prints or adds up as numbers are read once per entry into movie_numbers;
// the columns and totals take them from there. When the copy comes from
// what the selection pass kept (SelectedCopyValues), `movie` holds only the
// text fields the run needs, blanks elsewhere. The title's fields the
// columns show as numbers or codes are in title_numbers (read_title_numbers,
// once per title where the title cannot change between its copies).
struct ListingEntry {
  long record_number = 0;
  char main_letter = ' ';
  char sub_letter = ' ';
  MovieRecord movie;
  std::array<double, movie_field_count> movie_numbers{};
  TitleView title;
  std::array<double, title_field_count> title_numbers{};

  double movie_number(const FieldSpec& field) const {
    return movie_numbers[movie_field_index(field)];
  }
  double title_number(const FieldSpec& field) const {
    return title_numbers[title_field_index(field)];
  }
};

// The MOVIES.FIL fields a listing run reads of each copy: as text (headings,
// text columns) and as numbers (number and code columns, the totals, the
// title number).
struct MovieFieldNeeds {
  std::array<bool, movie_field_count> text{};
  std::array<bool, movie_field_count> number{};
};
MovieFieldNeeds movie_field_needs(const MovieListOptions& options, const MovieListChoices& choices);

// entry.movie_numbers of the needed number fields, from entry.movie.
void read_movie_numbers(const MovieFieldNeeds& needs, ListingEntry& entry);

// The TITLES.FIL fields the flagged columns read as numbers (codes, counts,
// scores), and entry.title_numbers of them from entry.title.
using TitleNumberNeeds = std::array<bool, title_field_count>;
TitleNumberNeeds title_number_needs(const MovieListOptions& options);
void read_title_numbers(const TitleNumberNeeds& needs, ListingEntry& entry);

// What the column values read besides the entry: the code names of the
// settings block and today's day number.
struct ColumnContext {
  const Session& session;

  // Entry `code` of option table `list`; empty outside 0..25.
  std::string_view code_name(int list, double code_value) const;
  // Days from the date to today; 0 when the text is not a whole date.
  double days_since(std::string_view date_text) const;
};

struct MovieColumn;
// Appends the column's value, printed through the column's template, to the
// line.
using ColumnWriter = void (*)(const ColumnContext& context, const MovieColumn& column,
                              const ListingEntry& entry, const UsingField& tmpl, LineBuffer& line);

// Where a column's value comes from.
enum class ColumnSource { movie, title };

struct MovieColumn {
  // Page 2: the label (empty for the B and C of a group of three, whose
  // label the A carries), and the cell of the flag.
  std::string_view label;
  int flag_row = 0;
  int flag_col = 0;
  // The width the form counts for the column (field 1: the title width).
  int width = 0;
  // The printed column: three heading lines as wide as the column, and the
  // value template (field 1: both follow the title width).
  std::array<std::string_view, movie_heading_line_count> heading;
  std::string_view tmpl;
  // The value: the writer, with the record and field(s) it reads and, for a
  // code column, the option table that names the codes.
  ColumnWriter write = nullptr;
  ColumnSource source = ColumnSource::movie;
  const FieldSpec* field = nullptr;
  const FieldSpec* second_field = nullptr;
  int code_list = 0;
};

// Fields 28 to 45 come in groups of three (periods or levels A, B, C) on
// one row of page 2.
inline constexpr int first_grouped_field = 28;

// The columns by field number 1..45 (entry 0 unused): field 1 the title,
// then the order of page 2.
const std::array<MovieColumn, movie_print_field_count + 1>& movie_columns();

// The widths the form starts with (field 1 the default title width).
std::array<int, movie_print_field_count + 1> movie_column_default_widths(int title_width);

// The page-2 label of a column; field 1 shows the title width.
std::string movie_column_label(int field, int title_width);

// The three heading lines of column `field` (1..45). The title column's
// lines follow the title width: 2 + width blanks, "  MOVIE TITLE" and
// width - 11 blanks, two blanks and width "-".
std::array<std::string, movie_heading_line_count> movie_column_headings(int field, int title_width);

// The width a column prints (field 1 prints 2 wider than the title width it
// counts on the form).
int movie_column_print_width(int field, int title_width);

// The value template of a column.
std::string movie_column_template(int field, int title_width);

// The name of column `field` (1..45) in the listing's data file.
std::string_view movie_column_data_name(int field);
// The column's value for the entry as a field of the data file's row: the
// same value the column prints, as plain data (a number in full, a date as
// ISO 8601, a text without its padding).
void add_movie_column_data(const ColumnContext& context, const MovieColumn& column,
                           const ListingEntry& entry, DataFile& data);

}  // namespace qvm
