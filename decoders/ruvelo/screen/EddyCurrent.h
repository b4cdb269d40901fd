#pragma once
// Eddy-current records: the settings (record types 768 and 769) and the protocols (771)
// that carry, besides the settings, the last 320 complex signal samples; the settings they
// fill, and the protocol screen in its two views: the complex plane (the signal points
// with an alarm zone) and the time sweep (one signal component over time with a
// threshold), with the maximum and the alarm the decoder reports.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "platform/ByteReader.h"

constexpr int kEddySamples = 320;
constexpr std::size_t kEddySignalBytes = 5236;

// Bits of the signal flags word.
enum : std::uint32_t { kEddyAlarmAllPoints = 0x100, kEddySweepOverall = 0x40 };

struct EddyComplex {
  std::int32_t x = 0, y = 0;  // full scale 32767
};
struct EddyPolar {
  float amplitude = 0, phase = 0;
};

// The signal block of a protocol, as the device stores it.
struct EddySignal {
  std::uint32_t flags = 0;
  std::array<std::uint32_t, 12> values1{};
  EddyComplex reference;
  std::array<std::uint32_t, 10> values2{};
  std::array<EddyComplex, kEddySamples> samples{};
  std::array<EddyPolar, kEddySamples> polar{};
  std::uint32_t value3 = 0;
  std::uint32_t sampleCount = 0;
  std::uint32_t writeIndex = 0;  // the next slot
  std::uint32_t newSamples = 0;
};

// Its member values are the defaults at renderer start.
struct EddySettings {
  DeviceRecordHeader header;          // of a settings record
  DeviceRecordHeader protocolHeader;  // of a protocol
  std::uint32_t probeKind = 0;        // psvtVidVTP
  std::uint32_t probeKindCopy = 0;
  std::array<std::uint8_t, 16> probeType{};  // psvtTypeVTP: tag (the type) and its text
  std::array<std::uint8_t, 12> probeNumber{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // psvtNumberVTP
  std::uint32_t generator = 0;  // psvtGenerator
  std::int32_t frequency = 70;  // psvtFrequency
  std::int32_t gain = 20;       // psvtGain, dB
  std::uint32_t view = 0;       // psvtDrawing: 0 time sweep, other complex plane
  std::uint32_t mode = 0;       // psvtMode: 0 differential, other against the reference
  std::int32_t lag = 10;
  std::uint32_t method = 0;     // psvtMethod: 0 phase, 1 amplitude, 2 rotated component
  std::uint32_t inversion = 1;  // psvtInversion
  std::int32_t threshold = 50;  // psvtThreshold, %
  std::int32_t m1 = 0;
  float sweepScale = 10000.0f;
  std::uint32_t alarm = 0;
  float reportScale = 0;
  float maximum = 0;            // psvtVThmax
  std::uint32_t trail = 1;      // psvtTrail
  std::int32_t pointLimit = 50;
  std::uint32_t zoneType = 0;   // psvtTypeASD: 0 alarm inside, other outside
  std::uint32_t zoneShape = 0;  // 0 rectangle, other sector
  std::int32_t rotation = 0;    // psvtAngle, degrees
  std::int32_t zoneLow = 0;     // psvtZoneASDLow
  std::int32_t zoneHigh = 50;   // psvtZoneASDHigh
  std::int32_t zoneWidth = 50;  // psvtZoneASDWidth (half-width)
  std::int32_t sectorStart = 0, sectorEnd = 45;  // degrees
  float sectorMin = 0.25f, sectorMax = 0.75f;
  float verticalScale = 10000.0f, horizontalScale = 10000.0f;
  std::uint32_t planeAlarm = 0;
  EddySignal signal;
  std::array<std::uint8_t, 14> variantText{};  // psvtTypicalVariantNumber
  std::array<std::uint8_t, 52> title{};
  std::array<std::uint8_t, 56> objectSlot{};  // code and text
  std::array<std::uint8_t, 56> codeSlot{};
  std::array<std::uint8_t, 56> materialSlot{};  // pMaterial
  std::uint32_t defectCodeValue = 0;
};

struct EddyPoint {
  float phase = 0;  // rotated
  float zx = 0, zy = 0;
  std::int32_t x = 0, y = 0;  // on the screen
};

struct EddyScreen {
  std::array<EddyPoint, kEddySamples> points{};
  std::array<float, kEddySamples> values{};
  std::array<std::int32_t, kEddySamples> levels{};
  int pointCount = 0;
  int columns = 0;
  int peakIndex = 0;
  // Colours: points and trail, cross and zero line, zone and threshold.
  std::array<std::uint32_t, 3> colours{};
  PenRecord pen;
  // The plane's frame.
  float rotation = 0, sectorStart = 0, sectorEnd = 0;
  float yLow = 0, yHigh = 0, xLow = 0, xHigh = 0;
  float scaleX = 0, scaleY = 0;
  std::int32_t x0 = 0, bottom = 0, width = 0, height = 0;
  Point corner0, corner1;  // the rectangle's (xLow, yLow) and (xHigh, yHigh)
  // The sweep's.
  float thresholdFraction = 0;
  float scale = 0;
  float zero = 0;
};

// The defaults at renderer start and the eddy-current colours (start-up steps).
void scr_eddy_defaults();
void scr_eddy_colours();

void scr_read_eddy_settings_part(platform::ByteReader& in, std::int32_t version);
void scr_write_eddy_settings_part(platform::ByteWriter& out, std::int32_t version);
void scr_read_eddy_settings(const DeviceRecordHeader& header, std::string_view data);
void scr_read_eddy_protocol(const DeviceRecordHeader& header, std::string_view data);
void scr_read_eddy_signal(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_write_eddy_protocol(platform::ByteWriter& out, std::int32_t version);
void scr_write_eddy_signal(platform::ByteWriter& out);

void scr_render_eddy();
void scr_setup_eddy_plane();
void scr_eddy_plane_points();
void scr_setup_eddy_sweep();
void scr_eddy_sweep_points();

// Binds the readers and writers of 768, 769 and 771 to their rows.
struct RuveloRecordType;
void scr_bind_eddy_records(std::vector<RuveloRecordType>& rows);
// Adds the settings items of the eddy-current keys.
struct SettingsItemRow;
void scr_bind_eddy_items(std::vector<SettingsItemRow>& rows);
