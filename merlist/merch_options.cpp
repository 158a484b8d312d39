/*
 * Builds the form's start values from the merchandise count, so that an unchanged form covers the
 * whole item range.
 */
#include "merlist/merch_options.h"

#include "common/values/basic_text.h"

namespace qvm {

MerchListOptions default_merch_list_options(long merchandise_count) {
  MerchListOptions o;
  o.highest_item_number = item_number_base + merchandise_count;
  o.listing_options = {"",
                       "18001",
                       number_text(static_cast<float>(o.highest_item_number)),
                       "Y",
                       "N",
                       "N",
                       "6"};
  o.print_field_flags.fill("N");
  // Index 0 is no column, so it holds neither "Y" nor "N".
  o.print_field_flags[0].clear();
  return o;
}

}  // namespace qvm
