// WKSUMM: the weekly sales and cash summary, started by FRPRINT and handing
// back to it.
#include "common/runtime/program.h"
#include "wksumm/wksumm_program.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::wksumm_program(), argc, argv); }
