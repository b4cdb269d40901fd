// A stand-in for Quenvo.so in the viewer window's tests: DllInitDocument appends one line
// "<docType> <yrt> <template bytes> <sImage in the template: 0/1> <command bytes> <the
// result file already there: 0/1> <result file>" to "quenvo_calls.txt" beside the library
// and answers the number in "quenvo_result.txt" there (0 without it); DllFree appends "free".
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/ProgramFolder.h"

namespace {
std::string Beside(const char* name) {
  return platform::ModuleFolder(reinterpret_cast<const void*>(&Beside)) + name;
}
}  // namespace

KL_EXPORT int DllInitDocument(int docType, int yrtMode, const char* xmlText, int xmlLen,
                              const void*, int commandLen, const char* resultFile) {
  const std::string_view xml(xmlText ? xmlText : "", xmlText && xmlLen > 0 ? xmlLen : 0);
  const std::string file = resultFile ? resultFile : "";
  std::ofstream(Beside("quenvo_calls.txt"), std::ios::app)
      << docType << ' ' << yrtMode << ' ' << xmlLen << ' '
      << (xml.find("\"sImage\"") != std::string_view::npos) << ' ' << commandLen << ' '
      << std::filesystem::exists(file) << ' ' << file << '\n';
  int result = 0;
  std::ifstream(Beside("quenvo_result.txt")) >> result;
  return result;
}

KL_EXPORT int DllFree() {
  std::ofstream(Beside("quenvo_calls.txt"), std::ios::app) << "free\n";
  return 0;
}
