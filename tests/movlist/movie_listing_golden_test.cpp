// The movie listing printed from a small fixture store in every way the
// golden files hold, compared byte for byte, and its data file against the
// printed entries.
#include "movlist/movie_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/values/basic_error.h"
#include "common/values/cp437.h"
#include "common/values/print_using.h"
#include "movlist/movie_form.h"
#include "movlist/movie_selection.h"
#include "movlist/selected_copies.h"
#include "tests/fixtures/movlist/listing_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/golden.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

using O = MovieOption;

using namespace listing_fixture;

// The fixture store of the golden listings: 18 titles, 45 copies.
struct GoldenTitle {
  // Text that the loader compares with REMOVED to recognise a deleted entry. The first two titles
  // agree in their first 19 characters, THE ADVENTURES OF B, and part at the 20th, so a key cut at
  // 19 characters can't tell them apart.
  const char* title;
  // Plain numbers that the loader turns into text, so the 0 run time and 0 year of HALLOWEEN reach
  // the record as "0", not as an empty field.
  int rating, category, subcategory, run_time, year;
  const char* starring;
  const char* comments;
  // Month, day and year text handed on as it stands. NO DATE ON FILE carries ten blanks here, the
  // width of a full date, which keeps a title without a date among the printed cases.
  const char* date_added;
  // Index 0, 1 and 2 of these arrays go to the record fields ending in _a, _b and _c, so the three
  // arrays must stay in the same period order.
  int requested[3], score[3], responses[3];
};

// The position in this array is what a copy refers to, counted from 1: BUCKAROO is 1, ALIENS is 3
// and the REMOVED entry is 18. A title inserted in the middle would silently attach the later
// copies to other titles, so new ones belong at the end. A change to a value here may also change
// the golden files.
const GoldenTitle golden_titles[] = {
    {"THE ADVENTURES OF BUCKAROO BANZAI",
     2,
     5,
     1,
     103,
     1984,
     "PETER WELLER",
     "CULT CLASSIC",
     "04-02-1990",
     {2, 0, 1},
     {14, 0, 9},
     {4, 0, 2}},
    {"THE ADVENTURES OF BARON MUNCHAUSEN",
     2,
     2,
     0,
     126,
     1988,
     "JOHN NEVILLE",
     "",
     "05-20-1990",
     {0, 1, 0},
     {7, 3, 0},
     {2, 1, 0}},
    {"ALIENS",
     4,
     5,
     4,
     137,
     1986,
     "SIGOURNEY WEAVER",
     "SEQUEL TO ALIEN",
     "01-10-1989",
     {5, 3, 2},
     {40, 31, 12},
     {9, 7, 3}},
    {"BACK TO THE FUTURE",
     2,
     2,
     5,
     116,
     1985,
     "MICHAEL J. FOX",
     "",
     "03-15-1988",
     {3, 2, 4},
     {22, 18, 25},
     {5, 4, 6}},
    {"CASABLANCA",
     5,
     3,
     0,
     102,
     1942,
     "HUMPHREY BOGART",
     "BLACK AND WHITE",
     "11-01-1988",
     {0, 0, 0},
     {9, 0, 0},
     {2, 0, 0}},
    {"DIE HARD",
     4,
     1,
     0,
     132,
     1988,
     "BRUCE WILLIS",
     "",
     "08-12-1989",
     {6, 4, 1},
     {33, 20, 4},
     {7, 5, 1}},
    {"E.T. THE EXTRA-TERRESTRIAL",
     2,
     6,
     5,
     115,
     1982,
     "HENRY THOMAS",
     "FAMILY FAVOURITE",
     "09-30-1988",
     {1, 0, 0},
     {10, 0, 0},
     {2, 0, 0}},
    {"GHOSTBUSTERS",
     2,
     2,
     4,
     105,
     1984,
     "BILL MURRAY",
     "",
     "02-02-1989",
     {2, 2, 2},
     {12, 12, 12},
     {3, 3, 3}},
    {"THE GOOD, THE BAD AND THE UGLY",
     4,
     7,
     0,
     161,
     1966,
     "CLINT EASTWOOD",
     "WIDESCREEN EDITION",
     "06-06-1990",
     {0, 0, 1},
     {0, 0, 4},
     {0, 0, 1}},
    {"HALLOWEEN",
     4,
     4,
     0,
     0,
     0,
     "JAMIE LEE CURTIS",
     "",
     "10-20-1989",
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"THE LITTLE MERMAID",
     1,
     6,
     8,
     83,
     1989,
     "",
     "DISNEY",
     "11-17-1992",
     {8, 6, 0},
     {50, 41, 0},
     {10, 9, 0}},
    {"PLATOON",
     4,
     3,
     1,
     120,
     1986,
     "CHARLIE SHEEN",
     "",
     "07-01-1992",
     {1, 1, 1},
     {8, 7, 6},
     {2, 2, 2}},
    {"ROBOCOP",
     4,
     1,
     5,
     102,
     1987,
     "PETER WELLER",
     "",
     "12-24-1987",
     {2, 1, 0},
     {15, 8, 0},
     {4, 2, 0}},
    {"THE SOUND OF MUSIC",
     1,
     8,
     0,
     174,
     1965,
     "JULIE ANDREWS",
     "2 TAPES",
     "02-14-1987",
     {0, 0, 0},
     {5, 0, 0},
     {1, 0, 0}},
    {"WHO FRAMED ROGER RABBIT",
     2,
     2,
     6,
     104,
     1988,
     "BOB HOSKINS",
     "",
     "10-04-1988",
     {4, 3, 2},
     {28, 19, 11},
     {6, 4, 3}},
    {"TOP GUN",
     2,
     1,
     0,
     110,
     1986,
     "TOM CRUISE",
     "",
     "06-01-1993",
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"NO DATE ON FILE",
     3,
     3,
     0,
     90,
     1991,
     "",
     "ADDED WITHOUT A DATE",
     "          ",
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"REMOVED", 1, 1, 0, 0, 0, "", "", "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

struct GoldenCopy {
  // Position in golden_titles counted from 1, not an array index: 6 is DIE HARD. The value 18
  // refers to the removed title, so one copy has no live title behind it.
  int title;
  // The table uses I, O, S, D, the digits 2 and 3, and one blank, so that the include options of
  // the golden cases have copies to let in or leave out.
  const char* status;
  int media;
  // One copy has a single blank here, which gives the sort by price code a copy without a code.
  const char* price_code;
  const char* stereo;
  int distributor;
  // Not uniformly formed on purpose of coverage: most rows hold a ten-character date, one is empty
  // and one is the short form 1-2-90, which is handed to the record unchanged.
  const char* purchased;
  // The money columns are text and go to the record without a number conversion here, so "5" and
  // "59.95" arrive exactly as written in the table.
  const char* cost;
  const char* retail;
  const char* sale;
  const char* floor;
  int method;
  const char* shelf;
  const char* last_rented;
  // The three counts belong to the same periods as the three dollar texts below: rents[0] and
  // dollars[0] both go to fields ending in _a, and so on to _c.
  int rents[3];
  const char* dollars[3];
};

// The rows become records in this order, and the copies of one title are deliberately not all
// together: DIE HARD has four rows in the middle and another near the end, so the listing can't
// lean on file order for grouping. The array's size also sets the highest movie number, 1000 + 45
// = 1045, so adding a row moves that limit too.
const GoldenCopy golden_copies[] = {
    {1,
     "I",
     1,
     "A",
     "Y",
     1,
     "05-01-1990",
     "59.95",
     "89.95",
     "19.95",
     "9.95",
     2,
     "A-12",
     "06-10-1993",
     {3, 8, 11},
     {"7.50", "20", "27.5"}},
    {1,
     "O",
     1,
     "A",
     "Y",
     1,
     "05-01-1990",
     "59.95",
     "89.95",
     "19.95",
     "9.95",
     2,
     "A-12",
     "06-14-1993",
     {4, 7, 10},
     {"10", "17.5", "25"}},
    {2,
     "I",
     1,
     "B",
     "N",
     2,
     "06-12-1990",
     "64.95",
     "79.95",
     "14.95",
     "5",
     3,
     "C-3",
     "05-30-1993",
     {1, 2, 5},
     {"2.5", "5", "12.5"}},
    {3,
     "I",
     1,
     "A",
     "Y",
     3,
     "02-01-1989",
     "69.95",
     "89.95",
     "0",
     "0",
     1,
     "S-1",
     "06-13-1993",
     {6, 12, 15},
     {"15", "30", "37.5"}},
    {3,
     "O",
     2,
     "A",
     "N",
     3,
     "02-01-1989",
     "69.95",
     "89.95",
     "0",
     "0",
     1,
     "S-1 BETA",
     "06-12-1993",
     {2, 3, 4},
     {"5", "7.5", "10"}},
    {3,
     "S",
     1,
     "A",
     "Y",
     3,
     "02-01-1989",
     "69.95",
     "89.95",
     "12",
     "8",
     4,
     "",
     "01-05-1993",
     {0, 1, 9},
     {"0", "2.5", "22.5"}},
    {4,
     "I",
     1,
     "A",
     "Y",
     1,
     "04-01-1988",
     "79.95",
     "89.95",
     "9.95",
     "4.95",
     2,
     "C-1",
     "06-11-1993",
     {5, 9, 14},
     {"12.5", "22.5", "35"}},
    {4,
     "O",
     1,
     "A",
     "Y",
     1,
     "04-01-1988",
     "79.95",
     "89.95",
     "9.95",
     "4.95",
     2,
     "C-1",
     "06-15-1993",
     {6, 9, 13},
     {"15", "22.5", "32.5"}},
    {4,
     "O",
     3,
     "C",
     "Y",
     4,
     "09-15-1990",
     "34.95",
     "39.95",
     "0",
     "0",
     1,
     "LASER 4",
     "06-01-1993",
     {1, 2, 3},
     {"3", "6", "9"}},
    {5,
     "I",
     1,
     "D",
     "N",
     2,
     "12-01-1988",
     "29.95",
     "19.95",
     "9.95",
     "2",
     3,
     "D-7",
     "03-03-1993",
     {0, 1, 2},
     {"0", "1.99", "3.98"}},
    {6,
     "I",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "A-1",
     "06-14-1993",
     {5, 10, 16},
     {"12.5", "25", "40"}},
    {6,
     "O",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "A-1",
     "06-13-1993",
     {7, 11, 17},
     {"17.5", "27.5", "42.5"}},
    {6,
     "D",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "0",
     "0",
     1,
     "A-1 DAMAGED",
     "02-02-1992",
     {0, 0, 8},
     {"0", "0", "20"}},
    {6,
     "2",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "STORE 2",
     "06-01-1993",
     {2, 5, 9},
     {"5", "12.5", "22.5"}},
    {7,
     "I",
     1,
     "B",
     "N",
     2,
     "10-15-1988",
     "24.95",
     "24.95",
     "12.95",
     "6",
     4,
     "K-2",
     "06-09-1993",
     {2, 4, 7},
     {"3", "6", "10.5"}},
    {7,
     "O",
     2,
     "B",
     "N",
     2,
     "10-15-1988",
     "24.95",
     "24.95",
     "12.95",
     "6",
     4,
     "K-2 BETA",
     "06-11-1993",
     {1, 3, 5},
     {"1.5", "4.5", "7.5"}},
    {8,
     "I",
     1,
     "C",
     "Y",
     3,
     "03-01-1989",
     "19.95",
     "29.95",
     "7.95",
     "3",
     3,
     "C-8",
     "05-21-1993",
     {1, 2, 4},
     {"1.5", "3", "6"}},
    {8,
     "I",
     1,
     "C",
     "Y",
     3,
     "03-01-1989",
     "19.95",
     "29.95",
     "7.95",
     "3",
     3,
     "C-8",
     "04-30-1993",
     {0, 2, 3},
     {"0", "3", "4.5"}},
    {9,
     "I",
     1,
     "D",
     "N",
     4,
     "07-01-1990",
     "39.95",
     "49.95",
     "0",
     "0",
     1,
     "W-1",
     "12-12-1992",
     {0, 0, 1},
     {"0", "0", "1.99"}},
    {10,
     "I",
     1,
     "B",
     "N",
     2,
     "",
     "49.95",
     "59.95",
     "0",
     "0",
     0,
     "H-3",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {10,
     "O",
     1,
     "B",
     "N",
     2,
     "1-2-90",
     "49.95",
     "59.95",
     "0",
     "0",
     0,
     "H-3",
     "10-31-1992",
     {0, 1, 1},
     {"0", "2.5", "2.5"}},
    {11,
     "I",
     1,
     "A",
     "Y",
     1,
     "11-20-1992",
     "24.95",
     "26.95",
     "0",
     "0",
     1,
     "K-1",
     "06-14-1993",
     {9, 14, 0},
     {"22.5", "35", "0"}},
    {11,
     "O",
     1,
     "A",
     "Y",
     1,
     "11-20-1992",
     "24.95",
     "26.95",
     "0",
     "0",
     1,
     "K-1",
     "06-15-1993",
     {10, 12, 0},
     {"25", "30", "0"}},
    {11,
     "O",
     1,
     "A",
     "Y",
     1,
     "11-20-1992",
     "24.95",
     "26.95",
     "0",
     "0",
     1,
     "K-1",
     "06-12-1993",
     {8, 13, 0},
     {"20", "32.5", "0"}},
    {12,
     "I",
     1,
     "B",
     "Y",
     2,
     "07-10-1992",
     "89.95",
     "94.95",
     "29.95",
     "15",
     2,
     "D-2",
     "06-02-1993",
     {4, 6, 0},
     {"10", "15", "0"}},
    {13,
     "I",
     1,
     "A",
     "Y",
     1,
     "01-05-1988",
     "79.95",
     "89.95",
     "9.95",
     "5",
     3,
     "A-9",
     "06-07-1993",
     {3, 5, 12},
     {"7.5", "12.5", "30"}},
    {13,
     "O",
     2,
     "A",
     "N",
     1,
     "01-05-1988",
     "79.95",
     "89.95",
     "9.95",
     "5",
     3,
     "A-9 BETA",
     "06-08-1993",
     {1, 2, 6},
     {"2.5", "5", "15"}},
    {13,
     "I",
     1,
     " ",
     "Y",
     1,
     "01-05-1988",
     "79.95",
     "89.95",
     "9.95",
     "5",
     3,
     "NO PRICE CODE",
     "05-01-1993",
     {0, 1, 2},
     {"0", "2.5", "5"}},
    {14,
     "I",
     1,
     "D",
     "Y",
     2,
     "03-01-1987",
     "29.95",
     "29.95",
     "9.95",
     "3",
     4,
     "M-1",
     "04-04-1993",
     {0, 1, 2},
     {"0", "1.99", "3.98"}},
    {15,
     "I",
     1,
     "A",
     "Y",
     1,
     "10-10-1988",
     "89.95",
     "89.95",
     "14.95",
     "7",
     2,
     "C-2",
     "06-13-1993",
     {4, 6, 10},
     {"10", "15", "25"}},
    {15,
     "O",
     1,
     "A",
     "Y",
     1,
     "10-10-1988",
     "89.95",
     "89.95",
     "14.95",
     "7",
     2,
     "C-2",
     "06-14-1993",
     {5, 7, 9},
     {"12.5", "17.5", "22.5"}},
    {16,
     "I",
     1,
     "A",
     "Y",
     1,
     "06-02-1993",
     "24.95",
     "24.95",
     "0",
     "0",
     1,
     "NEW RELEASE",
     "06-15-1993",
     {3, 0, 0},
     {"7.5", "0", "0"}},
    {16,
     "O",
     1,
     "A",
     "Y",
     1,
     "06-02-1993",
     "24.95",
     "24.95",
     "0",
     "0",
     1,
     "NEW RELEASE",
     "06-14-1993",
     {4, 0, 0},
     {"10", "0", "0"}},
    {16,
     "O",
     1,
     "A",
     "Y",
     1,
     "07-01-1993",
     "24.95",
     "24.95",
     "0",
     "0",
     1,
     "ON ORDER",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {17,
     "I",
     1,
     "B",
     "N",
     2,
     "01-01-1991",
     "19.95",
     "19.95",
     "0",
     "0",
     1,
     "X-1",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {18,
     "I",
     1,
     "A",
     "N",
     1,
     "01-01-1991",
     "1",
     "1",
     "0",
     "0",
     1,
     "GONE",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {5,
     "3",
     1,
     "D",
     "N",
     2,
     "12-01-1988",
     "29.95",
     "19.95",
     "9.95",
     "2",
     3,
     "STORE 3",
     "02-14-1993",
     {0, 0, 1},
     {"0", "0", "1.99"}},
    {2,
     "O",
     1,
     "B",
     "N",
     2,
     "06-12-1990",
     "64.95",
     "79.95",
     "14.95",
     "5",
     3,
     "C-3",
     "06-10-1993",
     {2, 3, 4},
     {"5", "7.5", "10"}},
    {9,
     " ",
     1,
     "D",
     "N",
     4,
     "07-01-1990",
     "39.95",
     "49.95",
     "0",
     "0",
     1,
     "W-1 NO STATUS",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {12,
     "O",
     1,
     "B",
     "Y",
     2,
     "07-10-1992",
     "89.95",
     "94.95",
     "29.95",
     "15",
     2,
     "D-2",
     "06-13-1993",
     {5, 7, 0},
     {"12.5", "17.5", "0"}},
    {14,
     "S",
     1,
     "D",
     "Y",
     2,
     "03-01-1987",
     "29.95",
     "29.95",
     "5",
     "3",
     4,
     "M-1",
     "11-11-1992",
     {0, 0, 1},
     {"0", "0", "1.99"}},
    {1,
     "I",
     3,
     "C",
     "Y",
     4,
     "08-01-1991",
     "39.95",
     "44.95",
     "0",
     "0",
     1,
     "LASER 1",
     "06-05-1993",
     {1, 1, 2},
     {"3", "3", "6"}},
    {8,
     "O",
     1,
     "C",
     "Y",
     3,
     "03-01-1989",
     "19.95",
     "29.95",
     "7.95",
     "3",
     3,
     "C-8",
     "06-14-1993",
     {2, 3, 5},
     {"3", "4.5", "7.5"}},
    {6,
     "I",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "A-1",
     "06-12-1993",
     {6, 10, 15},
     {"15", "25", "37.5"}},
    // Same key as the BARON copies when the key holds 19 title characters.
    {1,
     "O",
     1,
     "B",
     "N",
     2,
     "08-01-1991",
     "49.95",
     "59.95",
     "0",
     "0",
     1,
     "A-13",
     "06-03-1993",
     {2, 2, 3},
     {"5", "5", "7.5"}},
};

// Turns the two tables into record vectors and writes them in one call. It has to run before a
// case's set_up, because one case reads back the movie file written here.
void write_golden_store(const fs::path& data_dir) {
  std::vector<TitleRecord> titles;
  for (const GoldenTitle& g : golden_titles) {
    // The removed entry still takes its place in the vector. Skipping it without a push would
    // shift the position of any title added after it, and the copy that refers to title 18 would
    // point past the end.
    if (std::string_view(g.title) == "REMOVED") {
      titles.push_back(TitleRecord::removed());
      continue;
    }
    // The helper takes the five values that identify and sort a title; the rest are set one by one
    // below on the returned record.
    TitleRecord t = make_title({g.title, g.rating, g.category, g.subcategory, g.date_added});
    t.set(title_field::run_time, std::to_string(g.run_time));
    t.set(title_field::year_made, std::to_string(g.year));
    t.set(title_field::starring, g.starring);
    t.set(title_field::title_comments, g.comments);
    // Arrays of pointers to the field specs let one loop fill three families of fields. Their
    // order, a, b, c, must match the index of the number arrays in the table.
    const FieldSpec* requested[] = {&title_field::requested_but_out_a,
                                    &title_field::requested_but_out_b,
                                    &title_field::requested_but_out_c};
    const FieldSpec* score[] = {&title_field::rating_score_a, &title_field::rating_score_b,
                                &title_field::rating_score_c};
    const FieldSpec* responses[] = {&title_field::rating_responses_a,
                                    &title_field::rating_responses_b,
                                    &title_field::rating_responses_c};
    // For ALIENS, p = 1 writes "3" to requested_but_out_b, "31" to rating_score_b and "7" to
    // rating_responses_b.
    for (int p = 0; p < 3; ++p) {
      t.set(*requested[p], std::to_string(g.requested[p]));
      t.set(*score[p], std::to_string(g.score[p]));
      t.set(*responses[p], std::to_string(g.responses[p]));
    }
    titles.push_back(t);
  }
  std::vector<MovieRecord> copies;
  for (const GoldenCopy& g : golden_copies) {
    // As with the titles, the helper takes the values the listing selects and sorts by, and the
    // calls below add the columns that are merely printed or calculated with.
    MovieRecord m = make_copy({g.title, g.status, g.media, g.price_code});
    m.set(movie_field::stereo_flag, g.stereo);
    m.set(movie_field::distributor_code, std::to_string(g.distributor));
    m.set(movie_field::date_purchased, g.purchased);
    m.set(movie_field::purchase_price, g.cost);
    m.set(movie_field::retail_price, g.retail);
    m.set(movie_field::sale_price, g.sale);
    m.set(movie_field::sale_price_floor, g.floor);
    m.set(movie_field::depreciation_method, std::to_string(g.method));
    m.set(movie_field::shelf_comment, g.shelf);
    m.set(movie_field::date_last_rented, g.last_rented);
    m.set(movie_field::times_rented_a, std::to_string(g.rents[0]));
    m.set(movie_field::times_rented_b, std::to_string(g.rents[1]));
    m.set(movie_field::times_rented_c, std::to_string(g.rents[2]));
    m.set(movie_field::dollars_generated_a, g.dollars[0]);
    m.set(movie_field::dollars_generated_b, g.dollars[1]);
    m.set(movie_field::dollars_generated_c, g.dollars[2]);
    copies.push_back(m);
  }
  write_store(data_dir, titles, copies);
}

struct GoldenCase {
  // Serves as the base name of the golden file and as the trace text of a failure, so it must be
  // unique and renaming a case means renaming its .prn file.
  const char* name;
  // Runs after the store is written and the default options are filled in, so it states just what
  // differs from the defaults. It gets the session as well because some cases change the printer
  // profile or the movie file.
  std::function<void(ListingSession&, MovieListOptions&)> set_up;
};

// Assigns the values in list order, so a later entry for the same option would win. Options not
// listed keep what start_options gave them.
void options(MovieListOptions& o,
             std::initializer_list<std::pair<MovieOption, const char*>> values) {
  for (const auto& [option, value] : values) o.option(option) = value;
}

// Both tests walk this whole table, once as a single station and once as a network station. A new
// entry therefore needs its golden file, and its column choice is checked against the data file
// too.
const GoldenCase golden_cases[] = {
    {"category_sub_1col_6lpi",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "2"},
                   {O::duplicate_titles, "Y"},
                   {O::in_sub_category_also, "Y"}});
       o.title_width = 30;
       // Fields are chosen by number, and the number is not the place on the line: the listing
       // puts field 2 ahead of field 1, so these seven print as 2, 1, 3, 4, 5, 10, 16.
       select_fields(o, {1, 2, 3, 4, 5, 10, 16});
     }},
    {"category_2col_8lpi_condensed",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "5"},
                   {O::condensed, "Y"},
                   {O::lines_per_inch, "8"},
                   {O::columns_across, "2"}});
       o.title_width = 24;
       select_fields(o, {1, 2, 3, 10, 18});
     }},
    {"category_sub_2col_6lpi_pages",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "2"},
                   {O::duplicate_titles, "Y"},
                   {O::in_sub_category_also, "Y"},
                   {O::columns_across, "2"}});
       // The title column is narrowed in the cases with more columns across, since each entry has
       // to fit the pitch of its column.
       o.title_width = 20;
       select_fields(o, {1, 2, 16});
     }},
    {"rating_3col_headings_n_esc_x_print",
     [](ListingSession& run, MovieListOptions& o) {
       // The printer profile belongs to the session state and not to the listing options, so it
       // must be changed through run before the listing starts.
       set_printer_profile_b(run.state);
       options(o, {{O::main_sort, "2"},
                   {O::sub_sort, "1"},
                   {O::headings, "N"},
                   {O::special, "Y"},
                   {O::columns_across, "3"}});
       o.title_width = 12;
       select_fields(o, {1, 2});
     }},
    {"media_type_1col_8lpi",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "3"},
                   {O::sub_sort, "4"},
                   {O::duplicate_titles, "Y"},
                   {O::lines_per_inch, "8"},
                   {O::include_sold, "Y"},
                   {O::include_damaged, "Y"}});
       o.title_width = 20;
       select_fields(o, {1, 2, 8, 9, 10, 18, 19, 20, 21});
     }},
    {"price_code_1col_duplicates_n",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "4"}, {O::sub_sort, "2"}, {O::duplicate_titles, "N"}});
       o.title_width = 24;
       select_fields(o, {1, 2, 3, 6, 7, 10, 24, 25, 26, 27});
     }},
    {"alphabetical_headings_n",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "5"},
                   {O::duplicate_titles, "N"},
                   {O::headings, "N"},
                   {O::include_other_store, "Y"}});
       o.title_width = 35;
       select_fields(o, {1, 2, 11, 13, 14, 15, 17});
     }},
    {"item_number_date_range_all_statuses",
     [](ListingSession&, MovieListOptions& o) {
       // The date_added values of the fixture lie on both sides of this range and inside it:
       // ROBOCOP has 12-24-1987, ALIENS 01-10-1989 and TOP GUN 06-01-1993, while one title has
       // blanks.
       options(o, {{O::main_sort, "6"},
                   {O::added_before, "12-31-1990"},
                   {O::added_after, "01-01-1989"},
                   {O::duplicate_titles, "Y"},
                   {O::include_sold, "Y"},
                   {O::include_damaged, "Y"},
                   {O::include_other_store, "Y"},
                   {O::condensed, "Y"}});
       o.title_width = 16;
       select_fields(o, {1,  2,  16, 17, 23, 28, 29, 30, 31, 32, 33, 34,
                         35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45});
     }},
    // Every column with its headings: lines past the 230 of the line width
    // are broken by the printer.
    {"all_columns_1col_8lpi_condensed",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "2"},
                   {O::sub_sort, "3"},
                   {O::duplicate_titles, "Y"},
                   {O::include_sold, "Y"},
                   {O::include_damaged, "Y"},
                   {O::include_other_store, "Y"},
                   {O::condensed, "Y"},
                   {O::lines_per_inch, "8"}});
       // Chooses the fields one at a time, which relies on select_fields adding to the fields
       // chosen by earlier calls. Going by movie_print_field_count brings a newly added column
       // into this case without an edit here, though its golden file then changes.
       for (int field = 1; field <= movie_print_field_count; ++field) select_fields(o, {field});
     }},
    // The store's copies four times over fill more than one three-column
    // page.
    {"category_sub_3col_6lpi_pages",
     [](ListingSession& run, MovieListOptions& o) {
       const fs::path movies = run.data_dir() / "MOVIES.FIL";
       // The whole file must be in memory before the next line, because opening the stream for
       // output cuts the file to nothing.
       const std::string once = read_file(movies);
       // The stream is a temporary that closes at the end of this statement, so the bytes are on
       // file before the listing opens it. Binary mode keeps the records from being altered on the
       // way.
       std::ofstream(movies, std::ios::binary) << once << once << once << once;
       // The defaults were built for one set of copies and stop at 1045. Four sets need 1000 + 4 *
       // 45 = 1180.
       o.highest_movie_number = 1000 + 4 * static_cast<long>(std::size(golden_copies));
       // The last movie of the range is raised along with the highest number; left at its default,
       // the added copies could fall outside the range and the listing would not fill its pages.
       o.option(MovieOption::last_movie) = std::to_string(o.highest_movie_number);
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "2"},
                   {O::duplicate_titles, "Y"},
                   {O::in_sub_category_also, "Y"},
                   {O::columns_across, "3"}});
       o.title_width = 12;
       select_fields(o, {1, 2});
     }},
};

std::string golden_path(const char* name) {
  // QVM_TEST_DIR comes from the build, so the golden files are found whatever directory the test
  // is started in.
  return std::string(QVM_TEST_DIR) + "/golden/movlist/" + name + ".prn";
}

// Golden case `c` printed in `run` over the golden store, its bytes held to
// the golden file; with `export_dir` the data files go there, and on a
// network station the print run reads the records at their turn (the golden
// file is never rewritten from either).
void print_golden_case(const GoldenCase& c, ListingSession& run, MovieListOptions& o,
                       MovieListTotals& totals, const fs::path& export_dir = {},
                       bool network = false) {
  // The order of these steps matters: the store first, since set_up may rewrite its movie file,
  // then fresh options, which replace whatever the caller's o held, then the case's own changes on
  // top of them.
  write_golden_store(run.data_dir());
  if (!export_dir.empty()) run.printer.set_export_output("dir:" + export_dir.string());
  o = start_options(1000 + static_cast<long>(std::size(golden_copies)));
  c.set_up(run, o);
  // Set after set_up so that the same case runs unchanged in both station kinds, with the station
  // as the sole difference.
  if (network) run.state.option_texts[option_entry::network] = "NETBIOS";
  // A failed assertion leaves this function but not its caller, so a caller that goes on to use
  // totals or the data file must ask for a fatal failure itself.
  ASSERT_EQ(run_movie_listing(run.session, run.printer, o, totals, run.files),
            MovieListingOutcome::printed);
  // With either an export directory or a network station the golden file is just compared. That
  // leaves the single-station runs of PrintedBytesMatch as the one place a golden file can be
  // regenerated, and the other runs have to agree with it.
  EXPECT_TRUE(test_support::matches_golden(
      golden_path(c.name), run.printed(), "scripts/regen_movlist_golden.sh",
      export_dir.empty() && !network ? test_support::GoldenRewrite::in_regenerate_mode
                                     : test_support::GoldenRewrite::never));
}

// Each golden case on a single station and on a network station.
struct GoldenCaseStation {
  // A reference to an element of golden_cases, which lives as long as the program, so the entries
  // stay valid after the vector is returned or copied.
  const GoldenCase& c;
  bool network;
};
std::vector<GoldenCaseStation> golden_case_stations() {
  std::vector<GoldenCaseStation> runs;
  // The station is the outer loop, so the ten single-station runs come before the ten network
  // runs. In regenerate mode the golden files are thus written before the network runs compare
  // themselves with them.
  for (bool network : {false, true}) {
    for (const GoldenCase& c : golden_cases) runs.push_back({c, network});
  }
  return runs;
}

TEST(MovieListingGolden, PrintedBytesMatch) {
  for (const auto& [c, network] : golden_case_stations()) {
    SCOPED_TRACE(std::string(c.name) + (network ? ", network station" : ""));
    // A new session for each run, so the store, the printer profile and the network setting of one
    // case can't reach the next.
    ListingSession run;
    MovieListOptions o;
    MovieListTotals totals;
    // No check for a fatal failure follows, since nothing here uses the results: a case that fails
    // is reported under its trace and the loop goes on.
    print_golden_case(c, run, o, totals, {}, network);
  }
}

// ---------------------------------------------------------------------------
// The listing's data file

// A detail line of a printed listing, with the group headings printed last
// before it.
struct DetailCell {
  // Trailing blanks are trimmed but the leading ones are kept, so a column's offset within the
  // line still holds.
  std::string line;
  // Empty while no main heading has been seen, as for a listing printed without groups.
  std::string group;
  std::string sub_group;
};

// The detail lines of a printed listing, in the order of their entries: the
// lines of each page (the heading's date line left out), with two or three
// columns across each page's cells column by column. A detail line starts
// with blanks and the item number; a main heading starts in the first
// column, a sub heading after two blanks.
std::vector<DetailCell> detail_cells(const std::string& printed, const MoviePageLayout& layout) {
  // The lines are gathered page by page, because the order of entries across columns is known just
  // when the page is complete. The group and sub group live outside take_page, so a page that
  // starts without a heading continues under the last one.
  std::vector<DetailCell> cells;
  std::vector<std::string> page;
  std::string group;
  std::string sub_group;
  auto take_page = [&] {
    // The page heading and the column headings go straight to the printer,
    // across the whole page: the lines up to the heading's second rule and
    // the three heading lines after it.
    std::size_t rules = 0;
    // The search stops after eight lines so that a rule further down the page isn't taken for the
    // heading's. When two rules aren't found, nothing is removed.
    for (std::size_t k = 0; k < page.size() && k < 8; ++k) {
      if (page[k].rfind("=====", 0) == 0 && ++rules == 2) {
        page.erase(page.begin(), page.begin() + static_cast<long>(std::min(page.size(), k + 4)));
        break;
      }
    }
    const std::size_t across = static_cast<std::size_t>(layout.columns);
    const std::size_t pitch = static_cast<std::size_t>(layout.column_pitch);
    // Columns outside, lines inside: the first column is read from top to bottom before the second
    // one starts, which is the order the entries were laid out in.
    for (std::size_t j = 0; j < across; ++j) {
      for (const std::string& line : page) {
        // A single column keeps its whole line, which may be longer than the pitch. Otherwise cell
        // j starts at j * pitch: with a pitch of 26, cell 1 is characters 26 to 51. The size test
        // is needed because substr throws when the start lies past the end of a short line.
        std::string cell =
            across == 1 ? line : (line.size() > j * pitch ? line.substr(j * pitch, pitch) : "");
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        const std::size_t first = cell.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const char c = cell[first];
        // Tested before the sub heading, because an item number that fills its column also starts
        // after exactly two blanks. The percent sign is what PRINT USING puts in front of a number
        // too wide for its template.
        if (first >= 2 && (std::isdigit(static_cast<unsigned char>(c)) || c == '%')) {
          cells.push_back({cell, group, sub_group});
        } else if (first == 0 && c != '=' && c != '-' && cell != "Continued on next page..." &&
                   cell != "End of Report.") {
          group = cell;
          // A new main group ends the old sub group; otherwise entries printed before the next sub
          // heading would be filed under one from the previous group.
          sub_group.clear();
        } else if (first == 2 && c != '-') {
          sub_group = cell.substr(2);
        }
      }
    }
    page.clear();
  };
  // The listing's pages, before the totals summary.
  const std::string listing = printed.substr(0, printed.find("TOTAL RENTS OF THE MOVIES PRINTED"));
  // Works on the text up to the totals summary. When the summary's title isn't found, find gives
  // npos and substr keeps the whole text.
  for (std::string line : printed_lines(listing)) {
    const bool new_page = !line.empty() && line[0] == '\f';
    if (new_page) {
      // The form feed stands at the start of the new page's first line, so the lines gathered so
      // far are taken first. If the first page begins with one, this call works on an empty page
      // and adds nothing.
      take_page();
      line.erase(0, 1);
    }
    if (line.find("Page Number") == std::string::npos) page.push_back(line);
  }
  // No form feed follows the last page, so its lines would be lost without this call.
  take_page();
  return cells;
}

// A data field checked against the printed column: a number formatted with
// the column's template (blanks for a 0 the column leaves empty), a text cut
// to the column as the page cuts it, a date back in its printed form.
void expect_column_matches(int field, int title_width, const std::string& data,
                           std::string_view printed) {
  // The template depends on title_width as well as on the field, so both must come from the
  // options the listing was printed with.
  const UsingTemplate tmpl = UsingTemplate::parse(movie_column_template(field, title_width));
  const std::string tmpl_text = movie_column_template(field, title_width);
  if (tmpl_text.find('#') != std::string::npos) {
    // An empty text would make stod throw and end the test without naming the field; the assertion
    // reports it and leaves this function.
    ASSERT_FALSE(data.empty()) << "field " << field;
    const double value = std::stod(data);
    // Both conditions are needed: a 0 that the column does print still goes through the
    // comparison, and a blank column with a value other than 0 still fails.
    if (value == 0 && printed.find_first_not_of(' ') == std::string_view::npos) return;
    // The data file may hold more or fewer digits than the page, so the value is formatted, not
    // compared as text: under a template such as ###.##, 27.5 becomes a blank followed by 27.50.
    EXPECT_EQ(tmpl.format({UsingValue::dbl(value)}), printed) << "field " << field << " " << data;
    return;
  }
  // Converted before formatting because the template counts bytes: a character that takes two
  // bytes in UTF-8 takes one in CP437, and the column would otherwise be cut or padded at the
  // wrong place.
  std::string text = utf8_to_cp437(data);
  // Recognises a date by its shape, ten characters with hyphens at 4 and 7. 1990-04-02 becomes
  // 04-02-1990, while an irregular date such as 1-2-90 has another length and is compared as it
  // stands.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    text = text.substr(5, 2) + "-" + text.substr(8, 2) + "-" + text.substr(0, 4);
  }
  EXPECT_EQ(tmpl.format({UsingValue::text(text)}), printed) << "field " << field << " " << data;
}

// Every golden listing again with the data files on, on a single station
// (the rows from the values kept in the selection) and on a network station
// (the rows from the records read at their turn): the same printed bytes,
// and a CSV file whose rows, read back with a CSV reader, are the printed
// entries in their order with the values the columns show, the group
// headings they were printed under, and as many rows as the summary counts.
TEST(MovieListingData, RowsAreThePrintedEntriesAndThePrintIsUnchanged) {
  for (const auto& [c, network] : golden_case_stations()) {
    SCOPED_TRACE(std::string(c.name) + (network ? ", network station" : ""));
    ListingSession run;
    // Lies inside the session's own directory and is new for each run, so the count of files found
    // there later is the count this listing wrote.
    const fs::path export_dir = run.dir.path() / "export";
    MovieListOptions o;
    MovieListTotals totals;
    print_golden_case(c, run, o, totals, export_dir, network);
    // Without a printed listing there is no file to read and no totals to compare, so the test
    // ends at the first such failure and skips the remaining cases.
    if (::testing::Test::HasFatalFailure()) return;
    const auto files = test_support::files_ending(export_dir, ".csv");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("movie-listing-", 0), 0u) << files[0];
    // No file under the partial name may be left once the listing has returned.
    EXPECT_TRUE(test_support::files_ending(export_dir, ".part").empty());
    const auto rows = test_support::read_csv_rows(files[0]);
    ASSERT_FALSE(rows.empty());
    // The first row holds the column names, hence the one less. The check above that rows isn't
    // empty must come first, as the unsigned subtraction would wrap.
    EXPECT_EQ(static_cast<double>(rows.size() - 1), totals.movies_printed);

    const MovieListChoices choices = movie_list_choices(o);
    // Relies on the order of the sort values: those up to rent_price_code print group headings and
    // the later ones don't. A sort added to the enumeration must go on the right side of that
    // value.
    const bool grouped = choices.main_sort <= movie_sort::rent_price_code;
    const bool sub_grouped = grouped && choices.sub_sort != movie_sort::none;
    std::vector<int> order;
    // Field 2, the item number, leads the printed line and the data row, ahead of field 1.
    // Starting in numeric order instead would compare both against each other's columns.
    if (o.movie_print_flags[2] == "Y") order.push_back(2);
    if (o.movie_print_flags[1] == "Y") order.push_back(1);
    for (int f = 3; f <= movie_print_field_count; ++f) {
      if (o.movie_print_flags[static_cast<std::size_t>(f)] == "Y") order.push_back(f);
    }
    std::vector<std::string> header;
    if (grouped) header.push_back("group");
    if (sub_grouped) header.push_back("sub_group");
    for (int f : order) header.emplace_back(movie_column_data_name(f));
    // Compares the names, their order and their number at once, so the positions worked out from
    // order can be used on the rows below.
    EXPECT_EQ(rows[0], header);

    // The rows against the printed lines, where the lines are as the columns
    // make them (not broken at the printer's line width).
    std::size_t width = 2;
    for (int f : order)
      width += static_cast<std::size_t>(movie_column_print_width(f, o.title_width));
    // Skips just the line comparison. The print, the file, the row count and the header of such a
    // wide case have been checked by this point.
    if (width >= 230) continue;
    const std::vector<DetailCell> cells = detail_cells(run.printed(), movie_page_layout(choices));
    // Has to be an assertion: the loop pairs row r with cell r - 1, and a shorter cell list would
    // be read past its end.
    ASSERT_EQ(cells.size(), rows.size() - 1);
    // The number of group columns, 0, 1 or 2, in front of the fields: seven fields under both
    // group names make nine header entries and a first column of 2.
    const std::size_t first_column = header.size() - order.size();
    for (std::size_t r = 1; r < rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      ASSERT_EQ(rows[r].size(), header.size());
      const DetailCell& printed = cells[r - 1];
      // The detail line starts with two blanks, the same margin that width was started with above.
      std::size_t at = 2;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const auto w = static_cast<std::size_t>(movie_column_print_width(order[k], o.title_width));
        // The line lost its trailing blanks, so it may end before this column. Cutting it at the
        // column's end and padding it back to at + w makes the view taken below exactly w
        // characters long, with blanks where the column was empty.
        std::string cell = printed.line.substr(0, at + w);
        cell.resize(at + w, ' ');
        expect_column_matches(order[k], o.title_width, rows[r][first_column + k],
                              std::string_view(cell).substr(at, w));
        at += w;
      }
      if (grouped) {
        // Group texts are compared in full, not through a template, after the same conversion to
        // the page's character set.
        EXPECT_EQ(utf8_to_cp437(rows[r][0]), printed.group);
      }
      if (sub_grouped) {
        // The sub group is the second value of the row; it exists just when there is a main group,
        // so index 1 is right here.
        EXPECT_EQ(utf8_to_cp437(rows[r][1]), printed.sub_group);
      }
    }
  }
}

}  // namespace
}  // namespace qvm
