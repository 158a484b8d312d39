// MOVLIST: the movie listing and the titles' listing of the store, started by
// the menu program and handing back to it.
#include "common/runtime/program.h"
#include "movlist/movlist_program.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::movlist_program(), argc, argv); }
