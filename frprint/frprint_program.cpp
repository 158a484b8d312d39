#include "frprint/frprint_program.h"

namespace qvm {

ProgramTraits frprint_traits() {
  ProgramTraits traits;
  traits.cash_drawer_key = true;
  traits.frame_shows_page_ref = true;
  return traits;
}

}  // namespace qvm
