// Expands every template of the formdesc fuzz corpus with the fuzz target's record (loop
// counts up to 99) and prints, for each, whether it was expanded or refused, the length of
// its expanded text and the best of five times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/FileIO.h"
#include "runtime/KLResources.h"
#include "viewer/forms/XmlPreprocessor.h"

namespace fs = std::filesystem;

int main() {
  const fs::path folder = fs::temp_directory_path() / ("kl_bench_templates_" + std::to_string(getpid()));
  fs::create_directories(folder / "RESOURCE");
  platform::WriteFileAtomic((folder / "Languages.cfg").string(), "[Languages]\r\n\"Number\"=\"1\"\r\n");
  // The resource file is the marker KLRES followed by 205 texts, each preceded by a NUL byte, and
  // it is read from the folder set just below.
  std::string texts = "KLRES";
  for (int n = 1; n <= 205; ++n) texts += std::string(1, '\0') + "Text " + std::to_string(n);
  platform::WriteFileAtomic((folder / "RESOURCE/klrestext_RUS_utf8.rsp").string(), texts);
  KLResources::set_folder(folder.string() + "/");

  ParameterQueue record;
  const char* pairs[][2] = {{"pCount", "3"},  {"pRows0", "2"},   {"pRows1", "0"},
                            {"pRows2", "99"}, {"pMany", "99"},   {"pShow", "2,0,2"},
                            {"pNone", "x"},   {"pOne", "1"},     {"pDeviceVersion", "03.0x"},
                            {"pRecordNumber", "17"}};
  // Each parameter is added with its name and value and two empty fields between them.
  for (const auto& [name, value] : pairs) record.emplace_back(name, "", "", value);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(KL_BENCH_CORPUS_DIR)) files.push_back(entry.path());
  // Sorting the paths keeps the output in the same order on every run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    double best = 1e9;
    std::size_t length = 0;
    bool expanded = false;
    // Each of the five runs times creation and expansion together; best keeps the shortest, while
    // expanded and length keep the last run's result.
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto preprocessor = create_xml_preprocessor(file.string(), &record);
      // A null preprocessor means the template was refused, and its length then stays 0.
      expanded = preprocessor != nullptr;
      length = 0;
      if (preprocessor) preprocessor->get_expanded_text(length);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%-24s %-8s %10zu bytes %9.4f s\n", file.filename().c_str(),
                expanded ? "expanded" : "refused", length, best);
  }
  // The resource folder is reset before the folder holding it is deleted.
  KLResources::set_folder("");
  fs::remove_all(folder);
  return 0;
}
