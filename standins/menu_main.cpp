// MENU: our stand-in for the package's reports menu.
#include "common/runtime/program.h"
#include "standins/standin_menus.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::menu_program(), argc, argv); }
