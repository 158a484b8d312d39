// What the PDF renderer module (qvm-pdf.so) and the program that loads it
// share: plain C data and functions only. The module carries its own C++
// runtime, as the programs carry theirs, so no C++ object (a string, a
// function object, an exception) ever passes between the two: the settings
// go in as numbers and the character table as UTF-8 texts, the PDF's bytes
// come out through a C callback that says whether it took them, and a
// failure comes back as a status with its text.
#pragma once

#include <stddef.h>

extern "C" {

// Bytes that are not NUL-terminated: a title, a character's UTF-8 text, the
// character codes of a run.
struct QvmPdfBytes {
  const char* data;
  size_t size;
};

enum QvmPdfPaper { QVM_PDF_PAPER_LETTER = 0, QVM_PDF_PAPER_A4 = 1 };
enum QvmPdfProfile { QVM_PDF_PROFILE_A = 0, QVM_PDF_PROFILE_B = 1 };
enum QvmPdfLongLines { QVM_PDF_LONG_LINES_WRAP = 0, QVM_PDF_LONG_LINES_CUT = 1 };

// The emulation settings the canvas draws by (EmulationSettings).
struct QvmPdfSettings {
  int paper;           // QvmPdfPaper
  double margin_top;   // inches
  double margin_left;  // inches
  int profile;         // QvmPdfProfile
  int long_lines;      // QvmPdfLongLines
  // The printer's character table: 256 entries, the UTF-8 text printed for
  // each byte; null when there is none (the document then fails to start).
  const QvmPdfBytes* characters;
};

// One TextRun.
struct QvmPdfRun {
  int x;
  int line;
  int cell;
  int height;
  int bold;
  int underline;
  QvmPdfBytes bytes;
  int blanks_before;
};

// Where the PDF's bytes go: returns 0 when the output took them, anything
// else when it failed (the program keeps the reason on its side; the call
// that was writing then ends with QVM_PDF_OUTPUT_FAILED).
typedef int (*QvmPdfWrite)(void* context, const char* bytes, size_t size);

enum QvmPdfStatus {
  QVM_PDF_OK = 0,
  QVM_PDF_FAILED = 1,         // the renderer failed; `error` says why
  QVM_PDF_OUTPUT_FAILED = 2,  // the output refused bytes
};

struct QvmPdfDocument;

// The renderer's functions. Each call but create and destroy returns a
// QvmPdfStatus; after QVM_PDF_FAILED, `error` gives the text until the next
// call on the document.
struct QvmPdfRenderer {
  QvmPdfDocument* (*create)(void);  // null when out of memory
  int (*start)(QvmPdfDocument* document, const QvmPdfSettings* settings, QvmPdfBytes title,
               QvmPdfWrite write, void* context);
  int (*draw)(QvmPdfDocument* document, const QvmPdfRun* run);
  int (*end_page)(QvmPdfDocument* document);
  // The rest of the document; everything has then reached the output.
  int (*finish)(QvmPdfDocument* document);
  const char* (*error)(const QvmPdfDocument* document);
  // Finished or not: an unfinished document writes nothing more.
  void (*destroy)(QvmPdfDocument* document);
};

// The one function the module exports (named by pdf_module_entry): the
// renderer's functions for this version of the interface, or null when the
// module was built for another.
typedef const QvmPdfRenderer* (*QvmPdfRendererEntry)(int interface_version);

}  // extern "C"

namespace qvm {

// Raised whenever the structures or functions above change.
inline constexpr int pdf_module_interface_version = 1;

}  // namespace qvm
