#include "movlist/selected_copies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movlist/movie_report.h"
#include "movlist/movie_selection.h"
#include "tests/fixtures/movlist/listing_fixture.h"

namespace qvm {
namespace {

using namespace listing_fixture;

// Field texts of every kind the files may hold: plain numbers, blanks, the
// largest a field can hold, and texts the quick reading leaves to the
// general one (signs, exponents, a second point, letters).
const std::vector<std::string> field_texts = {
    "",     "0",     "7",    "12.50", " 19.95", "  3  ", "999", "9999999", ".5",  "5.",
    "1.2.3", "-5",   "+7",   "1E3",   "12AB",   "XX",    "0.000001",      "   . ", "1 2"};

// A record whose every field holds text `k` of the list (cut to the field).
MovieRecord record_of_texts(std::size_t k) {
  MovieRecord record;
  for (std::size_t f = 0; f < movie_field_count; ++f) {
    record.set(movie_record_layout[f], field_texts[(k + f) % field_texts.size()]);
  }
  return record;
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SelectedCopyValues, GivesBackWhatTheWholeRecordsGive) {
  MovieFieldNeeds needs;
  // Every field, as text and as number: every width packs and unpacks.
  needs.text.fill(true);
  needs.number.fill(true);
  MovieFieldNeeds some;  // a few fields only: the others stay blank
  some.text[movie_field_index(movie_field::item_status)] = true;
  some.number[movie_field_index(movie_field::retail_price)] = true;
  some.number[movie_field_index(movie_field::title_number)] = true;

  // Record numbers with gaps across several words of the bitmap, one of
  // them added twice (a copy entered again under its sub-category).
  const std::vector<long> kept = {5, 6, 7, 70, 71, 200, 200, 263, 264, 1000};
  for (const MovieFieldNeeds& n : {needs, some}) {
    SelectedCopyValues values(n);
    values.reserve(1000);
    std::vector<MovieRecord> records;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      records.push_back(record_of_texts(k));
      values.add(kept[k], records.back().bytes);
    }
    EXPECT_EQ(values.copies(), 9);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (k > 0 && kept[k] == kept[k - 1]) continue;  // the first add is kept
      ListingEntry from_values;
      ASSERT_TRUE(values.fill(kept[k], from_values)) << kept[k];
      ListingEntry from_record;
      from_record.movie = records[k];
      read_movie_numbers(n, from_record);
      for (std::size_t f = 0; f < movie_field_count; ++f) {
        const FieldSpec& field = movie_record_layout[f];
        if (n.number[f]) {
          EXPECT_TRUE(same_double(from_values.movie_numbers[f], from_record.movie_numbers[f]))
              << "record " << kept[k] << " field " << field.name << " ["
              << records[k].field(field) << "]";
        }
        const std::string expected =
            n.text[f] ? std::string(records[k].field(field)) : std::string(field.width, ' ');
        EXPECT_EQ(from_values.movie.field(field), expected)
            << "record " << kept[k] << " field " << field.name;
      }
    }
    ListingEntry entry;
    for (long missing : {0L, 4L, 8L, 69L, 199L, 201L, 265L, 999L, 1001L}) {
      EXPECT_FALSE(values.fill(missing, entry)) << missing;
    }
  }
}

// Texts a field repeats are read once and remembered; a field whose texts
// are all different (title numbers) stops remembering. Either way every
// copy gives back its own numbers.
TEST(SelectedCopyValues, RepeatedAndDistinctTextsGiveTheirOwnNumbers) {
  MovieFieldNeeds needs;
  needs.number[movie_field_index(movie_field::retail_price)] = true;
  needs.number[movie_field_index(movie_field::times_rented_a)] = true;
  needs.number[movie_field_index(movie_field::title_number)] = true;
  const std::vector<std::string> prices = {"19.95", " 7.5", "19.95", "1 2", "-5", "0.99", "19.9"};
  const long count = 10'000;
  SelectedCopyValues values(needs);
  values.reserve(count);
  std::vector<MovieRecord> records;
  for (long r = 1; r <= count; ++r) {
    MovieRecord record;
    record.set(movie_field::retail_price, prices[static_cast<std::size_t>(r) % prices.size()]);
    record.set(movie_field::times_rented_a, std::to_string(r % 3));
    record.set(movie_field::title_number, std::to_string(r));
    values.add(r, record.bytes);
    records.push_back(record);
  }
  for (long r = 1; r <= count; ++r) {
    ListingEntry from_values;
    ASSERT_TRUE(values.fill(r, from_values));
    ListingEntry from_record;
    from_record.movie = records[static_cast<std::size_t>(r - 1)];
    read_movie_numbers(needs, from_record);
    for (const FieldSpec* field :
         {&movie_field::retail_price, &movie_field::times_rented_a, &movie_field::title_number}) {
      ASSERT_TRUE(same_double(from_values.movie_number(*field), from_record.movie_number(*field)))
          << "record " << r << " " << field->name;
    }
  }
}

TEST(SelectedCopyValues, KeptOnlyOutsideNetworkModeAndWithinTheBudget) {
  MovieListOptions options = start_options(2000);
  select_fields(options, {1, 2, 16});
  const MovieFieldNeeds few = movie_field_needs(options, movie_list_choices(options));
  for (int field = 1; field <= movie_print_field_count; ++field) select_fields(options, {field});
  const MovieFieldNeeds all = movie_field_needs(options, movie_list_choices(options));
  const std::size_t few_bytes = SelectedCopyValues(few).bytes_per_copy();
  const std::size_t all_bytes = SelectedCopyValues(all).bytes_per_copy();
  EXPECT_LT(few_bytes, all_bytes);
  const long fits = static_cast<long>(kept_values_budget / few_bytes);
  EXPECT_TRUE(kept_values_for_run(few, false, fits).has_value());
  EXPECT_FALSE(kept_values_for_run(few, false, fits + 1).has_value());
  EXPECT_FALSE(kept_values_for_run(few, true, 10).has_value());
  EXPECT_TRUE(kept_values_for_run(all, false, 10).has_value());
  EXPECT_FALSE(kept_values_for_run(all, false, fits).has_value());
}

// The listing printed from the values the selection pass kept and the one
// printed from the records read again are the same bytes, with every column,
// headings of the copy fields' groups and the totals of odd field texts.
TEST(SelectedCopyValues, ListingIsTheSameAsFromTheRecords) {
  std::vector<TitleRecord> titles = {make_title({"ALIEN", 4, 5, 2}),
                                     make_title({"BAMBI", 1, 6}),
                                     make_title({"CASABLANCA", 2, 3, 1})};
  std::vector<MovieRecord> copies;
  for (std::size_t k = 0; k < 24; ++k) {
    MovieRecord copy = record_of_texts(k);
    copy.set(movie_field::media_type_code, std::to_string(1 + k % 4));
    copy.set(movie_field::rent_price_code, std::string(1, static_cast<char>('A' + k % 3)));
    copy.set(movie_field::item_status, k % 5 == 0 ? "O" : "I");
    copy.set(movie_field::title_number, std::to_string(1 + k % 3));
    copy.set(movie_field::stereo_flag, k % 2 == 0 ? "Y" : "N");
    copy.set(movie_field::date_purchased, k % 4 == 0 ? "02-11-1992" : "1.5");
    copies.push_back(copy);
  }
  for (const char* main_sort : {"3", "4", "5"}) {
    std::string printed[2];
    MovieListTotals totals[2];
    for (int from_values = 0; from_values < 2; ++from_values) {
      ListingSession run;
      run.store(titles, copies);
      MovieListOptions options = start_options(1000 + static_cast<long>(copies.size()));
      options.option(MovieOption::main_sort) = main_sort;
      options.option(MovieOption::sub_sort) = "4";
      options.option(MovieOption::duplicate_titles) = "Y";
      options.option(MovieOption::condensed) = "Y";
      for (int field = 1; field <= movie_print_field_count; ++field) select_fields(options, {field});
      const MovieListChoices choices = movie_list_choices(options);
      std::optional<SelectedCopyValues> values;
      if (from_values == 1) values.emplace(movie_field_needs(options, choices));
      const long n = select_movies(run.session, options, choices, run.files,
                                   values ? &*values : nullptr);
      ASSERT_EQ(n, 24);
      sort_hold_file(run.session, run.files, n);
      movie_print_run(run.session, run.printer, options, choices, totals[from_values], run.files,
                      n, values ? &*values : nullptr);
      printed[from_values] = run.printed();
    }
    EXPECT_FALSE(printed[0].empty());
    EXPECT_TRUE(printed[0] == printed[1]) << "main sort " << main_sort;
    EXPECT_EQ(totals[0].retail_total, totals[1].retail_total);
    EXPECT_EQ(totals[0].dollars_c, totals[1].dollars_c);
  }
}

}  // namespace
}  // namespace qvm
