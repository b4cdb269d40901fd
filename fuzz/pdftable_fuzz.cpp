// Feeds arbitrary bytes as a TableBlock to the PDF writer: reading, checking, measuring
// and drawing on a fresh document with the base font (nothing is saved).
#include <cstdint>

#include "writers/pdf/PdfCreator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    pagrix::PDFCreator doc("/dev/null", pagrix::DocumentSetup{});
    doc.SectionBegin();
    doc.InsertTable(data, size);
  } catch (const pagrix::Refusal&) {
  } catch (const Quenvo_exception&) {
  }
  return 0;
}
