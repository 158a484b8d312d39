// LOOK: our stand-in for the package's look at the settings block.
#include "common/runtime/program.h"
#include "standins/standin_menus.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::look_program(), argc, argv); }
