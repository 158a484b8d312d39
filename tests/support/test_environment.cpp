// Linked into every test binary: what the programs under test keep in the
// user's state folder (the error log) goes to a folder of the build instead,
// so that test runs leave nothing in the home folder. A test that checks the
// log sets XDG_STATE_HOME itself.
#include <stdlib.h>

namespace {

const bool state_home_set = [] {
  return ::setenv("XDG_STATE_HOME", QVM_BIN_DIR "/../test-state", 1) == 0;
}();

}  // namespace
