// BKUTIL: the information, warning and terminal screens of the backup and disk
// utility procedures.
#include <iostream>
#include <string>
#include <vector>

#include "bkutil/bkutil_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return qvm::run_bkutil(args, std::cout, std::cerr);
}
