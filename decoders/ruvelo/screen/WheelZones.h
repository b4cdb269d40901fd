#pragma once
// The wheel-set zones of type 5123 records: loading one stored zone of a scanner into the
// current channel (with its angle Fi and arc length L on the wheel), the two readouts,
// the availability test of the zone-count rows, and the wheel overview: a disc with seven
// rings painted ray by ray from the scanners' zone maps, with a labelled marker line from
// each stored channel to its scanner's band. A scanner outside 0-4 or a zone beyond the
// 100 stored changes nothing.
#include <array>
#include <cstdint>
#include <string>

#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenItems.h"

constexpr int kWheelScanners = 5;
constexpr int kWheelZoneRecords = 100;
constexpr std::size_t kZoneMapBytes = 360;
constexpr std::size_t kZoneRecordBytes = 1348;
constexpr std::uint32_t kWheelHalfTurn = 12725;
constexpr std::uint32_t kWheelWrap = 25449;
constexpr float kWheelDegrees = 0.014147107f;  // degrees per count: 360 / (8100 pi)
constexpr int kWheelRings = 7;
constexpr int kMarkerSave = 200;

struct ScannerMarker {
  Point anchor;
  Point scanner;
  std::array<std::uint32_t, kMarkerSave> save{};
  int saved = 0;
};

struct WheelState {
  Point centre{215, 230};
  Point end;
  std::array<std::int32_t, kWheelRings> radii{};
  std::uint32_t ringColour = 0;
  std::uint32_t discColour = 0;
  std::uint32_t positionCount = 0;
  std::uint32_t positionCell = 0;
  std::int32_t cellSize = 0;
  int markersDrawn = 0;
  std::array<ScannerMarker, kWheelScanners> markers{{
      {{400, 84}, {324, 128}},
      {{400, 142}, {330, 176}},
      {{400, 204}, {308, 196}},
      {{400, 264}, {386, 228}},
      {{400, 336}, {272, 248}},
  }};
  std::string fiText;
  std::string lText;
};

void scr_load_zone_trace(int scanner, int zone);
const std::string& scr_format_fi();
const std::string& scr_format_l();
int scr_zone_count_off();
// The zone-count row of scanner k (0-4): caption TEXT 651, the count as "03".
const ScreenItem* scr_zone_count_item(int scanner);
void scr_pick_wheel_colors();
void scr_init_wheel_view();
void scr_draw_wheel_zones();
void scr_draw_scanner_markers();
void scr_draw_scanner_labels();
// The code (0-3) of cell k of a 360-byte zone map; 0 past its 1440 cells.
int scr_zone_map_code(const std::uint8_t* map, std::uint32_t cell);
// Registers the wheel's zone loader, colours and overview with the 5123 frames.
void scr_bind_wheel();
