// FRPRINT: the franchise report desk, started by the franchise reports menu
// and by WKSUMM: the monthly sales report, the store and corporate office
// information, and the way on to WKSUMM.
#include "common/runtime/program.h"
#include "frprint/frprint_program.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::frprint_program(), argc, argv); }
