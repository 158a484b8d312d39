// The movie master files of the store: MOVIES.FIL (one record per tape) and
// TITLES.FIL (one record per film title), their layouts and records. The
// movie listing reads and writes them; the franchise report reads MOVIES.FIL.
//
// Every record keeps its raw bytes: the fields a program never reads (movie
// fields 13 to 17 and 19 to 21, which the rental programs own) travel through
// untouched, so a record read and written back is byte for byte the same.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "common/files/record_file.h"

namespace qvm {

inline constexpr int movie_record_length = 158;
inline constexpr int title_record_length = 195;

inline constexpr std::string_view movie_file_name = "MOVIES.FIL";
inline constexpr std::string_view title_file_name = "TITLES.FIL";

// The item number of movie record 1; movie number = 1000 + record number.
inline constexpr long movie_number_base = 1000;

// The two letters in a record's first code field that mark it deleted.
inline constexpr std::string_view deleted_mark = "XX";

// MOVIES.FIL, 28 fields in file order. The unnamed fields are written by the
// rental programs and never read here.
inline constexpr std::array<FieldSpec, 28> movie_record_layout{{
    {"media_type_code", 0, 2},       {"stereo_flag", 2, 1},
    {"rent_price_code", 3, 1},       {"distributor_code", 4, 2},
    {"date_purchased", 6, 10},       {"purchase_price", 16, 6},
    {"retail_price", 22, 6},         {"depreciation_method", 28, 1},
    {"sale_price", 29, 6},           {"sale_price_floor", 35, 6},
    {"shelf_comment", 41, 15},       {"item_status", 56, 1},
    {"rental_field_13", 57, 10},     {"rental_field_14", 67, 8},
    {"rental_field_15", 75, 10},     {"rental_field_16", 85, 4},
    {"rental_field_17", 89, 6},      {"date_last_rented", 95, 10},
    {"rental_field_19", 105, 6},     {"rental_field_20", 111, 6},
    {"rental_field_21", 117, 6},     {"times_rented_a", 123, 3},
    {"times_rented_b", 126, 3},      {"times_rented_c", 129, 3},
    {"dollars_generated_a", 132, 7}, {"dollars_generated_b", 139, 7},
    {"dollars_generated_c", 146, 7}, {"title_number", 153, 5},
}};

// The movie fields by name (field number n is movie_record_layout[n - 1]).
namespace movie_field {
inline constexpr const FieldSpec& media_type_code = movie_record_layout[0];
inline constexpr const FieldSpec& stereo_flag = movie_record_layout[1];
inline constexpr const FieldSpec& rent_price_code = movie_record_layout[2];
inline constexpr const FieldSpec& distributor_code = movie_record_layout[3];
inline constexpr const FieldSpec& date_purchased = movie_record_layout[4];
inline constexpr const FieldSpec& purchase_price = movie_record_layout[5];
inline constexpr const FieldSpec& retail_price = movie_record_layout[6];
inline constexpr const FieldSpec& depreciation_method = movie_record_layout[7];
inline constexpr const FieldSpec& sale_price = movie_record_layout[8];
inline constexpr const FieldSpec& sale_price_floor = movie_record_layout[9];
inline constexpr const FieldSpec& shelf_comment = movie_record_layout[10];
inline constexpr const FieldSpec& item_status = movie_record_layout[11];
inline constexpr const FieldSpec& date_last_rented = movie_record_layout[17];
inline constexpr const FieldSpec& times_rented_a = movie_record_layout[21];
inline constexpr const FieldSpec& times_rented_b = movie_record_layout[22];
inline constexpr const FieldSpec& times_rented_c = movie_record_layout[23];
inline constexpr const FieldSpec& dollars_generated_a = movie_record_layout[24];
inline constexpr const FieldSpec& dollars_generated_b = movie_record_layout[25];
inline constexpr const FieldSpec& dollars_generated_c = movie_record_layout[26];
inline constexpr const FieldSpec& title_number = movie_record_layout[27];
}  // namespace movie_field

// TITLES.FIL, 20 fields in file order.
inline constexpr std::array<FieldSpec, 20> title_record_layout{{
    {"movie_title", 0, 35},
    {"rating_code", 35, 2},
    {"category_code", 37, 2},
    {"subcategory_code", 39, 2},
    {"run_time", 41, 3},
    {"year_made", 44, 4},
    {"starring", 48, 20},
    {"title_comments", 68, 35},
    {"date_added", 103, 10},
    {"requested_but_out_a", 113, 4},
    {"requested_but_out_b", 117, 4},
    {"requested_but_out_c", 121, 4},
    {"rating_score_a", 125, 4},
    {"rating_score_b", 129, 4},
    {"rating_score_c", 133, 4},
    {"rating_responses_a", 137, 4},
    {"rating_responses_b", 141, 4},
    {"rating_responses_c", 145, 4},
    {"copy_count", 149, 1},
    {"copy_list", 150, 45},
}};

namespace title_field {
inline constexpr const FieldSpec& movie_title = title_record_layout[0];
inline constexpr const FieldSpec& rating_code = title_record_layout[1];
inline constexpr const FieldSpec& category_code = title_record_layout[2];
inline constexpr const FieldSpec& subcategory_code = title_record_layout[3];
inline constexpr const FieldSpec& run_time = title_record_layout[4];
inline constexpr const FieldSpec& year_made = title_record_layout[5];
inline constexpr const FieldSpec& starring = title_record_layout[6];
inline constexpr const FieldSpec& title_comments = title_record_layout[7];
inline constexpr const FieldSpec& date_added = title_record_layout[8];
inline constexpr const FieldSpec& requested_but_out_a = title_record_layout[9];
inline constexpr const FieldSpec& requested_but_out_b = title_record_layout[10];
inline constexpr const FieldSpec& requested_but_out_c = title_record_layout[11];
inline constexpr const FieldSpec& rating_score_a = title_record_layout[12];
inline constexpr const FieldSpec& rating_score_b = title_record_layout[13];
inline constexpr const FieldSpec& rating_score_c = title_record_layout[14];
inline constexpr const FieldSpec& rating_responses_a = title_record_layout[15];
inline constexpr const FieldSpec& rating_responses_b = title_record_layout[16];
inline constexpr const FieldSpec& rating_responses_c = title_record_layout[17];
inline constexpr const FieldSpec& copy_count = title_record_layout[18];
inline constexpr const FieldSpec& copy_list = title_record_layout[19];
}  // namespace title_field

// Copy slots of copy_list: nine slots of five characters each.
inline constexpr int copy_slot_count = 9;
inline constexpr int copy_slot_width = 5;

// One MOVIES.FIL record as its 158 raw bytes.
struct MovieRecord : FixedRecord<movie_record_length> {
  // "XX" in media_type_code.
  bool is_deleted() const;

  std::string_view media_type_code() const { return field(movie_field::media_type_code); }
  bool is_stereo() const { return field(movie_field::stereo_flag) == "Y"; }
  std::string_view rent_price_code() const { return field(movie_field::rent_price_code); }
  double distributor_code() const { return number(movie_field::distributor_code); }
  std::string_view date_purchased() const { return field(movie_field::date_purchased); }
  double purchase_price() const { return number(movie_field::purchase_price); }
  double retail_price() const { return number(movie_field::retail_price); }
  double depreciation_method() const { return number(movie_field::depreciation_method); }
  double sale_price() const { return number(movie_field::sale_price); }
  double sale_price_floor() const { return number(movie_field::sale_price_floor); }
  std::string_view shelf_comment() const { return field(movie_field::shelf_comment); }
  std::string_view item_status() const { return field(movie_field::item_status); }
  std::string_view date_last_rented() const { return field(movie_field::date_last_rented); }
  double times_rented_a() const { return number(movie_field::times_rented_a); }
  double times_rented_b() const { return number(movie_field::times_rented_b); }
  double times_rented_c() const { return number(movie_field::times_rented_c); }
  double dollars_generated_a() const { return number(movie_field::dollars_generated_a); }
  double dollars_generated_b() const { return number(movie_field::dollars_generated_b); }
  double dollars_generated_c() const { return number(movie_field::dollars_generated_c); }
  double title_number() const { return number(movie_field::title_number); }
};

// One TITLES.FIL record as its 195 raw bytes.
struct TitleRecord : FixedRecord<title_record_length> {
  // "XX" in rating_code.
  bool is_deleted() const;

  std::string_view movie_title() const { return field(title_field::movie_title); }
  std::string_view rating_code() const { return field(title_field::rating_code); }
  double category_code() const { return number(title_field::category_code); }
  double subcategory_code() const { return number(title_field::subcategory_code); }
  double run_time() const { return number(title_field::run_time); }
  double year_made() const { return number(title_field::year_made); }
  std::string_view starring() const { return field(title_field::starring); }
  std::string_view title_comments() const { return field(title_field::title_comments); }
  std::string_view date_added() const { return field(title_field::date_added); }
  double copy_count() const { return field_value(bytes, title_field::copy_count); }

  // The text of copy slot k (1..9), five characters.
  std::string_view copy_slot(int k) const;
  // The MOVIES.FIL record numbers of the first copy_count slots (at most
  // nine; a negative or non-numeric count lists none). The other slots are
  // ignored whatever they hold.
  std::vector<long> copy_records() const;

  // The form a removed title is rewritten in: every field filled with "X"
  // across its full width, so rating_code reads "XX".
  static TitleRecord removed();
};

}  // namespace qvm
