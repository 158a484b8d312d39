#include "franchise/franchise_info.h"

#include "common/files/seq_file.h"
#include "common/values/basic_text.h"

namespace qvm {
namespace {

// FRPRINT and WKSUMM end a text at a run of 33 blanks; the fields of the
// store line are shorter than that, so this removes their trailing blanks.
constexpr int franchise_trim_run = 33;

}  // namespace

FranchiseInfo load_franchise_info(const std::string& file_name) {
  SeqReader file(file_name);
  FranchiseInfo info;
  for (std::string& value : info.lines) value = file.read_line();
  return info;
}

void save_franchise_info(const std::string& file_name, const FranchiseInfo& info) {
  SeqWriter file(file_name, SeqWriter::Mode::replace);
  for (const std::string& value : info.lines) file.write_line(value);
  file.close();
}

std::string send_to_line(const FranchiseInfo& info) {
  using L = FranchiseLine;
  return "Send to:  " + info[L::corporate_name] + "   " + info[L::corporate_address] + "   " +
         info[L::corporate_city] + ", " + info[L::corporate_state] + "  " + info[L::corporate_zip];
}

std::string store_line(std::string_view store_number, std::string_view city,
                       std::string_view state) {
  return "# " + std::string(store_number) + "  " + trim_text(city, franchise_trim_run) + ", " +
         trim_text(state, franchise_trim_run);
}

std::string store_line(const FranchiseInfo& info) {
  using L = FranchiseLine;
  return store_line(info[L::store_number], info[L::store_city], info[L::store_state]);
}

}  // namespace qvm
