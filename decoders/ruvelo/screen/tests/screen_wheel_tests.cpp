// The wheel-set zones: loading a stored zone with its Fi and L readouts, the checks of
// scanner and zone indices, and the wheel overview's rays, marker lines and labels (the
// tests' identity palette: COLOR n = 0x00A00000 | n; TEXT n = "T<n>").
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/WheelZones.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"

namespace {

// Matches the identity palette, so an expected pixel names its palette index directly.
constexpr std::uint32_t Colour(int n) { return 0x00A00000u | static_cast<std::uint32_t>(n); }
constexpr std::uint32_t kWhite = 0x00FFFFFF;

ChannelStore& C() { return Screen().channels; }

// Zone z of scanner s at a cell, with its trace and echo amplitude.
void PutZone(int s, int z, std::uint32_t cell, std::uint32_t sample = 0) {
  // Resizing keeps existing bytes and zero-fills new ones. The zone map fills the first
  // kZoneMapBytes, then the zone records follow at kZoneRecordBytes each.
  std::vector<std::uint8_t>& store = C().zoneStores[static_cast<std::size_t>(s)];
  store.resize(kZoneStoreBytes);
  std::uint8_t* zone = store.data() + kZoneMapBytes + kZoneRecordBytes * static_cast<std::size_t>(z);
  // 320 samples of 4 bytes fill offsets 0 to 1279 of the zone; the cell follows at 1280 and the
  // amplitude at 1296.
  for (int i = 0; i < 320; ++i) std::memcpy(zone + 4 * i, &sample, 4);
  std::memcpy(zone + 1280, &cell, 4);
  const std::int32_t amplitude = 99;
  std::memcpy(zone + 1292 + 4, &amplitude, 4);
}

void SetCode(std::uint8_t* map, std::uint32_t cell, std::uint32_t code) {
  std::uint32_t word;
  std::memcpy(&word, map + 4 * (cell / 16), 4);
  word |= code << (2 * (cell % 16));
  std::memcpy(map + 4 * (cell / 16), &word, 4);
}

// A white frame makes any pixel the drawers leave untouched recognisable.
void FillWhite() {
  Screen().draw.fillColour = kWhite;
  scr_fill_rect(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1});
}

class WheelZones : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
    // Without the cell size set here, the Fi and L readouts below would have nothing to scale by.
    scr_init_wheel_view();  // the cell size
  }
  ScreenTestSet t_;
};

TEST_F(WheelZones, ReadoutsOfAZone) {
  struct Case {
    std::uint32_t cell, h;
    std::uint32_t count;
    bool direction;
    std::string fi, l;
  } cases[] = {
      {707, 50, 12726, true, "180T25", "1429.4T33 \xB2"},
      {706, 50, 12708, false, "180T25", "1427.7T33 \xB3"},
      {0, 50, 0, false, "  0T25", "  0.0T33 \xB3"},
      {1413, 40, 25434, true, "360T25", "  1.6T33 \xB2"},
  };
  // A count of 1 makes zone 0 of scanner 2 a stored zone; at 0 the load would be refused.
  C().zoneCounts[2] = 1;
  for (const Case& c : cases) {
    C().wheelH = c.h;
    PutZone(2, 0, c.cell);
    scr_load_zone_trace(2, 0);
    // In these cases the count is 18 per cell, e.g. 707 * 18 = 12726, whatever h is. The 0x4 flag
    // is set for the odd cells 707 and 1413 only.
    EXPECT_EQ(Screen().wheel.positionCount, c.count) << c.cell;
    EXPECT_EQ((C().stateFlags & 0x4) != 0, c.direction) << c.cell;
    EXPECT_EQ(scr_format_fi(), c.fi) << c.cell;
    EXPECT_EQ(scr_format_l(), c.l) << c.cell;
  }
  // These are the unrounded values left by the last case, cell 1413 with h 40, behind its "360"
  // and "1.6".
  EXPECT_NEAR(C().angleFi, 359.818f, 1e-3);
  EXPECT_NEAR(C().arcLength, 1.648f, 1e-3);
}

TEST_F(WheelZones, LoadingChecksScannerAndZone) {
  C().current = 1;
  C().zoneCounts[0] = 150;  // more than the 100 stored
  PutZone(0, 99, 5, 77);
  scr_load_zone_trace(0, 99);
  EXPECT_EQ(C().channels[1].trace[319], 77);
  EXPECT_EQ(C().channels[1].gateResult.amplitude, 99);
  EXPECT_EQ(C().channels[0].trace[0], 0);
  EXPECT_EQ(Screen().wheel.positionCell, 5u);
  // Each pair is refused and leaves the position cell at 5. Zone 100 is past the 100 stored even
  // though the count is 150, and negative indices and scanner 5 are out of range. Scanner 1 has a
  // zone count of 0.
  for (const auto& [scanner, zone] : std::vector<std::pair<int, int>>{{0, 100}, {0, -1}, {5, 0}, {-1, 0}, {1, 0}}) {
    scr_load_zone_trace(scanner, zone);
    EXPECT_EQ(Screen().wheel.positionCell, 5u) << scanner << " " << zone;
  }
}

TEST_F(WheelZones, ZoneCountRowsApplyUpToTheChannelCount) {
  C().count = 2;
  C().zoneCounts[3] = 7;
  const ScreenItem* item = scr_zone_count_item(3);
  ASSERT_NE(item, nullptr);
  // The count shows as three zero-padded digits, and the caption is text 651 from the identity
  // texts.
  EXPECT_EQ(scr_item_value(*item), "007");
  EXPECT_EQ(scr_item_caption(*item), "T651");
  C().current = 2;
  // With the channel count at 2, test() gives 0 for current 2 and 1 for current 3.
  EXPECT_EQ(item->test(), 0);
  C().current = 3;
  EXPECT_EQ(item->test(), 1);
  EXPECT_EQ(scr_zone_count_item(5), nullptr);
}

TEST_F(WheelZones, RaysPaintTheScannersBands) {
  scr_pick_wheel_colors();
  for (int s = 0; s < kWheelScanners; ++s) PutZone(s, 0, 0);
  // Scanner 0 gets code 1 and scanner 3 gets code 2, both at cell 0, which feeds the band at y
  // 73-93 and the band at y 60.
  SetCode(C().zoneStores[0].data(), 0, 1);
  SetCode(C().zoneStores[3].data(), 0, 2);
  struct Case {
    const char* what;
    std::uint32_t combined;
    std::uint32_t shown0, shown3;
    std::uint32_t band1, band0;
  } cases[] = {
      {"shown", 1, 1, 1, Colour(16), Colour(5)},
      {"scanner 3 not shown", 1, 1, 0, Colour(16), Colour(176)},
      {"combined map clear", 0, 1, 1, Colour(176), Colour(176)},
  };
  for (const Case& c : cases) {
    // Cleared because SetCode only ORs, and the previous case's code would otherwise remain.
    C().extra.fill(0);
    SetCode(C().extra.data(), 0, c.combined);
    C().shown[0] = c.shown0;
    C().shown[3] = c.shown3;
    FillWhite();
    scr_draw_wheel_zones();
    for (int y = 73; y <= 93; ++y) EXPECT_EQ(scr_pixel(215, y), c.band1) << c.what << " " << y;
    // The rows just outside band 1 take colour 175 in every case, whatever the maps and shown
    // flags hold.
    EXPECT_EQ(scr_pixel(215, 72), Colour(175)) << c.what;
    EXPECT_EQ(scr_pixel(215, 94), Colour(175)) << c.what;
    EXPECT_EQ(scr_pixel(215, 60), c.band0) << c.what;
    EXPECT_EQ(scr_pixel(215, 200), Colour(176)) << c.what;  // band 5: never painted
  }
}

TEST_F(WheelZones, MarkerLinesAndLabels) {
  scr_pick_wheel_colors();
  FillWhite();
  C().stored = 1;
  C().channels[0].channelNumber = 4;
  std::memcpy(C().channels[0].channelName.data(), "AB", 2);
  scr_draw_scanner_markers();
  // Channel 0 with number 4 gives a line in colour 175 along y 84 from x 400 to 425, ending there
  // (x 426 stays white). It also gives a further marker line through (386, 228), with 145 saved
  // for it.
  EXPECT_EQ(scr_pixel(400, 84), Colour(175));
  EXPECT_EQ(scr_pixel(425, 84), Colour(175));
  EXPECT_EQ(scr_pixel(426, 84), kWhite);
  EXPECT_EQ(scr_pixel(386, 228), Colour(175));
  EXPECT_EQ(Screen().wheel.markers[0].saved, 145);
  EXPECT_EQ(Screen().wheel.markersDrawn, 1);
  // The label lies bottom-aligned in (400, 26) to (632, 84).
  Screen().draw.textColour = 0x00123456;
  scr_draw_scanner_labels();
  // Every pixel in the label's colour is counted as inside or outside the box, so stray text
  // anywhere in the frame fails the test.
  int ink = 0, outside = 0;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      if (scr_pixel(x, y) == 0x00123456u) (x >= 400 && x <= 632 && y >= 26 && y <= 84 ? ink : outside)++;
  EXPECT_GT(ink, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(WheelZones, AMarkerLineStopsAt200Pixels) {
  scr_pick_wheel_colors();
  FillWhite();
  C().stored = 5;
  C().channels[4].channelNumber = 1;  // the others have no scanner: no marker line
  scr_draw_scanner_markers();
  // Channel 4's saved value stops at 200; the line's pixel at (324, 128), farther along, stays
  // white.
  EXPECT_EQ(Screen().wheel.markers[4].saved, 200);
  EXPECT_EQ(scr_pixel(400, 336), Colour(175));
  EXPECT_EQ(scr_pixel(324, 128), kWhite);  // pixel 209 of the line
}

TEST_F(WheelZones, NoStoredChannelDrawsNoMarkerAndNoLabel) {
  scr_pick_wheel_colors();
  C().stored = 0;
  C().channels[0].channelNumber = 1;
  FillWhite();
  // The whole frame is copied so that any pixel drawn with no stored channel shows up.
  const std::vector<std::uint32_t> before(scr_frame(), scr_frame() + kFramePixels);
  scr_draw_scanner_markers();
  scr_draw_scanner_labels();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), scr_frame()));
  // A channel number outside 1-5 draws its anchor line but no marker line.
  C().stored = 1;
  C().channels[0].channelNumber = 9;
  Screen().wheel.markersDrawn = 0;
  scr_draw_scanner_markers();
  // The anchor line at y 84 is drawn, but the saved value stays 0 because no marker line was
  // drawn.
  EXPECT_EQ(scr_pixel(425, 84), Colour(175));
  EXPECT_EQ(Screen().wheel.markers[0].saved, 0);
}

}  // namespace
