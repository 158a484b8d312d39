// FRMENU: our stand-in for the package's franchise reports menu.
#include "common/runtime/program.h"
#include "standins/standin_menus.h"

int main(int argc, char** argv) { return qvm::run_program(qvm::frmenu_program(), argc, argv); }
