// Loads the NR58 report form and a template of a 99-copy loop 1,000 times each through the
// form loader (expansion, parse, element models) and, in the same run, parses the same
// expanded texts with the XML parser alone; prints both rates and their ratio.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "runtime/KLResources.h"
#include "viewer/LastError.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/XmlPreprocessor.h"

namespace fs = std::filesystem;

namespace {

// The number of full loads and the number of plain parses, each timed per form.
constexpr int kRounds = 1000;

// A form whose loop has the upper limit pCount, which main sets to 99. Its ${...} headers are text
// keys looked up in the copied language resources.
const char kLoopForm[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Record name=\"Loop\">\n"
    "  <Section name=\"sRows\" header=\"${PROTOCOL}\" hvisible=\"true\">\n"
    "    <Loop name=\"lRows\" variable=\"i\" uplimit=\"pCount\">\n"
    "      <Group name=\"gRow*(i)\" rowPos=\"*(i)\" colPos=\"0\" hvisible=\"false\">\n"
    "        <Parameter name=\"pValue*(i)\" header=\"${TH_THICKNESS}\" hvisible=\"true\" rowPos=\"1\" colPos=\"0\" />\n"
    "        <Parameter name=\"pLimit*(i)\" header=\"${TH_LIMIT}\" hvisible=\"true\" rowPos=\"1\" colPos=\"1\" />\n"
    "      </Group>\n"
    "    </Loop>\n"
    "  </Section>\n"
    "</Record>\n";

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Rates {
  double load = 0, parse = 0;
};

// Expands the form once, outside the timing, and then times kRounds full loads followed by kRounds
// plain parses of that same expanded text. A failure returns zero rates, which main treats as a
// failed form.
Rates Measure(const std::string& file, const ParameterQueue& record) {
  // The expanded text, for the plain parse.
  auto preprocessor = create_xml_preprocessor(platform::ProgramFile("xml/" + file), &record);
  if (!preprocessor) return {};
  std::size_t length = 0;
  const char* text = preprocessor->get_expanded_text(length);
  const std::string expanded(text, length);

  Rates rates;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    pugi::xml_document document;
    viewer::LastError error;
    // Each round uses a fresh document and error object, so no parsed state carries over from one
    // load to the next.
    auto model = load_form_description(file, {&record, &document, false}, error);
    if (!model) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.last_error_text().c_str());
      return {};
    }
  }
  // Rounds divided by elapsed seconds: 1000 loads in 2.0 s gives 500 loads per second.
  rates.load = kRounds / Seconds(std::chrono::steady_clock::now() - start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    pugi::xml_document document;
    // Only parsing is timed here; the parse result is not checked, because the full load above
    // already proved that the text parses.
    document.load_buffer(expanded.data(), expanded.size(), pugi::parse_default,
                         pugi::encoding_utf8);
  }
  rates.parse = kRounds / Seconds(std::chrono::steady_clock::now() - start);
  return rates;
}

}  // namespace

int main() {
  // A program folder of the shipped forms and language texts, and the loop template.
  const fs::path dist = KL_BENCH_DIST_DIR;
  // The process id in the folder name keeps simultaneous runs from sharing a folder.
  const fs::path folder = fs::temp_directory_path() / ("kl_bench_forms_" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy(dist / "xml", folder / "xml", fs::copy_options::recursive);
  fs::copy(dist / "RESOURCE", folder / "RESOURCE", fs::copy_options::recursive);
  platform::WriteFileAtomic((folder / "Languages.cfg").string(),
                            "[Languages]\r\n\"Number\"=\"1\"\r\n");
  platform::WriteFileAtomic((folder / "xml" / "Loop.xml").string(), kLoopForm);
  // Both folder overrides are given with a trailing slash, as names get appended to them directly.
  platform::SetProgramFolderOverride(folder.string() + "/");
  KLResources::set_folder(folder.string() + "/");

  ParameterQueue record;
  for (const char* key :
       {"pRecordNumber", "pCreationDate", "pCreationTime", "pDeviceName", "pDeviceNumber",
        "pDeviceVersion", "pLastName", "pComment", "pObjectName", "pObjectNumber", "pMaterial",
        "pSpeed", "pPECType", "pPECNumber", "pPECScheme", "pPECTime", "pFrequency"})
    record.emplace_back(key, "Заголовок", "мм", "12,5");
  // Sets the loop's upper limit, giving the 99 copies.
  record.emplace_back("pCount", "", "", "99");

  int status = 0;
  for (const char* file : {"ReportUZT_NR58_ORIGIN.xml", "Loop.xml"}) {
    const Rates r = Measure(file, record);
    // A form that failed to load sets exit status 1, and the other form is still measured.
    if (r.load <= 0) {
      status = 1;
      continue;
    }
    // Load rate over parse rate: the target of 0.25 allows a full load to take up to four times as
    // long as a plain parse of the same text.
    std::printf("%-28s load %9.0f/s   plain parse %9.0f/s   ratio %.2f (target at least 0.25)\n",
                file, r.load, r.parse, r.load / r.parse);
  }
  // The override is cleared before the folder it points to is removed.
  platform::SetProgramFolderOverride("");
  std::error_code ec;
  fs::remove_all(folder, ec);
  return status;
}
