// Writes 200 PDF documents of one NR58 thickness report with 99 measurements through
// DllInitDocument of the program folder's Quenvo.so (the record decoded by Morvask.so, the
// document written by Pagrix.so), then replays the PDF writer calls of that report 200
// times straight into Pagrix.so. Prints both rates and the ratio (report generator / bare
// writer): what the template walk and the record reading cost on top of the writing.
// Usage: bench_report
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/SharedLibrary.h"
#include "testsupport/NR58Fixture.h"
#include "viewer/forms/XmlPreprocessor.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "writers/report/QuenvoExports.h"
#include "writers/report/ReportFolder.h"
#include "writers/report/ReportSession.h"
#include "writers/report/TemplateWalk.h"

namespace {

// Both loops write this many documents, so their two rates compare directly.
constexpr int kDocuments = 200;

// The writer calls of one document, captured while the report generator runs.
quenvo::PdfWriter g_pagrix;
// Filled only during the single captured report; the replay loop then calls each entry in order
// against g_pagrix. initDoc, closeDoc and getErrorText are not recorded, which is why the replay
// calls initDoc and closeDoc itself and the printed count adds 2.
std::vector<std::function<void(const quenvo::PdfWriter&)>> g_calls;

void Keep(std::function<void(const quenvo::PdfWriter&)> call) { g_calls.push_back(std::move(call)); }

// Each entry forwards to the real writer in g_pagrix and returns its result, so the captured
// report is written for real; the recording entries first push a closure holding copies of the
// arguments.
const quenvo::PdfWriter kCapture = {
    [](const char* p) { return g_pagrix.initDoc(p); },
    [] { Keep([](const quenvo::PdfWriter& w) { w.sectionBegin(); }); return g_pagrix.sectionBegin(); },
    [](int a, int b) { Keep([=](const quenvo::PdfWriter& w) { w.groupBegin(a, b); }); return g_pagrix.groupBegin(a, b); },
    [](const char* t, int n, int a, int b) {
      // The closure owns a copy of the text, so the replay does not rely on the generator's buffer
      // once the call has returned.
      Keep([s = std::string(t), n, a, b](const quenvo::PdfWriter& w) { w.insertString(s.c_str(), n, a, b); });
      return g_pagrix.insertString(t, n, a, b);
    },
    [](const char* t, int n, int c, int l, int a, int b) {
      Keep([s = std::string(t), n, c, l, a, b](const quenvo::PdfWriter& w) { w.insertMultiField(s.c_str(), n, c, l, a, b); });
      return g_pagrix.insertMultiField(t, n, c, l, a, b);
    },
    [](const void* d, int n) {
      // Table and picture bytes are copied by their length with std::string(d, n), so zero bytes
      // inside them are kept.
      Keep([s = std::string(static_cast<const char*>(d), n), n](const quenvo::PdfWriter& w) { w.insertTable(s.data(), n); });
      return g_pagrix.insertTable(d, n);
    },
    [](const void* d, int n) {
      Keep([s = std::string(static_cast<const char*>(d), n), n](const quenvo::PdfWriter& w) { w.insertImage(s.data(), n); });
      return g_pagrix.insertImage(d, n);
    },
    [] { return g_pagrix.closeDoc(); },
    [](char* b, int n) { return g_pagrix.getErrorText(b, n); },
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const std::string dist = std::string(KL_BENCH_DIST_DIR) + "/";
  // Both overrides point at the same folder, from which the form description and the libraries
  // below are loaded.
  platform::SetProgramFolderOverride(dist);
  quenvo::SetReportFolder(dist);

  ReportSpec spec;
  // The fixture's own measurements are dropped so the report holds exactly 99.
  spec.measurements.clear();
  // The values vary with i: the fifth field cycles 0 to 59, the float steps from 5.0 to 6.2 in
  // tenths over 13 rows, and the last field cycles 0 to 2.
  for (int i = 0; i < 99; ++i)
    spec.measurements.push_back({5, 3, 21, 9, static_cast<std::uint8_t>(i % 60), 0,
                                 5.0f + static_cast<float>(i % 13) * 0.1f, static_cast<std::uint8_t>(i % 3)});
  const std::string record = NR58Record(spec);
  TRecordHeader header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
  // The command wraps the header and the record; the last two arguments pass no further data.
  const std::string command = BuildRecordCommand(3, header, record.data(), record.size(), nullptr, 0);

  // The viewer expands the form description with the record's parameters.
  const ParameterQueue parameters = {CParameter("pRecordNumber", "", "", "11")};
  // The expansion fills pRecordNumber with 11; the result serves both timed loops.
  auto preprocessor = create_xml_preprocessor(dist + "xml/ReportUZT_NR58_ORIGIN.xml", &parameters);
  if (!preprocessor) {
    std::fprintf(stderr, "the NR58 form description does not expand\n");
    return 1;
  }
  std::size_t length = 0;
  const char* text = preprocessor->get_expanded_text(length);
  // The text is copied by its length, so it need not be zero-terminated.
  const std::string xml(text, length);

  // The process id keeps parallel runs from writing into the same folder.
  const std::string out = "/tmp/kl_bench_report_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(out);

  // One report through the linked generator, its writer calls captured on the way.
  const quenvo::PdfWriter* pagrix = quenvo::LoadPdfWriter();
  if (!pagrix) {
    std::fprintf(stderr, "Pagrix.so does not load\n");
    return 1;
  }
  // The real writer is copied before kCapture is installed, because kCapture forwards through
  // g_pagrix; in the other order the capture would call an empty writer.
  g_pagrix = *pagrix;
  quenvo::SetPdfWriter(&kCapture);
  // This call writes capture.pdf and fills g_calls; a nonzero result ends the run before any
  // timing.
  if (quenvo::InitDocument(0, 0, xml.data(), static_cast<int>(xml.size()), command.data(),
                           static_cast<int>(command.size()), (out + "capture.pdf").c_str()) != 0) {
    std::fprintf(stderr, "the report was not written\n");
    return 1;
  }
  // g_calls still holds the recorded calls after the document is freed.
  quenvo::FreeDocument();

  platform::SharedLibrary quenvo;
  if (!quenvo.Open(dist + "Quenvo.so")) {
    std::fprintf(stderr, "%s\n", quenvo.Error().c_str());
    return 1;
  }
  const auto init = quenvo.Function<DllInitDocumentFn>("DllInitDocument");
  // The release function is exported as DllFree.
  const auto release = quenvo.Function<DllFreeDocumentFn>("DllFree");
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kDocuments; ++i) {
    const std::string file = out + "q" + std::to_string(i) + ".pdf";
    failures += init(0, 0, xml.data(), static_cast<int>(xml.size()), command.data(),
                     static_cast<int>(command.size()), file.c_str()) != 0;
    // Each document is freed before the next InitDocument call, as in the captured run.
    release();
  }
  const double withQuenvo = kDocuments / Seconds(std::chrono::steady_clock::now() - start);

  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kDocuments; ++i) {
    const std::string file = out + "p" + std::to_string(i) + ".pdf";
    // The replay brackets the recorded calls with its own initDoc and closeDoc; only closeDoc's
    // result counts, and the replayed calls' results are dropped.
    g_pagrix.initDoc(file.c_str());
    for (const auto& call : g_calls) call(g_pagrix);
    failures += g_pagrix.closeDoc() != 0;
  }
  const double bare = kDocuments / Seconds(std::chrono::steady_clock::now() - start);
  // This also removes capture.pdf, which sits in the same folder.
  std::filesystem::remove_all(out);

  std::printf("documents through DllInitDocument: %.1f per second\n", withQuenvo);
  std::printf("the same writer calls without Quenvo: %.1f per second (%zu calls a document)\n",
              bare, g_calls.size() + 2);
  // Generator rate over bare rate: 40 against 80 documents per second prints 0.50. The ratio is
  // printed even when there were failures.
  std::printf("ratio: %.2f (target 0.5)%s\n", withQuenvo / bare, failures ? ", failures!" : "");
  return failures ? 1 : 0;
}
