// Runs whole reports of the report generator on arbitrary input, the record read by the
// NR58 plug-in and the document given to a writer that discards it. The input is a mode
// byte, the template text, a zero byte, then the record: an even mode wraps the record in
// the command of an NR58 thickness report, an odd one takes it as the whole command.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/ViewerFuzzFolder.h"
#include "runtime/KLLog.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "writers/report/ReportFolder.h"
#include "writers/report/ReportSession.h"
#include "writers/report/TemplateWalk.h"

namespace {

int Accept() { return 0; }
int AcceptKeys(int, int) { return 0; }
int AcceptPath(const char*) { return 0; }
int AcceptString(const char*, int, int, int) { return 0; }
int AcceptField(const char*, int, int, int, int, int) { return 0; }
int AcceptBlock(const void*, int) { return 0; }
int NoText(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

const quenvo::PdfWriter kDiscard = {AcceptPath, Accept,     AcceptKeys,  AcceptString, AcceptField,
                                    AcceptBlock, AcceptBlock, Accept,     NoText};

void SetUp() {
  const std::string folder = fuzzing::SetUpViewerFuzzFolder("quenvo");
  quenvo::SetReportFolder(folder);
  kllog::ThisModule().SetFolder(folder + "no-such-folder/");  // the log gives up at once
  quenvo::SetPdfWriter(&kDiscard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (SetUp(), true);
  (void)ready;
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = input.find('\0');
  const std::string xml = input.substr(0, split);
  std::string command = split == std::string::npos ? std::string() : input.substr(split + 1);
  if (data[0] % 2 == 0) {
    TRecordHeader header;
    header.RecordType = 20997;
    header.DeviceType = 6;
    command = BuildRecordCommand(3, header, command.data(), command.size(), nullptr, 0);
  }
  quenvo::InitDocument(0, data[0] / 2 % 3, xml.data(), static_cast<int>(xml.size()),
                       command.data(), static_cast<int>(command.size()), "/dev/null");
  quenvo::FreeDocument();
  return 0;
}
