/*
 * Writes each record file named on the command line to a PDF through the document entry of
 * Quenvo.so, with the form named after it. The program folder and the report folder both point at
 * the build's folder before the library opens. For each pair of arguments the record is read, its
 * header derived, the form's XML expanded, and the record command built with code 3. The document
 * is then written to /tmp/zz_<form>.pdf, and the library's document is freed before the next pair.
 */
#include <cstdio>
#include <string>
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/SharedLibrary.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/XmlPreprocessor.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "writers/report/QuenvoExports.h"
#include "writers/report/ReportFolder.h"
int main(int argc, char** argv) {
  const std::string dist = std::string(KL_BENCH_DIST_DIR) + "/";
  platform::SetProgramFolderOverride(dist);
  quenvo::SetReportFolder(dist);
  platform::SharedLibrary quenvo;
  if (!quenvo.Open(dist + "Quenvo.so")) { std::fprintf(stderr, "%s\n", quenvo.Error().c_str()); return 1; }
  const auto init = quenvo.Function<DllInitDocumentFn>("DllInitDocument");
  const auto release = quenvo.Function<DllFreeDocumentFn>("DllFree");
  // Arguments come in pairs of record file and form name; a last argument without a partner is
  // never read.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string record;
    platform::ReadFileBytes(argv[i], record);
    TRecordHeader header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
    const std::string form = argv[i + 1];
    const ParameterQueue parameters = {CParameter("pRecordNumber", "", "", "11")};
    auto pre = create_xml_preprocessor(dist + "xml/" + form, &parameters);
    // A form that cannot be expanded skips only its own pair.
    if (!pre) { std::fprintf(stderr, "no form %s\n", form.c_str()); continue; }
    std::size_t length = 0;
    const char* text = pre->get_expanded_text(length);
    const std::string xml(text, length);
    const std::string command = BuildRecordCommand(3, header, record.data(), record.size(), nullptr, 0);
    const std::string out = "/tmp/zz_" + form + ".pdf";
    // The return code is printed as it comes back and never changes the exit status.
    int rc = init(0, 0, xml.data(), (int)xml.size(), command.data(), (int)command.size(), out.c_str());
    release();
    std::printf("%s -> %s rc %d\n", argv[i], out.c_str(), rc);
  }
}
