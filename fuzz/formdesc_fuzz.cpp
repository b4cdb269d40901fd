// Feeds arbitrary form templates through the template preprocessor, with a fixed parameter
// list that gives loop counts and a device version, parses the expanded text as XML and
// reads the document into element models.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "platform/FileIO.h"
#include "runtime/KLResources.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/XmlPreprocessor.h"

namespace {

std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

// A folder with the language texts the keywords name ("Текст n", numbers 1 to 205).
void SetUpFolder() {
  g_folder = "/tmp/kl_fuzz_formdesc_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(g_folder + "RESOURCE");
  std::atexit(&RemoveFolder);
  platform::WriteFileAtomic(g_folder + "Languages.cfg", "[Languages]\r\n\"Number\"=\"1\"\r\n");
  std::string texts = "KLRES";
  for (int n = 1; n <= 205; ++n) texts += std::string(1, '\0') + "Текст " + std::to_string(n);
  platform::WriteFileAtomic(g_folder + "RESOURCE/klrestext_RUS_utf8.rsp", texts);
  KLResources::set_folder(g_folder);
}

ParameterQueue Parameters() {
  ParameterQueue queue;
  const char* pairs[][2] = {{"pCount", "3"},         {"pRows0", "2"},  {"pRows1", "0"},
                            {"pRows2", "99"},        {"pMany", "99"},  {"pShow", "2,0,2"},
                            {"pNone", "x"},          {"pOne", "1"},    {"pDeviceVersion", "03.0x"},
                            {"pRecordNumber", "17"}};
  for (const auto& [name, value] : pairs) queue.emplace_back(name, "", "", value);
  return queue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    SetUpFolder();
    return true;
  }();
  (void)ready;
  static const ParameterQueue parameters = Parameters();
  // Written plainly, without the flush to disk of the program's own writes: one file for
  // each of many inputs a second.
  const std::string path = g_folder + "form.xml";
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  auto preprocessor = create_xml_preprocessor(path, &parameters);
  if (!preprocessor) return 0;
  preprocessor->remove_element(0, "sImage");
  std::size_t length = 0;
  const char* text = preprocessor->get_expanded_text(length);
  if (text == nullptr) return 0;
  pugi::xml_document document;
  if (!document.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8)) return 0;
  std::string failure;
  (void)InitElement_cl(document.document_element(), 1).read(failure);
  return 0;
}
