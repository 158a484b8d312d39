// MERLIST: the sales merchandise listing of the store, started by the menu
// program and handing back to it.
#include "common/runtime/program.h"
#include "merlist/merlist_program.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::merlist_program(), argc, argv); }
