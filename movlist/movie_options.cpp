/*
 * Converts the form's option texts into the typed values one listing run works from; it checks no
 * ranges and leaves the options unchanged.
 */
#include "movlist/movie_options.h"

#include "common/files/record_file.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"

namespace qvm {

MovieListChoices movie_list_choices(const MovieListOptions& options) {
  const auto number = [&](MovieOption o) { return whole_number(text_value(options.option(o))); };
  // The match is exact: an empty text or a lower-case "y" gives false.
  const auto is = [&](MovieOption o, const char* text) { return options.option(o) == text; };
  MovieListChoices c;
  c.main_sort = number(MovieOption::main_sort);
  c.sub_sort = number(MovieOption::sub_sort);
  c.first_movie = number(MovieOption::first_movie);
  c.last_movie = number(MovieOption::last_movie);
  c.added_before_day = day_number_of(options.option(MovieOption::added_before));
  c.added_after_day = day_number_of(options.option(MovieOption::added_after));
  c.item_number_order = is(MovieOption::main_sort, "6");
  // The sense is reversed: "N" to printing duplicates turns merging on.
  c.merge_duplicate_titles = is(MovieOption::duplicate_titles, "N");
  c.in_sub_category_also = is(MovieOption::in_sub_category_also, "Y");
  // Only "N" drops a status, so a blank option keeps its copies in the listing.
  c.drop_in = is(MovieOption::include_in, "N");
  c.drop_out = is(MovieOption::include_out, "N");
  c.drop_sold = is(MovieOption::include_sold, "N");
  c.drop_damaged = is(MovieOption::include_damaged, "N");
  c.headings = is(MovieOption::headings, "Y");
  c.condensed = is(MovieOption::condensed, "Y");
  c.special = is(MovieOption::special, "Y");
  c.eight_lines_per_inch = is(MovieOption::lines_per_inch, "8");
  // Not limited here; movie_page_layout brings it into 1 to 3, so 5 gives three columns and 0
  // gives one.
  c.columns_across = number(MovieOption::columns_across);
  return c;
}

}  // namespace qvm
