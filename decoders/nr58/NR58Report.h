#pragma once
// Reading of an NR58 thickness report: a device record of record type 20997 whose data
// block holds the report block (measurements, limits, probe and statistics).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decoders/common/DeviceRecord.h"
#include "platform/ReadStatus.h"

constexpr std::int32_t kRecordTypeNR58Report = 20997;
constexpr std::size_t kNR58MaxDataLength = 3072;
constexpr std::size_t kNR58ReportBlockSize = 1896;
constexpr std::size_t kNR58MaxMeasurements = 99;
constexpr std::size_t kNR58ProbeNumbers = 30;  // u32 slots from offset 1764 before 1886

struct NR58Measurement {
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t year = 0;  // year - 2000
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  float thickness = 0;
  std::uint8_t limitStatus = 0;  // 0 outside the limits, 1 within, 2 no limit set
};

// The report block, little-endian, texts in Windows-1251 as stored (up to their first
// zero byte or the end of their field).
struct NR58ReportBlock {
  std::uint32_t recordNumber = 0;  // counted from 0
  std::uint8_t limitMode = 0;      // 1 lower only, 2 upper only, 3 both
  float lowerLimit = 0;
  float upperLimit = 0;
  std::uint8_t material = 0;
  float soundSpeed = 0;
  float probeTime = 0;
  std::uint8_t probeIndex = 0;
  std::uint8_t statisticsMode = 0;  // 1 on
  std::string operatorName;
  std::string objectName;
  std::string objectNumber;
  float xStep = 0;
  std::array<NR58Measurement, kNR58MaxMeasurements> measurements{};
  float mean = 0;
  float deviation = 0;
  float intervalMax = 0;
  float intervalMin = 0;
  float dX = 0;
  std::uint8_t measurementCount = 0;  // as stored; may exceed the 99 entries
  std::string probeType;
  std::array<std::uint32_t, kNR58ProbeNumbers> probeNumbers{};
  std::uint8_t frequencyIndex = 0;
  std::uint8_t schemeIndex = 0;

  // The entries in use: the stored count, at most 99.
  std::size_t MeasurementCount() const;
};

// The fields of the report block at the start of bytes (missing bytes read as zero).
NR58ReportBlock ParseNR58ReportBlock(std::string_view bytes);

// What reading an NR58 record leaves: the prefix, header, error and the report block
// (all zero when no report of type 20997 was read).
struct NR58RecordReading {
  DeviceRecordParts parts;
  NR58ReportBlock report;
};

// Reads the record through the one-row table of the NR58 (record type 20997, data block at
// most 3072 bytes, blocks not used). Ok when the whole record was read, else where and why
// the reading stopped.
platform::ReadStatus ReadNR58Record(std::string_view input, NR58RecordReading& reading);

// Reads the prefix and header; refused when they cannot be read, the data block is longer
// than 3072 bytes or the record's parts run past its end.
platform::ReadStatus ReadNR58Header(std::string_view input, DeviceRecordParts& parts);
