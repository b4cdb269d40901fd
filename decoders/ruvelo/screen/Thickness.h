#pragma once
// Thickness records: the thickness settings (record types 512 and 513) and the thickness
// report (517) with up to 100 measurements of time, position and thickness; the cells of
// the report table, and the depth statistics (minimum, maximum, mean and standard
// deviation of the thicknesses, with the within-limits status).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "platform/ByteReader.h"

constexpr int kMeasurementLimit = 100;
constexpr std::size_t kMeasurementBytes = 22;

// Flags of the thickness settings.
enum : std::uint32_t {
  kThicknessGainBlock = 0x4,   // psusARUBlock
  kThicknessMeasureType = 0x8,  // psusMeasureType
  kThicknessDepthHand = 0x10,   // psusDepthHand
};

struct Measurement {
  float thickness = 0;  // mm
  std::uint32_t x = 0, y = 0, clock = 0;
  std::int32_t hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
};

struct ThicknessSettings {
  DeviceRecordHeader header;          // of a settings record
  DeviceRecordHeader protocolHeader;  // of a report
  std::uint32_t flags = 0;
  std::uint32_t backWall = 0;        // psusBackWall
  float referenceDepth = 0;          // psusEtalDepth, mm
  float nominal = 0;                 // psusNomDepth, mm
  float lowerLimit = 0;              // psusMinDepth, mm
  float upperLimit = 0;              // psusMaxDepth, mm
  std::uint32_t depthSize = 0;       // psusDepthSize
  std::uint32_t valueZ = 0;
  std::array<Measurement, kMeasurementLimit> table{};
  std::uint32_t count = 0;  // pDepNumStr; at most 100
  // Statistics: pDepthMin, pDepthMax, pDepthAv, pDepthSqrt; status 2 within limits.
  float minimum = 0, maximum = 0, mean = 0, deviation = 0;
  std::uint32_t status = 0;
  // The cell values of the row being formatted.
  float cellThickness = 0;
  float cellDeviation = 0;
  std::uint32_t cellWithin = 0;
  std::int32_t cellNumber = 0;
  std::uint32_t cellX = 0, cellY = 0, cellClock = 0;
};

void scr_read_thickness_settings(const DeviceRecordHeader& header, std::string_view data);
void scr_read_thickness_report(const DeviceRecordHeader& header, std::string_view data);
void scr_read_thickness_table(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_write_thickness_settings(platform::ByteWriter& out, std::int32_t version);
void scr_write_thickness_report(platform::ByteWriter& out, std::int32_t version);
void scr_write_thickness_table(platform::ByteWriter& out);

void scr_depth_statistics();
// The text of one cell of the report (row < 0: the column's caption) and the character
// position of the report line at which it stands.
int scr_thickness_cell(int row, int column, std::string& text);

struct RuveloRecordType;
void scr_bind_thickness_records(std::vector<RuveloRecordType>& rows);
struct SettingsItemRow;
void scr_bind_thickness_items(std::vector<SettingsItemRow>& rows);
