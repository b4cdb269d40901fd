#pragma once
// NR58 thickness report records built from their byte layout.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/DeviceRecordFixture.h"
#include "platform/TextCodec.h"

struct MeasurementSpec {
  std::uint8_t day = 5, month = 3, year = 21, hour = 9, minute = 7, second = 0;
  float thickness = 5.0f;
  std::uint8_t limitStatus = 1;
};

struct ReportSpec {
  std::uint32_t recordNumber = 11;
  std::uint8_t limitMode = 3;
  float lowerLimit = 4.5f, upperLimit = 6.25f;
  std::uint8_t material = 0;
  float soundSpeed = 5920.0f;
  float probeTime = 1.25f;
  std::uint8_t probeIndex = 2;
  std::uint8_t statisticsMode = 0;
  std::string operatorName = platform::Utf8ToCp1251("Иванов");
  std::string objectName = platform::Utf8ToCp1251("Труба 1");
  std::string objectNumber = "A-17";
  float xStep = 0.5f;
  std::vector<MeasurementSpec> measurements = {{}, {6, 4, 22, 10, 30, 0, 4.0f, 0}};
  std::optional<std::uint8_t> count;  // default: measurements.size()
  float mean = 5.126f, deviation = 0.0626f, intervalMax = 5.5f, intervalMin = 4.75f, dX = 0.25f;
  std::string probeType = platform::Utf8ToCp1251("П112-5");
  std::vector<std::uint32_t> probeNumbers = {100, 200, 3456};
  std::uint8_t frequencyIndex = 1;
  std::uint8_t schemeIndex = 0;
};

class BlockWriter {
 public:
  explicit BlockWriter(std::size_t size) : bytes_(size, '\0') {}
  void U8(std::size_t at, std::uint8_t v) { bytes_[at] = static_cast<char>(v); }
  void U32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(v >> (8 * i));
  }
  void F32(std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(at, v);
  }
  // A text field: cut to the field, zero-padded; a text that fills it has no terminator.
  void Text(std::size_t at, std::size_t size, const std::string& text) {
    bytes_.replace(at, std::min(size, text.size()), text.substr(0, size));
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

inline std::string BuildReportBlock(const ReportSpec& s) {
  BlockWriter b(1896);
  b.U32(0, s.recordNumber);
  b.U8(14, s.limitMode);
  b.F32(16, s.lowerLimit);
  b.F32(20, s.upperLimit);
  b.U8(24, s.material);
  b.F32(28, s.soundSpeed);
  b.F32(32, s.probeTime);
  b.U8(37, s.probeIndex);
  b.U8(38, s.statisticsMode);
  b.Text(72, 16, s.operatorName);
  b.Text(88, 16, s.objectName);
  b.Text(104, 16, s.objectNumber);
  b.F32(120, s.xStep);
  for (std::size_t i = 0; i < s.measurements.size() && i < 99; ++i) {
    const MeasurementSpec& m = s.measurements[i];
    std::size_t at = 124 + 16 * i;
    b.U8(at + 1, m.month);
    b.U8(at + 2, m.day);
    b.U8(at + 3, m.year);
    b.U8(at + 4, m.hour);
    b.U8(at + 5, m.minute);
    b.U8(at + 6, m.second);
    b.F32(at + 8, m.thickness);
    b.U8(at + 12, m.limitStatus);
  }
  b.F32(1708, s.mean);
  b.F32(1712, s.deviation);
  b.F32(1716, s.intervalMax);
  b.F32(1720, s.intervalMin);
  b.F32(1732, s.dX);
  b.U8(1740, s.count.value_or(static_cast<std::uint8_t>(s.measurements.size())));
  b.Text(1744, 20, s.probeType);
  for (std::size_t i = 0; i < s.probeNumbers.size(); ++i) b.U32(1764 + 4 * i, s.probeNumbers[i]);
  b.U8(1886, s.frequencyIndex);
  b.U8(1887, s.schemeIndex);
  return b.Bytes();
}

// A device record of record type 20997 from device kind 6, device number 74565, version
// 01.02.03.04, written on 05.03.2021 at 09:07, with the comment "Проверка".
inline DeviceRecordSpec NR58RecordSpec(const ReportSpec& report = {}) {
  DeviceRecordSpec s;
  s.flags = 0x06012345;
  s.deviceVersion = 0x04030201;
  s.recordType = 20997;
  s.day = 5, s.month = 3, s.year = 21, s.hour = 9, s.minute = 7;
  s.version[0] = 2;
  s.extraHeader = platform::Utf8ToCp1251("Проверка") + '\0';
  s.data = BuildReportBlock(report);
  return s;
}

inline std::string NR58Record(const ReportSpec& report = {}) {
  return BuildDeviceRecord(NR58RecordSpec(report));
}
