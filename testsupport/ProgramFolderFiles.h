#pragma once
// Files of a program folder as the viewer library's tests need them, built in code.
#include <filesystem>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "platform/FileIO.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace viewer_test {

// The language text whose number the NR58 decoder shows as its device-kind name.
inline const char kKindSixName[] = "Толщиномер НР58";

// "Languages.cfg" choosing Russian and a text file of 60 numbered texts ("Текст n"), with
// the device-kind name of kind 6 as text 54.
inline void WriteLanguageFiles(const std::string& folder) {
  CfgWriteLines(folder + "Languages.cfg",
                {"[Languages]", "\"Count\"=\"3\"", "\"Number\"=\"1\"",
                 "[Languages\\Language1]", "\"ID\"=\"RUS\"", "\"Title\"=\"Русский\""});
  std::string texts = "KLRES";
  for (int n = 1; n <= 60; ++n) {
    texts += '\0';
    texts += n == 54 ? std::string(kKindSixName) : "Текст " + std::to_string(n);
  }
  std::filesystem::create_directories(folder + "RESOURCE");
  platform::WriteFileAtomic(folder + "RESOURCE/klrestext_RUS_utf8.rsp", texts);
}

// One table of "Forms.cfg".
struct FormsTable {
  std::string typeOfRecord;  // as written, e.g. "0x00005205"
  std::string countFields = "1";
};

inline CfgLines FormsConfig(const std::string& countTables, const std::vector<FormsTable>& tables) {
  CfgLines lines = {"[Forms]", "\"CountTables\"=\"" + countTables + "\""};
  int n = 0;
  for (const auto& t : tables) {
    const std::string table = "Forms\\Table" + std::to_string(++n);
    lines.push_back("[" + table + "]");
    lines.push_back("\"TableName\"=\"T" + std::to_string(n) + "\"");
    lines.push_back("\"Title\"=\"Таблица\"");
    lines.push_back("\"TypeOfRecord\"=\"" + t.typeOfRecord + "\"");
    lines.push_back("\"CountFields\"=\"" + t.countFields + "\"");
    lines.push_back("[" + table + "\\Field1]");
    lines.push_back("\"FieldName\"=\"NUMBER\"");
    lines.push_back("\"Title\"=\"Номер\"");
  }
  return lines;
}

// A command buffer: code, header, block 1 and block 2.
inline std::string Command(std::uint8_t code, TRecordHeader header, const std::string& block1,
                           const std::string& block2 = {}) {
  std::string data = BuildRecordData(header, block1.data(), block1.size(), block2.data(),
                                     block2.size());
  return BuildCommandBuffer(code, &data);
}

inline TRecordHeader Header(std::uint16_t recordType, std::uint32_t deviceType) {
  TRecordHeader h;
  h.RecordType = recordType;
  h.DeviceType = deviceType;
  SetViewKey(h, "ORIGIN");
  return h;
}

// Answer lines joined with CR LF after each.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace viewer_test
