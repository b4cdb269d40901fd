/*
 * Parses the fixed-layout NR58 report block and wraps the generic device-record reader for NR58
 * records. ReadNR58Record clears the reading and reads through a table with a single handler, for
 * type 20997, which fills the report block from the record's data block. ReadNR58Header reads only
 * the prefix and header, then checks that the record's parts fit. Block reads each field at a
 * fixed offset from a view cut to at most 1896 bytes.
 */
#include "decoders/nr58/NR58Report.h"

#include <algorithm>
#include <type_traits>

#include "platform/ByteReader.h"
#include "platform/TextCodec.h"

using platform::ByteReader;

namespace {

// A field of the report block at a fixed offset.
class Block {
 public:
  explicit Block(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  T At(std::size_t offset) {
    ByteReader r(bytes_);
    r.Seek(offset);
    if constexpr (sizeof(T) == 1) return static_cast<T>(r.U8());
    if constexpr (sizeof(T) == 4 && std::is_same_v<T, float>) return r.F32();
    if constexpr (sizeof(T) == 4 && !std::is_same_v<T, float>) return static_cast<T>(r.U32());
  }
  std::string Text(std::size_t offset, std::size_t size) {
    // A field that starts past the end of the data gives an empty text; substr shortens a field
    // that the end cuts off.
    if (offset >= bytes_.size()) return {};
    std::string_view field = bytes_.substr(offset, size);
    return std::string(platform::FixedText(field.data(), field.size()));
  }

 private:
  std::string_view bytes_;
};

}  // namespace

std::size_t NR58ReportBlock::MeasurementCount() const {
  // The stored count is one byte and may reach 255, while only 99 entries exist.
  return std::min<std::size_t>(measurementCount, kNR58MaxMeasurements);
}

NR58ReportBlock ParseNR58ReportBlock(std::string_view bytes) {
  // Bytes past 1896 are ignored, so a longer data block cannot move any field.
  Block b(bytes.substr(0, std::min(bytes.size(), kNR58ReportBlockSize)));
  NR58ReportBlock r;
  r.recordNumber = b.At<std::uint32_t>(0);
  r.limitMode = b.At<std::uint8_t>(14);
  r.lowerLimit = b.At<float>(16);
  r.upperLimit = b.At<float>(20);
  r.material = b.At<std::uint8_t>(24);
  r.soundSpeed = b.At<float>(28);
  r.probeTime = b.At<float>(32);
  r.probeIndex = b.At<std::uint8_t>(37);
  r.statisticsMode = b.At<std::uint8_t>(38);
  r.operatorName = b.Text(72, 16);
  r.objectName = b.Text(88, 16);
  r.objectNumber = b.Text(104, 16);
  r.xStep = b.At<float>(120);
  // The entries are 16 bytes each from offset 124, so entry 98 starts at 1692 and the last one
  // ends at 1708, where the mean begins.
  for (std::size_t i = 0; i < kNR58MaxMeasurements; ++i) {
    std::size_t at = 124 + 16 * i;
    NR58Measurement& m = r.measurements[i];
    m.month = b.At<std::uint8_t>(at + 1);
    m.day = b.At<std::uint8_t>(at + 2);
    m.year = b.At<std::uint8_t>(at + 3);
    m.hour = b.At<std::uint8_t>(at + 4);
    m.minute = b.At<std::uint8_t>(at + 5);
    m.second = b.At<std::uint8_t>(at + 6);
    m.thickness = b.At<float>(at + 8);
    m.limitStatus = b.At<std::uint8_t>(at + 12);
  }
  r.mean = b.At<float>(1708);
  r.deviation = b.At<float>(1712);
  r.intervalMax = b.At<float>(1716);
  r.intervalMin = b.At<float>(1720);
  r.dX = b.At<float>(1732);
  r.measurementCount = b.At<std::uint8_t>(1740);
  r.probeType = b.Text(1744, 20);
  // The 30 slots of 4 bytes each run from offset 1764 to 1883.
  for (std::size_t i = 0; i < kNR58ProbeNumbers; ++i)
    r.probeNumbers[i] = b.At<std::uint32_t>(1764 + 4 * i);
  r.frequencyIndex = b.At<std::uint8_t>(1886);
  r.schemeIndex = b.At<std::uint8_t>(1887);
  return r;
}

platform::ReadStatus ReadNR58Record(std::string_view input, NR58RecordReading& reading) {
  // The reading is cleared first, so a record of another type, such as 512, leaves a zero report
  // block rather than the previous record's values.
  reading = NR58RecordReading{};
  const RecordTypeHandler table[] = {
      {kRecordTypeNR58Report,
       [&reading](const DeviceRecordHeader&, std::string_view data) {
         reading.report = ParseNR58ReportBlock(data);
       },
       nullptr},
  };
  // A record of any type other than 20997 stops with a status that names its type.
  return ReadDeviceRecord(input, kNR58MaxDataLength, table, reading.parts);
}

platform::ReadStatus ReadNR58Header(std::string_view input, DeviceRecordParts& parts) {
  // A prefix or header that cannot be read returns its status unchanged; the record type is not
  // checked here.
  if (platform::ReadStatus status = ParseRecordPrefix(input, kNR58MaxDataLength, parts); !status)
    return status;
  return DeviceRecordFits(input, parts);
}
