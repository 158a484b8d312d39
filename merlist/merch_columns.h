// The 41 columns of the sales merchandise listing: their widths (which the
// option form adds up), their three heading lines, their print templates and
// the value each prints for an item. A listing line is the item number
// followed by the chosen columns in column order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/values/print_using.h"
#include "merlist/merch_file.h"

namespace qvm {

inline constexpr int merch_print_field_count = 41;
inline constexpr int merch_heading_line_count = 3;

// The width of report column 1..41 (entry 0 unused). Field 15's label on
// the form says 37, but the column and its count are 22.
inline constexpr std::array<int, merch_print_field_count + 1> merch_column_widths{
    0, 22, 22, 6, 9, 9, 22, 22, 9, 9, 10, 10, 10, 10, 10, 22, 10, 10, 12, 12, 7,
    9, 9,  9,  9, 9, 9, 9,  9,  9, 9, 9,  9,  7,  7,  7,  10, 10, 10, 10, 10, 10};

// The 41 column flags, "Y" or "N", indexed 1..41.
using MerchPrintFlags = std::array<std::string, merch_print_field_count + 1>;

// One column of the catalogue.
struct MerchColumn {
  std::array<std::string_view, merch_heading_line_count> heading;
  std::string_view tmpl;
};

// Column 1..41 of the catalogue.
const MerchColumn& merch_column(int field);

// The template of the item number that starts every line, and the three
// heading lines above it.
inline constexpr std::string_view item_number_template = "#####";
inline constexpr std::array<std::string_view, merch_heading_line_count> item_number_heading{
    " ITEM", "   NO", "-----"};

// Sum of the widths of the columns whose flag is "Y" (the item number
// column is not counted).
int merch_total_column_width(const MerchPrintFlags& flags);

// Builds the lines of one listing run: the column templates parsed once, the
// chosen columns in order.
class MerchLineBuilder {
 public:
  explicit MerchLineBuilder(const MerchPrintFlags& flags);

  // Heading line k (0..2): the item number's heading and those of the
  // chosen columns.
  std::string heading_line(int k) const;

  // The listing line of record `record_number` (without its line end):
  // the item number (record_number + 18000) and the chosen columns.
  void item_line(long record_number, const MerchandiseRecord& record,
                 const MerchandiseFigures& figures, LineBuffer& line) const;
  void item_line(long record_number, const MerchandiseRecord& record,
                 const MerchandiseFigures& figures, std::string& line) const;

  // The printed value of column `field` alone, appended to `line`.
  void append_column(int field, const MerchandiseRecord& record, const MerchandiseFigures& figures,
                     LineBuffer& line) const;
  void append_column(int field, const MerchandiseRecord& record, const MerchandiseFigures& figures,
                     std::string& line) const;

 private:
  // What one column prints, worked out once per run: a record field as its
  // text or its number, or a value made from the record or its figures.
  struct Step {
    enum class Kind : std::uint8_t {
      none,  // no such column
      text,
      number,
      marked_description,
      taxed,
      costing,
      days_since_sale,
      total_cost,
      margin,
    };
    Kind kind = Kind::none;
    std::uint8_t level = 0;  // the stock level of a total cost or a margin
    int field = 0;
    const FieldSpec* layout = nullptr;  // text and number: the record field
    std::size_t number = 0;             // number: its place in MerchandiseNumbers::fields
    const UsingField* column = nullptr;
    std::size_t at = 0;     // where the column starts in the line image
    std::size_t width = 0;  // its bytes there
  };
  Step step_of(int field) const;
  void write_step(const Step& step, const MerchandiseRecord& record,
                  const MerchandiseFigures& figures, LineBuffer& line) const;
  // Where the line of values that all fit puts one column's value, worked
  // out once per run: its place in the line image, the step it is, and
  // what it reads.
  struct Place {
    std::uint32_t at = 0;     // a text: where its characters go; others: where the column starts
    std::uint32_t point = 0;  // a number's small units: where its point is
    std::uint16_t step = 0;   // the column's place in steps_
    // A text: the record's bytes copied from here; a number field: its place
    // in MerchandiseNumbers::fields; a level's figure: the level.
    std::uint16_t from = 0;
    std::uint32_t count = 0;  // a text: how many
    std::uint64_t limit = 0;  // a figure's small units: the numbers below this (0: none)
    const UsingField* column = nullptr;
  };
  // A record text of 20 characters: where they go in the line image and
  // where they come from in the record.
  struct TwentyPlace {
    std::uint32_t at = 0;
    std::uint32_t from = 0;
  };
  // A number field whose column takes the numbers below 1,000 with its
  // decimals (none or two) in one move each: where its FieldNumber lies
  // among MerchandiseNumbers::fields (in bytes), and its point in the image.
  struct SmallNumberPlace {
    std::uint32_t number = 0;
    std::uint32_t point = 0;
  };
  // The places of the chosen columns by what they put in: record texts
  // copied as they stand (those of 20 characters in two moves of 16, the
  // others of 17 to 32 too, and the rest), the reorder marks, the
  // four-letter words of the tax flag and the costing method, the number
  // fields (those of cents and those of whole numbers whose small numbers
  // go in one move each, beside the same columns' places for their other
  // values, and the others), and the figures.
  struct Places {
    std::vector<TwentyPlace> twenties;
    std::vector<SmallNumberPlace> small_cents, small_counts;
    std::vector<Place> long_texts, texts, marks, taxed, costing, cents, counts, numbers, days,
        total_costs, margins;
  };
  // The number fields of one list into their places: the small numbers
  // with the column's `Decimals` as they stand, any other the column's way
  // (`general` set: the place's bytes are not those of a small number).
  template <int Decimals>
  void place_number_fields(const std::vector<SmallNumberPlace>& small,
                           const std::vector<Place>& places, const MerchandiseRecord& record,
                           const MerchandiseFigures& figures, char* image, std::size_t& wider,
                           bool& general) const;
  // A number field the column's way.
  void place_number_field(const Place& place, const MerchandiseRecord& record,
                          const MerchandiseFigures& figures, char* image, std::size_t& wider) const;
  // The values of the chosen columns into a line that holds the image (or
  // a kept line of this builder); true when every value went into its
  // place the way it goes for every line of small numbers (the line's
  // other bytes are then the image's).
  bool place_values(const MerchandiseRecord& record, const MerchandiseFigures& figures,
                    char* image, std::size_t& wider) const;
  void set_places();
  // A value its place does not take as it stands: the column written on its
  // own, and put into its place when it is as wide as its image; `wider` is
  // the first column wider than its image.
  void place_alone(const Place& place, const MerchandiseRecord& record,
                   const MerchandiseFigures& figures, char* image, std::size_t& wider) const;
  // The line from step `from` on (the line holds what comes before it),
  // each column written after the one before it.
  void write_steps_from(std::size_t from, const MerchandiseRecord& record,
                        const MerchandiseFigures& figures, LineBuffer& line) const;

  // Each column's template (index 0 unused) and the item number's, each one
  // field, written straight into the line.
  std::vector<UsingField> columns_;
  UsingField item_column_;
  std::vector<Step> steps_;  // the chosen columns in order
  std::array<std::string, merch_heading_line_count> headings_;
  // The line of values that all fit their columns: the images of the item
  // number and of the chosen columns side by side (empty when a column has
  // no image), and a line for a column written on its own.
  std::string image_;
  Places places_;
  mutable LineBuffer column_line_;
  // The mark this builder leaves on a line of five-digit item number whose
  // values all went into their places as small numbers: its next line
  // rewrites the same places only.
  std::uint64_t writer_;
};

}  // namespace qvm
