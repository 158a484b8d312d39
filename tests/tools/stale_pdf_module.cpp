// Stand-ins for a PDF renderer module of another version of the programs,
// for the loader's tests: one whose entry offers no interface the programs
// know (OTHER_INTERFACE), one without the entry at all.
#include "printer_emulation/pdf_module_interface.h"

#ifdef OTHER_INTERFACE
extern "C" __attribute__((visibility("default"))) const QvmPdfRenderer* qvm_pdf_renderer(int) {
  return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int qvm_open_pdf_document() { return 0; }
#endif
