/*
 * Holds the table of the columns the movie listing can print, and turns one listing entry into
 * printed text or values for a data file. A table row ties a column's heading, template and source
 * field to a writer function, and the writer's address doubles as the column's kind: the data
 * export and the needs functions compare it to choose what to do. The needs functions turn the
 * chosen columns into sets of fields, read_movie_numbers and read_title_numbers then decode those
 * numbers into the entry, and the writers run after that. The title column takes its width from
 * the run, so its label, heading, width and template are built by functions and not taken from the
 * table.
 */
#include "movlist/movie_columns.h"

#include <algorithm>

#include "common/printing/data_file.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

// Takes the field from the movie or the title record by the column's source, so one writer can
// serve columns of both. The source must name the record the field spec belongs to, because
// nothing here checks that the two agree.
std::string_view field_of(const MovieColumn& column, const ListingEntry& entry,
                          const FieldSpec& field) {
  return column.source == ColumnSource::movie ? entry.movie.field(field) : entry.title.field(field);
}

// The numeric twin of field_of. A column whose writer gets its number here must have its field
// marked by movie_field_needs or title_number_needs, as those decide which numbers are decoded
// into the entry beforehand.
double number_of(const MovieColumn& column, const ListingEntry& entry, const FieldSpec& field) {
  return column.source == ColumnSource::movie ? entry.movie_number(field)
                                              : entry.title_number(field);
}

void write_text(const UsingField& tmpl, std::string_view text, LineBuffer& line) {
  tmpl.write_text(line, text);
}

void write_number(const UsingField& tmpl, double value, LineBuffer& line) {
  tmpl.write_number(line, value);
}

// The field as it stands.
void text_value_of(const ColumnContext&, const MovieColumn& c, const ListingEntry& e,
                   const UsingField& t, LineBuffer& line) {
  write_text(t, field_of(c, e, *c.field), line);
}

// The number of the field.
void number_value_of(const ColumnContext&, const MovieColumn& c, const ListingEntry& e,
                     const UsingField& t, LineBuffer& line) {
  write_number(t, number_of(c, e, *c.field), line);
}

// The number of the field, or blanks across the column for 0.
void number_or_blanks(const ColumnContext&, const MovieColumn& c, const ListingEntry& e,
                      const UsingField& t, LineBuffer& line) {
  // Zero stands for "not filled in" on paper. The blanks are counted from the first heading line,
  // so the columns to the right stay in line: a run time of 0 gives six blanks, as wide as its "
  // ####" template. The data file still gets the 0.
  const double value = number_of(c, e, *c.field);
  if (value == 0) {
    line.append(c.heading[0].size(), ' ');
  } else {
    write_number(t, value, line);
  }
}

// The name the option table gives the field's code.
void code_name_of(const ColumnContext& context, const MovieColumn& c, const ListingEntry& e,
                  const UsingField& t, LineBuffer& line) {
  // A code outside the option table yields an empty name, which still goes through the template so
  // that the column keeps its place on the line.
  write_text(t, context.code_name(c.code_list, number_of(c, e, *c.field)), line);
}

// Days since the date of the field.
void days_since_date(const ColumnContext& context, const MovieColumn& c, const ListingEntry& e,
                     const UsingField& t, LineBuffer& line) {
  write_number(t, context.days_since(field_of(c, e, *c.field)), line);
}

// The score over the responses in single precision, through its short text.
void rating_average(const ColumnContext&, const MovieColumn& c, const ListingEntry& e,
                    const UsingField& t, LineBuffer& line) {
  // No responses gives an average of 0 instead of a division by zero. The trip through text hands
  // the template the short decimal form of the single and not its exact binary value: 107 over 40
  // is held as about 2.67499995, while its short text reads 2.675, which can change the second
  // decimal printed.
  const auto count = static_cast<float>(number_of(c, e, *c.second_field));
  const float average = count != 0 ? static_cast<float>(number_of(c, e, *c.field)) / count : 0.0f;
  write_number(t, text_value(number_text(average)), line);
}

// The item number follows from the record's position and is not read from a field, so its table
// row names no field and the needs functions have nothing to mark for it.
void item_number(const ColumnContext&, const MovieColumn&, const ListingEntry& e,
                 const UsingField& t, LineBuffer& line) {
  write_number(t, static_cast<double>(movie_number_base + e.record_number), line);
}

// Asks the movie record itself, so the table row names no field; movie_field_needs therefore marks
// the stereo flag by recognising this writer.
void stereo(const ColumnContext&, const MovieColumn&, const ListingEntry& e, const UsingField& t,
            LineBuffer& line) {
  write_text(t, e.movie.is_stereo() ? "STEREO" : "", line);
}

// The status when it is a store number 1..9, else a blank.
void store_local(const ColumnContext&, const MovieColumn&, const ListingEntry& e,
                 const UsingField& t, LineBuffer& line) {
  const std::string_view status = e.movie.item_status();
  const long store = whole_number(numeric_field_value(status));
  // The status text itself is printed, not the number made from it; the number serves just for the
  // range test. Status "7" prints 7, while 0 or 12 leaves the column blank.
  write_text(t, store >= 1 && store <= 9 ? status : std::string_view(" "), line);
}

// Short names that keep the table rows readable. Rows that leave the source out belong to writers
// that read the entry directly and never call field_of or number_of.
constexpr ColumnSource M = ColumnSource::movie;
constexpr ColumnSource T = ColumnSource::title;

using A = std::array<std::string_view, movie_heading_line_count>;

// Row of a group of three flags (fields 28..45), and the column of each.
constexpr int group_row(int field) { return (field - 1) / 3 + 6; }
// Fields 28 to 45 fill six rows of three flags, so place follows from number. Field 35 gives row
// 34 / 3 + 6 = 17 and column 67 + 5 * (7 % 3) = 72, the middle flag of the third group.
constexpr int group_col(int field) { return 67 + 5 * ((field - 28) % 3); }

// Builds a row for one flag of a group of three, with the position computed and the width fixed at
// 9, so its heading lines and template must be nine characters wide. The label goes with the first
// flag of a group and is empty for the other two. The closing 0 is the option table number, which
// these writers do not use.
constexpr MovieColumn group_column(int field, std::string_view label, A heading,
                                   std::string_view tmpl, ColumnWriter write, ColumnSource source,
                                   const FieldSpec* f, const FieldSpec* second = nullptr) {
  return {label, group_row(field), group_col(field), 9, heading, tmpl, write, source, f, second, 0};
}

// The index is the field number, and the empty row 0 lets the print flags and the data names use
// the same numbers. Inserting or moving a row therefore renumbers the columns after it and must be
// matched in movie_column_data_name and in the group arithmetic above. The first heading line sets
// the printed width, so a template must produce as many characters as that line has. Row 1 has
// neither heading nor template because both depend on the title width.
const std::array<MovieColumn, movie_print_field_count + 1> columns{{
    {},
    // Page 2, left: fields 1..17 at rows 5..21, flag at column 31.
    {"MOVIE TITLE..............(35):",
     5,
     31,
     35,
     {},
     {},
     text_value_of,
     T,
     &title_field::movie_title},
    {"ITEM NUMBER...............(7):", 6, 31, 7, A{"   ITEM", "     NO", "  -----"}, "  #####",
     item_number},
    {"RATING....................(8):", 7, 31, 8, A{"        ", "  RATING", "  ------"},
     "  \\    \\", code_name_of, T, &title_field::rating_code, nullptr, 2},
    {"MAIN CATEGORY............(14):", 8, 31, 18,
     A{"                  ", "  CATEGORY        ", "  ----------------"}, "  \\              \\",
     code_name_of, T, &title_field::category_code, nullptr, 1},
    {"SUB-CATEGORY.............(14):", 9, 31, 18,
     A{"                  ", "  SUB-CATEGORY    ", "  ----------------"}, "  \\              \\",
     code_name_of, T, &title_field::subcategory_code, nullptr, 1},
    {"RUN TIME IN MINUTES.......(6):", 10, 31, 6, A{"   RUN", "  TIME", "  ----"}, "  ####",
     number_or_blanks, T, &title_field::run_time},
    {"YEAR MOVIE WAS MADE.......(6):", 11, 31, 6, A{"  YEAR", "  MADE", "  ----"}, "  ####",
     number_or_blanks, T, &title_field::year_made},
    {"MEDIA TYPE...............(14):", 12, 31, 14,
     A{"              ", "  MEDIA TYPE  ", "  ------------"}, "  \\          \\", code_name_of, M,
     &movie_field::media_type_code, nullptr, 3},
    {"STEREO (YES OR NO)........(8):", 13, 31, 8, A{"        ", "  STEREO", "  ------"},
     "  \\    \\", stereo},
    {"RENTAL PRICE CODE.........(7):", 14, 31, 7, A{"  PRICE", "   CODE", "  -----"}, "    !  ",
     text_value_of, M, &movie_field::rent_price_code},
    {"STARRING.................(22):", 15, 31, 22,
     A{"                      ", "  STARRING            ", "  --------------------"},
     "  \\                  \\", text_value_of, T, &title_field::starring},
    {"COMMENTS ABOUT TITLE.....(37):", 16, 31, 37,
     A{"                                     ", "  COMMENTS ABOUT TITLE               ",
       "  -----------------------------------"},
     "  \\                                 \\", text_value_of, T, &title_field::title_comments},
    {"TITLE NUMBER..............(7):", 17, 31, 7, A{"  TITLE", "     NO", "  -----"}, "  #####",
     number_value_of, M, &movie_field::title_number},
    {"NUMBER OF COPIES ON FILE..(8):", 18, 31, 8, A{"  NO. OF", "  COPIES", "  ------"}, "  ######",
     number_value_of, T, &title_field::copy_count},
    {"SHELF NUMBER OR COMMENTS.(22):", 19, 31, 17,
     A{"  SHELF ID NUMBER", "  OR COMMENTS    ", "  ---------------"}, "  \\             \\",
     text_value_of, M, &movie_field::shelf_comment},
    {"ITEM'S STATUS.............(6):", 20, 31, 6, A{"  ITEM", "  STAT", "  ----"}, "    ! ",
     text_value_of, M, &movie_field::item_status},
    {"ITEM STORE NUMBER LOCAL...(7):", 21, 31, 7, A{"  STORE", "  LOCAL", "  -----"}, "    !  ",
     store_local},
    // Page 2, right: fields 18..27 at rows 3..12, flag at column 72.
    {"RETAIL PRICE..................(9): ", 3, 72, 9, A{"   RETAIL", "    PRICE", "  -------"},
     "#####,.##", number_or_blanks, M, &movie_field::retail_price},
    {"CURRENT SALE PRICE............(9): ", 4, 72, 9, A{"     SALE", "    PRICE", "  -------"},
     "#####,.##", number_or_blanks, M, &movie_field::sale_price},
    {"PURCHASE PRICE................(9): ", 5, 72, 9, A{"    PURCH", "    PRICE", "  -------"},
     "#####,.##", number_or_blanks, M, &movie_field::purchase_price},
    {"LOWER LIMIT ON SALE PRICE.....(9): ", 6, 72, 9, A{"  LOW LIM", "    PRICE", "  -------"},
     "#####,.##", number_value_of, M, &movie_field::sale_price_floor},
    {"DEPRECIATION METHOD USED.....(15): ", 7, 72, 15,
     A{"  DEPRECIATION ", "  METHOD USED  ", "  -------------"}, "  \\           \\", code_name_of,
     M, &movie_field::depreciation_method, nullptr, 8},
    {"WHERE PURCHASED..............(15): ", 8, 72, 15,
     A{"  WHERE        ", "  PURCHASED    ", "  -------------"}, "  \\           \\", code_name_of,
     M, &movie_field::distributor_code, nullptr, 4},
    {"DATE PURCHASED...............(12): ", 9, 72, 12,
     A{"  DATE      ", "  PURCHASED ", "  ----------"}, "  \\        \\", text_value_of, M,
     &movie_field::date_purchased},
    {"DAYS SINCE PURCHASE...........(7): ", 10, 72, 7, A{"  SINCE", "  PURCH", "  -----"},
     "#######", days_since_date, M, &movie_field::date_purchased},
    {"DATE OF LAST RENT............(12): ", 11, 72, 12,
     A{"  DATE OF   ", "  LAST RENT ", "  ----------"}, "  \\        \\", text_value_of, M,
     &movie_field::date_last_rented},
    {"DAYS SINCE LAST RENT..........(7): ", 12, 72, 7, A{"  SINCE", "  LST R", "  -----"},
     "#######", days_since_date, M, &movie_field::date_last_rented},
    // Page 2, right: six groups of three (periods or levels A, B, C) at rows
    // 15..20, flags at columns 67, 72 and 77.
    group_column(28, "REQUESTED BUT OUT.......(9):", A{"  REQ BUT", "    OUT A", "  -------"},
                 "#########", number_value_of, T, &title_field::requested_but_out_a),
    group_column(29, "", A{"  REQ BUT", "    OUT B", "  -------"}, "#########", number_value_of, T,
                 &title_field::requested_but_out_b),
    group_column(30, "", A{"  REQ BUT", "    OUT C", "  -------"}, "#########", number_value_of, T,
                 &title_field::requested_but_out_c),
    group_column(31, "TOTAL RATING SCORE......(9):", A{"  TOT RAT", "  SCORE A", "  -------"},
                 "#########", number_value_of, T, &title_field::rating_score_a),
    group_column(32, "", A{"  TOT RAT", "  SCORE B", "  -------"}, "#########", number_value_of, T,
                 &title_field::rating_score_b),
    group_column(33, "", A{"  TOT RAT", "  SCORE C", "  -------"}, "#########", number_value_of, T,
                 &title_field::rating_score_c),
    group_column(34, "TOTAL RATING RESPONSES..(9):", A{"    TOTAL", "  RSPNS A", "  -------"},
                 "#########", number_value_of, T, &title_field::rating_responses_a),
    group_column(35, "", A{"    TOTAL", "  RSPNS B", "  -------"}, "#########", number_value_of, T,
                 &title_field::rating_responses_b),
    group_column(36, "", A{"    TOTAL", "  RSPNS C", "  -------"}, "#########", number_value_of, T,
                 &title_field::rating_responses_c),
    group_column(37, "RATING CARD AVERAGE.....(9):", A{"   RATING", "   AVRG A", "  -------"},
                 "######.##", rating_average, T, &title_field::rating_score_a,
                 &title_field::rating_responses_a),
    group_column(38, "", A{"   RATING", "   AVRG B", "  -------"}, "######.##", rating_average, T,
                 &title_field::rating_score_b, &title_field::rating_responses_b),
    group_column(39, "", A{"   RATING", "   AVRG C", "  -------"}, "######.##", rating_average, T,
                 &title_field::rating_score_c, &title_field::rating_responses_c),
    group_column(40, "TOTAL TIMES RENTED......(9):", A{"    TIMES", "  RENTD A", "  -------"},
                 "#########", number_value_of, M, &movie_field::times_rented_a),
    group_column(41, "", A{"    TIMES", "  RENTD B", "  -------"}, "#########", number_value_of, M,
                 &movie_field::times_rented_b),
    group_column(42, "", A{"    TIMES", "  RENTD C", "  -------"}, "#########", number_value_of, M,
                 &movie_field::times_rented_c),
    group_column(43, "TOTAL DOLLARS GENERATED.(9):", A{"    TOTAL", "  DLLRS A", "  -------"},
                 "#####,.##", number_value_of, M, &movie_field::dollars_generated_a),
    group_column(44, "", A{"    TOTAL", "  DLLRS B", "  -------"}, "#####,.##", number_value_of, M,
                 &movie_field::dollars_generated_b),
    group_column(45, "", A{"    TOTAL", "  DLLRS C", "  -------"}, "#####,.##", number_value_of, M,
                 &movie_field::dollars_generated_c),
}};

}  // namespace

// Looks a code up in one of the session's option tables and gives an empty name when the code is
// outside it. Only the code is checked, so `list` must be a valid table number.
std::string_view ColumnContext::code_name(int list, double code_value) const {
  // A code as the fields hold it, a whole number in range, is its own place.
  long code =
      static_cast<long>(code_value >= 0 && code_value < selection_code_count ? code_value : -1);
  // The range test above comes before the cast because converting a double that does not fit a
  // long is undefined. A code of 2 passes straight through; 2.4 is cut to 2, differs from the
  // original and goes to whole_number; a negative or too large code becomes -1 first and is then
  // converted here as well.
  if (static_cast<double>(code) != code_value) code = whole_number(code_value);
  // Repeated after the conversion, since whole_number may return a value outside the table and the
  // indexing below does not check.
  if (code < 0 || code >= selection_code_count) return {};
  return session.state
      .option_tables[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)];
}

// Text that is not ten characters long after trimming counts as no date and gives 0, the same
// result as today's date. A date later than today gives a negative count.
double ColumnContext::days_since(std::string_view date_text) const {
  if (trim_program_text(session, date_text).size() != 10) return 0;
  return session.today_number - day_number_of(date_text);
}

const std::array<MovieColumn, movie_print_field_count + 1>& movie_columns() { return columns; }

// The names are listed in the order of the columns table and must stay in step with it: field 37
// is rating_average_a in both. A field number outside the table gives an empty name, and so does
// 0.
std::string_view movie_column_data_name(int field) {
  static constexpr std::array<std::string_view, movie_print_field_count + 1> names{
      "",
      "title",
      "item_number",
      "rating",
      "category",
      "sub_category",
      "run_time",
      "year_made",
      "media_type",
      "stereo",
      "rent_price_code",
      "starring",
      "title_comments",
      "title_number",
      "copies",
      "shelf_comment",
      "item_status",
      "store_local",
      "retail_price",
      "sale_price",
      "purchase_price",
      "sale_price_floor",
      "depreciation_method",
      "where_purchased",
      "date_purchased",
      "days_since_purchase",
      "date_last_rented",
      "days_since_last_rent",
      "requested_but_out_a",
      "requested_but_out_b",
      "requested_but_out_c",
      "rating_score_a",
      "rating_score_b",
      "rating_score_c",
      "rating_responses_a",
      "rating_responses_b",
      "rating_responses_c",
      "rating_average_a",
      "rating_average_b",
      "rating_average_c",
      "times_rented_a",
      "times_rented_b",
      "times_rented_c",
      "dollars_generated_a",
      "dollars_generated_b",
      "dollars_generated_c"};
  return field >= 1 && field <= movie_print_field_count ? names[static_cast<std::size_t>(field)]
                                                        : std::string_view();
}

// Gives the column's value to the data file without template or padding. The branches follow the
// writer's address, so a new writer needs a branch of its own here; without one its column would
// add no value at all.
void add_movie_column_data(const ColumnContext& context, const MovieColumn& c,
                           const ListingEntry& e, DataFile& data) {
  if (c.write == text_value_of) {
    const std::string_view text = field_of(c, e, *c.field);
    // A date field holding a whole date gives it as ISO 8601.
    const std::string iso =
        (c.field == &movie_field::date_purchased || c.field == &movie_field::date_last_rented)
            ? data_date(text.substr(0, 10))
            : std::string();
    // An empty result covers both ordinary text fields and date fields that data_date could not
    // convert, so a partly filled date goes out as it stands and is not lost.
    if (iso.empty()) {
      data.text(text);
    } else {
      data.value(iso);
    }
  } else if (c.write == number_value_of || c.write == number_or_blanks) {
    // Columns that print blanks for zero give a plain 0 here.
    data.number(number_of(c, e, *c.field));
  } else if (c.write == code_name_of) {
    data.text(context.code_name(c.code_list, number_of(c, e, *c.field)));
  } else if (c.write == days_since_date) {
    data.number(context.days_since(field_of(c, e, *c.field)));
  } else if (c.write == rating_average) {
    const auto count = static_cast<float>(number_of(c, e, *c.second_field));
    // The same single-precision division as in rating_average, with 0 for no responses, but passed
    // on directly and not by way of its short text.
    data.number(count != 0 ? static_cast<float>(number_of(c, e, *c.field)) / count : 0.0f);
  } else if (c.write == item_number) {
    data.number(static_cast<double>(movie_number_base + e.record_number));
  } else if (c.write == stereo) {
    data.value(e.movie.is_stereo() ? "STEREO" : "");
  } else if (c.write == store_local) {
    const std::string_view status = e.movie.item_status();
    const long store = whole_number(numeric_field_value(status));
    // Outside 1 to 9 the value is empty, where the printed column has one blank.
    data.text(store >= 1 && store <= 9 ? status : std::string_view());
  }
}

// Works out once, from the options, which movie fields a run uses as text and which as numbers, so
// that the decoding done for each record can skip the rest. A field may be marked more than once
// without harm, since marking only sets a flag.
MovieFieldNeeds movie_field_needs(const MovieListOptions& options,
                                  const MovieListChoices& choices) {
  MovieFieldNeeds needs;
  auto text = [&](const FieldSpec& field) { needs.text[movie_field_index(field)] = true; };
  auto number = [&](const FieldSpec& field) { needs.number[movie_field_index(field)] = true; };
  // What every run reads: the title, and the totals.
  for (const FieldSpec* field :
       {&movie_field::title_number, &movie_field::retail_price, &movie_field::sale_price,
        &movie_field::purchase_price, &movie_field::times_rented_a, &movie_field::times_rented_b,
        &movie_field::times_rented_c, &movie_field::dollars_generated_a,
        &movie_field::dollars_generated_b, &movie_field::dollars_generated_c}) {
    number(*field);
  }
  // The headings of a media type or rent price code group.
  for (long sort : {choices.main_sort, choices.sub_sort}) {
    // Marked even when the column itself is not chosen. The media type is wanted as a number and
    // the rent price code as text, matching how their columns read them.
    if (sort == movie_sort::media_type) number(movie_field::media_type_code);
    if (sort == movie_sort::rent_price_code) text(movie_field::rent_price_code);
  }
  for (int field = 1; field <= movie_print_field_count; ++field) {
    // A column counts as chosen just when its flag is exactly "Y"; a blank or a lower-case "y"
    // leaves it out.
    if (options.movie_print_flags[static_cast<std::size_t>(field)] != "Y") continue;
    const MovieColumn& c = columns[static_cast<std::size_t>(field)];
    // These two writers read fields that their table rows do not name, so they are handled before
    // the test for a missing field skips the row.
    if (c.write == stereo) text(movie_field::stereo_flag);
    if (c.write == store_local) text(movie_field::item_status);
    if (c.source != ColumnSource::movie || c.field == nullptr) continue;
    // A day count starts from the text of the date, so it marks text and not a number. What falls
    // to the other branch is plain numbers and codes to be named.
    if (c.write == text_value_of || c.write == days_since_date) {
      text(*c.field);
    } else {
      number(*c.field);
      if (c.second_field != nullptr) number(*c.second_field);
    }
  }
  return needs;
}

// The counterpart of movie_field_needs for the title record, covering numbers only.
TitleNumberNeeds title_number_needs(const MovieListOptions& options) {
  TitleNumberNeeds needs{};
  for (int field = 1; field <= movie_print_field_count; ++field) {
    if (options.movie_print_flags[static_cast<std::size_t>(field)] != "Y") continue;
    const MovieColumn& c = columns[static_cast<std::size_t>(field)];
    // Text columns are left out because field_of takes their text straight from the title record.
    // Option codes stay in, as code_name_of looks them up by number.
    if (c.source != ColumnSource::title || c.field == nullptr || c.write == text_value_of) continue;
    needs[title_field_index(*c.field)] = true;
    // An average needs its divisor too: choosing field 37 marks both the level A score and the
    // level A responses.
    if (c.second_field != nullptr) needs[title_field_index(*c.second_field)] = true;
  }
  return needs;
}

// Call this once the title record is in the entry and before the writers run. Slots that are not
// needed are left untouched, so they may hold figures from an earlier record if the entry is used
// again.
void read_title_numbers(const TitleNumberNeeds& needs, ListingEntry& entry) {
  for (std::size_t k = 0; k < title_field_count; ++k) {
    if (needs[k]) {
      // The slot number is also the place in the record layout, so title_field_index must number
      // the fields in the order of title_record_layout.
      entry.title_numbers[k] = numeric_field_value(entry.title.field(title_record_layout[k]));
    }
  }
}

// Does for the movie record what read_title_numbers does for the title, under the same order of
// calls. The text marks in `needs` play no part here.
void read_movie_numbers(const MovieFieldNeeds& needs, ListingEntry& entry) {
  for (std::size_t k = 0; k < movie_field_count; ++k) {
    if (needs.number[k]) {
      entry.movie_numbers[k] = numeric_field_value(entry.movie.field(movie_record_layout[k]));
    }
  }
}

std::array<int, movie_print_field_count + 1> movie_column_default_widths(int title_width) {
  std::array<int, movie_print_field_count + 1> widths{};
  for (std::size_t field = 1; field < widths.size(); ++field) widths[field] = columns[field].width;
  // The run's own title width replaces the 35 of the table. Slot 0 stays 0, as no column has that
  // number.
  widths[1] = title_width;
  return widths;
}

std::string movie_column_label(int field, int title_width) {
  if (field < 1 || field > movie_print_field_count) return {};
  // The label shows the title width in force, not the table's fixed 35. Other labels come from the
  // table, and those of the second and third flag of a group are empty.
  if (field == 1) {
    return "MOVIE TITLE..............(" + number_text(static_cast<float>(title_width)) + "):";
  }
  return std::string(columns[static_cast<std::size_t>(field)].label);
}

std::array<std::string, movie_heading_line_count> movie_column_headings(int field,
                                                                        int title_width) {
  if (field == 1) {
    // A negative width is raised to 0, because as an unsigned count it would ask for an enormous
    // string.
    const std::size_t width = static_cast<std::size_t>(std::max(title_width, 0));
    std::string second = "  MOVIE TITLE";
    // "MOVIE TITLE" has 11 characters, so the rest of the width is filled with blanks. At width
    // 35, 13 characters plus 24 blanks make 37, the length of the other two lines.
    if (width > 11) second.append(width - 11, ' ');
    return {std::string(width + 2, ' '), second, "  " + std::string(width, '-')};
  }
  if (field < 2 || field > movie_print_field_count) return {};
  const MovieColumn& column = columns[static_cast<std::size_t>(field)];
  return {std::string(column.heading[0]), std::string(column.heading[1]),
          std::string(column.heading[2])};
}

// The characters a column takes on the line, including the blanks that part it from its neighbour.
// For the title this is two more than the title width, so 35 gives 37. An unknown field takes no
// room.
int movie_column_print_width(int field, int title_width) {
  if (field == 1) return title_width + 2;
  if (field < 2 || field > movie_print_field_count) return 0;
  return static_cast<int>(columns[static_cast<std::size_t>(field)].heading[0].size());
}

std::string movie_column_template(int field, int title_width) {
  if (field == 1) {
    // In a formatted print the two backslashes count as part of the text field, hence the width
    // less 2 between them: 35 gives 33 blanks and a field of 35, after two leading blanks. The
    // field cannot get narrower than the two backslashes, so widths below 2 still print two
    // characters.
    return "  \\" + std::string(static_cast<std::size_t>(std::max(title_width - 2, 0)), ' ') + "\\";
  }
  if (field < 2 || field > movie_print_field_count) return {};
  return std::string(columns[static_cast<std::size_t>(field)].tmpl);
}

}  // namespace qvm
