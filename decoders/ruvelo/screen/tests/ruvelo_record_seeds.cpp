// Writes the seed records of the fuzz target ruvelo_record with the renderer's writers:
//   ruvelo_record_seeds <folder>
// A short report in the layouts of versions 0, 1 and 2, settings records whose data
// block holds record information and whose block holds the fixed form, and the settings
// records 256 and 257 with their settings section (kinds 1 and 3, TCG points).
#include <cstdio>
#include <string>
#include <vector>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "platform/FileIO.h"
#include "testsupport/DeviceRecordFixture.h"

namespace {

// Fills one report entry. An odd k gets the name "A0" and an even k gets the other two-byte name.
// The ten codes are appended after any the entry already counts, and k also sets object[0] and the
// wheel number "W<k>", so the three entries of a report differ.
void Fill(RecordInfo& info, int k) {
  const std::string name = k % 2 ? "A0" : "\xD8" "4";
  std::copy(name.begin(), name.end(), info.name.begin());
  info.flagsWord = 6;
  // The codes go in in this order through codeCount, so the codes array must have room for ten
  // more than the entry already holds.
  const std::uint32_t codes[] = {0xC0010000, 0xC0020000, 0xC0040000, 0xC0130000, 0xC0160000,
                                 0xC0190000, 0xC00C0000, 0xC0200000, 0x80250000, 0x40030000};
  for (std::uint32_t code : codes) info.codes[info.codeCount++] = code;
  info.object[0] = static_cast<std::uint8_t>(k);
  info.neck[0] = 1;
  info.neck[4] = 'n';
  info.slotC0200000[0] = 100;
  info.positionBlock = {345, 6, 7};
  info.xKm = 2;
  std::string wheel = "W" + std::to_string(k);
  std::copy(wheel.begin(), wheel.end(), info.wheelNumber.begin());
  info.freePair1[56] = 'v';
  info.freePair1[108] = 'c';
  info.slot80250000[56] = 's';
  info.entryDate = {10, 23, 35, 26, 7, 2019};
}

// A record of a flaw-detector type written by its own writers from the state as filled.
void WriteFlawSeed(const std::string& folder, std::int32_t type, std::uint8_t kind, std::uint8_t version) {
  // A fresh state comes first, so every field not set below keeps its reset value and each seed
  // depends only on the arguments.
  scr_reset_state();
  RendererState& s = Screen();
  // The kind goes in the top byte of the prefix flags, the same shift used for spec.flags below,
  // so the state the writers read and the record header agree.
  s.prefix.flags = static_cast<std::uint32_t>(kind) << 24;
  // All five headers take the same layout version, so whichever of them a type's writer reads, it
  // writes that version's layout.
  for (DeviceRecordHeader* h : {&s.eddy.header, &s.eddy.protocolHeader, &s.thickness.header,
                                &s.thickness.protocolHeader, &s.protocolRecord.header})
    h->layoutVersion = version;
  // The probe list flag is set only for layout version 1.
  s.settings.probeListFlag = version == 1;
  s.eddy.signal.sampleCount = 40;
  s.eddy.signal.writeIndex = 7;
  // Every one of the kEddySamples slots is filled, not just the 40 counted; slot i holds {i*90,
  // 5000-i*30}, e.g. slot 2 is {180, 4940}.
  for (int i = 0; i < kEddySamples; ++i) s.eddy.signal.samples[static_cast<std::size_t>(i)] = {i * 90, 5000 - i * 30};
  s.thickness.count = 3;
  for (int i = 0; i < 3; ++i) s.thickness.table[static_cast<std::size_t>(i)] = {4.0f + static_cast<float>(i), 1, 2, 3, 10, 20, 30, 7, 3, 2019};
  s.protocolRecord.columnCount = 300;
  s.video.format = 0x212;
  s.video.screenshot.assign(640, 0x00F800F8u);
  // Each type passed in must have a row in the record-type table, since the row is taken without a
  // check.
  const RuveloRecordType& row = *scr_record_type(type);
  platform::ByteWriter data, block;
  row.writeHeaderAndData(data);
  DeviceRecordSpec spec;
  spec.recordType = static_cast<std::uint16_t>(type);
  spec.flags = static_cast<std::uint32_t>(kind) << 24;
  spec.version[0] = version;
  spec.data = data.Str();
  // Only types with a block writer get a block: one block, id 0, second field 0.
  if (row.writeBlock) {
    row.writeBlock(block, 0);
    spec.blocks = {{0, 0, block.Str()}};
  }
  // The file name carries type and version, e.g. type 512 version 1 gives "flaw512_v1".
  platform::WriteFileAtomic(folder + "flaw" + std::to_string(type) + "_v" + std::to_string(version),
                            BuildDeviceRecord(spec));
}

// A scanner, SPS, SVK or TOFD record written by its own writers, with its blocks by id.
void WriteScannerSeed(const std::string& folder, std::int32_t type, std::uint8_t version) {
  scr_reset_state();
  RendererState& s = Screen();
  s.prefix.flags = 3u << 24;
  s.scanner.header.layoutVersion = version;
  s.settings.header.layoutVersion = version;
  s.protocolRecord.header.layoutVersion = version;
  s.shortReport.header.layoutVersion = version;
  s.scanner.zoneCount = 3;
  s.scanner.configCount = 2;
  s.scanner.configs[1].number = 7;
  s.scanner.variantText[0] = 'V';
  s.scans.scanCount = 1;
  s.scans.table[0].configNumber = 7;
  s.scans.table[0].zoneWord = 0x12;
  s.scans.table[0].recordedLength = 1000;
  s.scans.table[0].windowCentre = 400;
  s.shortReport.entryCount = 2;
  s.settings.probeListFlag = version == 1;
  s.protocolRecord.dgsTableSize = {2, 3, 1};
  s.settings.storedColumns = 3;
  s.strip.store[640 + 3] = 0x80;  // a marked column
  const RuveloRecordType& row = *scr_record_type(type);
  platform::ByteWriter data;
  // Here the data writer is checked before the call, so a scanner type without one gives an empty
  // data block.
  if (row.writeHeaderAndData) row.writeHeaderAndData(data);
  DeviceRecordSpec spec;
  spec.recordType = static_cast<std::uint16_t>(type);
  spec.flags = s.prefix.flags;
  spec.version[0] = version;
  spec.data = data.Str();
  // Type 1283 gets blocks 1, 2 and 3, type 5379 gets blocks 1 and 2, and every other type gets
  // block 0 alone.
  const std::vector<int> ids = type == 1283 ? std::vector<int>{1, 2, 3}
                              : type == 5379 ? std::vector<int>{1, 2}
                                             : std::vector<int>{0};
  if (row.writeBlock)
    for (int id : ids) {
      platform::ByteWriter block;
      row.writeBlock(block, id);
      // The block id goes in bits 8 and up of the block's first field, e.g. id 2 becomes 0x0200.
      spec.blocks.push_back({static_cast<std::uint32_t>(id) << 8, 0, block.Str()});
    }
  platform::WriteFileAtomic(folder + "scanner" + std::to_string(type) + "_v" + std::to_string(version),
                            BuildDeviceRecord(spec));
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is required; otherwise the program returns 2 and writes nothing.
  if (argc != 2) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  // Each layout version writes five files: report, info, blocks, settings256 and settings257.
  for (std::uint8_t version : {0, 1, 2}) {
    scr_reset_state();
    ShortReport& report = Screen().shortReport;
    report.entryCount = 3;
    report.header.layoutVersion = version;
    for (int k = 0; k < 3; ++k) Fill(report.entries[static_cast<std::size_t>(k)], k);
    platform::ByteWriter data, block;
    // The type 4 row writes both the data block and block 0 from the same three-entry report.
    scr_record_type(4)->writeHeaderAndData(data);
    scr_record_type(4)->writeBlock(block, 0);
    DeviceRecordSpec spec;
    spec.recordType = 4;
    spec.version[0] = version;
    spec.data = data.Str();
    spec.blocks = {{0, 0, block.Str()}};
    platform::WriteFileAtomic(folder + "report_v" + std::to_string(version), BuildDeviceRecord(spec));

    platform::ByteWriter info, fixed;
    // The version doubles as k here, so the name in info_v0 and info_v2 is the even-k one and the
    // name in info_v1 is "A0".
    Fill(Screen().info, version);
    scr_write_record_info_version(info, Screen().info, version, 0xC0000000u);
    scr_write_fixed_info(fixed);
    DeviceRecordSpec settings;
    settings.recordType = 257;
    settings.version[0] = version;
    settings.data = info.Str();
    platform::WriteFileAtomic(folder + "info_v" + std::to_string(version), BuildDeviceRecord(settings));
    // The same spec is reused as type 256 with the info data kept. It adds two blocks: a short
    // literal one with first field 0x0101 and second field 80, then the fixed form as block 0.
    settings.recordType = 256;
    settings.blocks = {{0x0101, 80, std::string("\x05\x01\x20\x00", 4) + std::string(1, '\x04') + "x"},
                       {0, 0, fixed.Str()}};
    platform::WriteFileAtomic(folder + "blocks_v" + std::to_string(version), BuildDeviceRecord(settings));

    for (std::int32_t type : {256, 257}) {
      const std::uint8_t kind = type == 256 ? 1 : 3;
      // The state is reset again so nothing set for the report and info seeds reaches the settings
      // seeds; the settings section of type 256 is written as kind 1 and that of type 257 as kind
      // 3.
      scr_reset_state();
      Screen().prefix.flags = static_cast<std::uint32_t>(kind) << 24;
      DeviceSettings& s = Screen().settings;
      s.header.layoutVersion = version;
      // "S256" or "S257" goes into the variant, title and material fields alike.
      const std::string text = "S" + std::to_string(type);
      std::copy(text.begin(), text.end(), s.variantText.begin());
      std::copy(text.begin(), text.end(), s.title.begin());
      std::copy(text.begin(), text.end(), s.materialText.begin());
      s.tcgPointCount = 3;
      s.probeListFlag = 1;
      s.kindCode = 100;
      platform::ByteWriter section;
      scr_record_type(type)->writeHeaderAndData(section);
      DeviceRecordSpec uz;
      uz.recordType = static_cast<std::uint16_t>(type);
      uz.flags = static_cast<std::uint32_t>(kind) << 24;
      uz.version[0] = version;
      uz.data = section.Str();
      platform::WriteFileAtomic(folder + "settings" + std::to_string(type) + "_v" + std::to_string(version),
                                BuildDeviceRecord(uz));
    }
  }
  // Eight flaw types in three versions; version 2 is written as kind 1 and versions 0 and 1 as
  // kind 3.
  for (std::uint8_t version : {0, 1, 2})
    for (std::int32_t type : {259, 4355, 512, 513, 517, 768, 769, 771})
      WriteFlawSeed(folder, type, version == 2 ? 1 : 3, version);
  // One more flaw seed, type 8 as kind 1 in version 0, written as "flaw8_v0".
  WriteFlawSeed(folder, 8, 1, 0);
  // Eight scanner types in three versions make 24 more files; each version overwrites the same
  // state fields, since every call resets first.
  for (std::uint8_t version : {0, 1, 2})
    for (std::int32_t type : {1536, 1539, 13824, 13827, 13828, 1280, 1283, 5379})
      WriteScannerSeed(folder, type, version);
  return 0;
}
