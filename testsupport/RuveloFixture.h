#pragma once
// Ruvelo-family record files built in code from their byte layouts, and a program folder
// for the built Halvine.so: "Languages.cfg", a language text file whose texts read
// "L<n>" and the screen resource set whose texts read "T<n>" (Russian) or "E<n>".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "testsupport/DeviceRecordFixture.h"
#include "testsupport/ScreenResourceSet.h"
#include "testsupport/TempDir.h"

struct RuveloRecordSpec {
  std::uint8_t kind = 4;
  std::uint32_t serial = 42;
  std::uint8_t version[4] = {1, 2, 10, 0};  // prefix version bytes
  std::uint16_t type = 259;
  std::uint16_t number = 7;                 // the header's second code
  std::string name;                         // Windows-1251, at most 32 bytes
  std::uint8_t hour = 9, minute = 7, day = 5, month = 3, year = 19;
  std::uint8_t layout = 0;                  // the scanning type
  std::string comment;                      // Windows-1251, kept header bytes
  std::string data;
  std::vector<BlockSpec> blocks;
};

inline std::string RuveloRecord(const RuveloRecordSpec& s) {
  DeviceRecordSpec d;
  d.flags = static_cast<std::uint32_t>(s.kind) << 24 | (s.serial & 0xFFFFFFu);
  d.deviceVersion = s.version[0] | s.version[1] << 8 | s.version[2] << 16 |
                    static_cast<std::uint32_t>(s.version[3]) << 24;
  d.recordType = s.type;
  d.secondCode = s.number;
  d.name = s.name;
  d.hour = s.hour;
  d.minute = s.minute;
  d.day = s.day;
  d.month = s.month;
  d.year = s.year;
  d.version[0] = s.layout;
  d.extraHeader = s.comment.empty() ? std::string() : s.comment + '\0';
  d.data = s.data;
  d.blocks = s.blocks;
  return BuildDeviceRecord(d);
}

// The record information of one short report entry in the item-coded layout (layout
// version 2 and above): items appended as code and value, ended by code 0.
class RuveloInfo {
 public:
  RuveloInfo& Text(std::uint32_t code, const std::string& text) {
    w_.U32(code).U16(static_cast<std::uint16_t>(text.size() + 1)).Bytes(text).U8(0);
    return *this;
  }
  RuveloInfo& Word(std::uint32_t code, std::uint32_t value) {
    w_.U32(code).U32(value);
    return *this;
  }
  // A tagged text: the tag byte, then the counted text.
  RuveloInfo& Tagged(std::uint32_t code, std::uint8_t tag, const std::string& text) {
    w_.U32(code).U8(tag).U16(static_cast<std::uint16_t>(text.size() + 1)).Bytes(text).U8(0);
    return *this;
  }
  std::string Bytes() const {
    platform::ByteWriter copy = w_;
    return copy.Take() + std::string(4, '\0');
  }

 private:
  platform::ByteWriter w_;
};

// The data block and block of a short report (record type 4) whose entries carry the
// record information given, dated 01.02.2019 10:11.
inline void ShortReportBody(RuveloRecordSpec& spec, const std::vector<RuveloInfo>& entries) {
  platform::ByteWriter data;
  data.U16(static_cast<std::uint16_t>(entries.size()));
  spec.data = data.Take();
  platform::ByteWriter block;
  for (const RuveloInfo& entry : entries) {
    block.U8(10).U8(11).U8(0).U8(1).U8(2).U8(19).U8(0);
    block.U16(1).U8(0);  // the entry's name: an empty counted text
    block.U16(0);        // flags word
    block.Bytes(entry.Bytes());
  }
  const std::string bytes = block.Take();
  spec.blocks = {BlockSpec{0, static_cast<std::uint32_t>(bytes.size()), bytes}};
}

// A program folder holding a copy of the built Halvine.so and the files it reads.
class HalvineFolder {
 public:
  // language: the "Number" of "Languages.cfg" (1 Russian, 2 English, 3 Spanish).
  explicit HalvineFolder(const std::string& distFolder, int language = 1) {
    std::filesystem::copy_file(distFolder + "/Halvine.so", dir_.File("Halvine.so"));
    WriteLanguage(language);
    WriteScreenTexts({});
  }
  // The test screen set with some Russian texts replaced (Windows-1251).
  void WriteScreenTexts(const std::map<int, std::string>& texts) {
    screenres::ResourceSet set = TestScreenResourceSet();
    for (const auto& [number, text] : texts) set.texts[0][number] = text;
    WriteScreenResourceSet(dir_.Path(), set);
  }
  void WriteLanguage(int language) {
    CfgWriteLines(dir_.File("Languages.cfg"),
                  {"[Languages]", "\"Count\"=\"3\"", "\"Number\"=\"" + std::to_string(language) + "\""});
    static const char* const kNames[] = {"RUS", "GBR", "ESP"};
    std::string texts = "KLRES";
    for (int n = 1; n <= 300; ++n) texts += '\0' + ("L" + std::to_string(n));
    std::filesystem::create_directories(dir_.Path() + "RESOURCE");
    for (const char* name : kNames)
      platform::WriteFileAtomic(dir_.Path() + "RESOURCE/klrestext_" + name + "_utf8.rsp", texts);
  }
  void RemoveLanguageTexts() {
    for (const char* name : {"RUS", "GBR", "ESP"})
      std::filesystem::remove(dir_.Path() + "RESOURCE/klrestext_" + std::string(name) + "_utf8.rsp");
  }
  std::string Plugin() const { return dir_.File("Halvine.so"); }
  std::string Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
};
