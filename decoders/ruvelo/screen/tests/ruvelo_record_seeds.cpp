// Writes the seed records of the fuzz target ruvelo_record with the renderer's writers:
//   ruvelo_record_seeds <folder>
// A short report in the layouts of versions 0, 1 and 2, and settings records whose data
// block holds record information and whose block holds the fixed form.
#include <cstdio>
#include <string>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/FileIO.h"
#include "testsupport/DeviceRecordFixture.h"

namespace {

void Fill(RecordInfo& info, int k) {
  const std::string name = k % 2 ? "A0" : "\xD8" "4";
  std::copy(name.begin(), name.end(), info.name.begin());
  info.flagsWord = 6;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  for (std::uint8_t version : {0, 1, 2}) {
    scr_reset_state();
    ShortReport& report = Screen().shortReport;
    report.entryCount = 3;
    report.header.layoutVersion = version;
    for (int k = 0; k < 3; ++k) Fill(report.entries[static_cast<std::size_t>(k)], k);
    platform::ByteWriter data, block;
    scr_record_type(4)->writeHeaderAndData(data);
    scr_record_type(4)->writeBlock(block, 0);
    DeviceRecordSpec spec;
    spec.recordType = 4;
    spec.version[0] = version;
    spec.data = data.Str();
    spec.blocks = {{0, 0, block.Str()}};
    platform::WriteFileAtomic(folder + "report_v" + std::to_string(version), BuildDeviceRecord(spec));

    platform::ByteWriter info, fixed;
    Fill(Screen().info, version);
    scr_write_record_info_version(info, Screen().info, version, 0xC0000000u);
    scr_write_fixed_info(fixed);
    DeviceRecordSpec settings;
    settings.recordType = 257;
    settings.version[0] = version;
    settings.data = info.Str();
    platform::WriteFileAtomic(folder + "info_v" + std::to_string(version), BuildDeviceRecord(settings));
    settings.recordType = 256;
    settings.blocks = {{0x0101, 80, std::string("\x05\x01\x20\x00", 4) + std::string(1, '\x04') + "x"},
                       {0, 0, fixed.Str()}};
    platform::WriteFileAtomic(folder + "blocks_v" + std::to_string(version), BuildDeviceRecord(settings));
  }
  return 0;
}
