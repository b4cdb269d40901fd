// The scan strip of B-scan and TOFD protocols: zoom and paging, the merged columns in
// levels and greys (the tests' identity palette: COLOR n = 0x00A00000 | n), the position
// labels and the TOFD depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/StripScreen.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"

namespace {

constexpr std::uint32_t Colour(int n) { return 0x00A00000u | static_cast<std::uint32_t>(n); }

void SetEntry(int a, std::int16_t value, std::uint32_t coordinate = 0) {
  std::uint8_t* e = Screen().strip.store.data() + static_cast<std::size_t>(a) * kStripEntryBytes;
  for (int j = 0; j < 320; ++j) std::memcpy(e + 2 * j, &value, 2);
  std::memcpy(e + 640, &coordinate, 4);
}

class StripScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
    ScreenWindow& w0 = scr_window(0);
    w0.fullHeight = 360;
    w0.shortHeight = 256;
    DeviceSettings& s = Screen().settings;
    s.sweepStart = 0;
    s.sweepLength = 10;
  }
  // Sets the strip up and draws one page of the stored columns.
  void DrawPage(std::uint32_t columns, bool tall = true) {
    scr_set_strip_columns(columns);
    scr_setup_strip_screen(true, tall);
    Screen().settings.flagsC |= kFlagStripPage;
    Screen().strip.redraw = Screen().strip.tofdRedraw = kStripAll;
    scr_draw_windows();
  }
  ScreenTestSet t_;
};

TEST_F(StripScreen, ZoomFitsTheColumnsIntoOnePage) {
  struct Case {
    std::uint32_t columns;
    std::int32_t zoom, stored;
  } cases[] = {{0, 0, 0}, {290, 0, 290}, {291, 1, 291}, {580, 1, 580}, {581, 2, 581},
               {6000, 19, 5800}};  // the ring holds 5800
  for (const Case& c : cases) {
    scr_set_strip_columns(c.columns);
    EXPECT_EQ(Screen().settings.stripZoom, c.zoom) << c.columns;
    EXPECT_EQ(Screen().settings.storedColumns, c.stored) << c.columns;
  }
}

TEST_F(StripScreen, PagingFromTheCurrentColumn) {
  Screen().settings.stripZoom = 1;
  Screen().strip.currentColumn = 1000;
  scr_setup_strip_paging();
  EXPECT_EQ(Screen().strip.pageBase, 580);
  EXPECT_EQ(Screen().strip.columnInPage, 420);
  EXPECT_EQ(Screen().settings.columnsPerStrip, 2);
}

TEST_F(StripScreen, MarkedColumnsAndThresholdColours) {
  Screen().strip.levelColours = {0, Colour(101), Colour(102), Colour(103), Colour(104)};
  SetEntry(0, 200, kStripMarked);
  SetEntry(1, 100);
  SetEntry(2, 10);
  SetEntry(3, 250);  // past the stored count: never merged
  Screen().settings.stripZoom = 0;
  DrawPage(3);
  EXPECT_EQ(Screen().settings.stripZoom, 0);
  const Rect& a = scr_window(0).area;
  const int origin = a.y0 + 21;
  EXPECT_EQ(Screen().strip.origin, origin);
  // The mark: 2 pixels, 12 rows above the origin, in COLOR 21.
  EXPECT_EQ(scr_pixel(60, origin - 12), Colour(21));
  EXPECT_EQ(scr_pixel(61, origin - 11), Colour(21));
  EXPECT_NE(scr_pixel(62, origin - 12), Colour(21));
  // Threshold 50 %: level 128; at or above it level 3, entry 1 of the table.
  EXPECT_EQ(scr_pixel(60, origin), Colour(101));
  EXPECT_EQ(scr_pixel(61, origin + 319), Colour(101));
  EXPECT_NE(scr_pixel(62, origin), Colour(101));
  EXPECT_NE(scr_pixel(66, origin), Colour(101));
}

TEST_F(StripScreen, ZoomMergesByMaximumAndStopsAtTheStoredCount) {
  Screen().strip.levelColours = {0, Colour(101), Colour(102), Colour(103), Colour(104)};
  SetEntry(0, 10);
  SetEntry(1, 200);
  SetEntry(2, 10);
  SetEntry(3, 200);  // stored count 3: entry 3 is not merged into column 1
  DrawPage(3);
  Screen().settings.stripZoom = 1;
  Screen().strip.redraw = kStripAll;
  scr_draw_windows();
  const int origin = Screen().strip.origin;
  EXPECT_EQ(scr_pixel(60, origin + 5), Colour(101));
  EXPECT_NE(scr_pixel(62, origin + 5), Colour(101));
}

TEST_F(StripScreen, GateColouringTakesTheFirstSampleNotTheLast) {
  DeviceSettings& s = Screen().settings;
  Screen().strip.levelColours = {0, Colour(101), Colour(102), Colour(103), Colour(104)};
  s.e18 = 1;
  s.gate1First = 10;
  s.gate1Last = 20;
  s.level1.fill(200);
  s.level2.fill(100);
  s.level3.fill(50);
  SetEntry(0, 120);
  DrawPage(1);
  const int origin = Screen().strip.origin;
  EXPECT_EQ(scr_pixel(60, origin + 9), Colour(1));  // outside: the background
  EXPECT_EQ(scr_pixel(60, origin + 10), Colour(102));  // level 2
  EXPECT_EQ(scr_pixel(60, origin + 19), Colour(102));
  EXPECT_EQ(scr_pixel(60, origin + 20), Colour(1));
}

TEST_F(StripScreen, RowsPastAShortWindowAreNotDrawn) {
  Screen().strip.levelColours = {0, Colour(101), Colour(102), Colour(103), Colour(104)};
  SetEntry(0, 255);
  const std::uint32_t below = scr_pixel(60, 440);
  DrawPage(1, false);
  const Rect& a = scr_window(0).area;
  EXPECT_EQ(a.y1 - a.y0 + 1, 256);
  EXPECT_EQ(scr_pixel(60, a.y1), Colour(101));
  EXPECT_EQ(scr_pixel(60, 440), below);
}

TEST_F(StripScreen, TofdGreyLevels) {
  DeviceSettings& s = Screen().settings;
  s.flagsA |= kFlagRadioSignal;
  s.e15 = kStripTofdLayout;  // in place: the set-up keeps the stored columns
  std::uint8_t* e = Screen().strip.store.data();
  for (int j = 0; j < 320; ++j) {
    e[2 * j] = 200;
    e[2 * j + 1] = 100;
  }
  DrawPage(1);
  EXPECT_NE(s.e15 & kStripTofdLayout, 0u);
  EXPECT_EQ(Screen().strip.grey[0], 150);
  const int origin = scr_window(0).area.y0 + 20;
  EXPECT_EQ(scr_pixel(60, origin), 0x949494u);
  EXPECT_EQ(scr_pixel(61, origin + 200), 0x949494u);
  EXPECT_EQ(scr_pixel(62, origin), Colour(1));
  // The time-origin mark at the sweep start: rows origin and origin + 2 from x 50 to 59.
  EXPECT_EQ(scr_pixel(50, origin + 1), Colour(15));
  EXPECT_EQ(scr_pixel(59, origin + 2), Colour(15));
}

// A font whose glyphs spell their codes: one column of 8 rows, the top row always set and
// rows 1 to 7 the code's bits 0 to 6; so a label's pixels read back as its text.
screenres::FontSpec CodeFont() {
  screenres::FontSpec font;
  font.height = 8;
  for (int code = 32; code < 128; ++code) {
    screenres::FontGlyph g;
    g.width = 1;
    g.pixels.push_back(1);
    for (int bit = 0; bit < 7; ++bit) g.pixels.push_back((code >> bit) & 1);
    font.glyphs[code] = g;
  }
  return font;
}

// The text drawn in a box: every pixel that is not the background is part of a glyph.
std::string ReadText(const Rect& box, std::uint32_t background) {
  int top = -1;
  for (int y = box.y0; y <= box.y1 && top < 0; ++y)
    for (int x = box.x0; x <= box.x1; ++x)
      if (scr_pixel(x, y) != background) top = y;
  std::string text;
  for (int x = box.x0; top >= 0 && x <= box.x1; ++x) {
    if (scr_pixel(x, top) == background) continue;
    int code = 0;
    for (int bit = 0; bit < 7; ++bit) code |= (scr_pixel(x, top + 1 + bit) != background) << bit;
    text += static_cast<char>(code);
  }
  return text;
}

// The depth scale halves the path by the measuring scheme (scheme 5 counts it one way),
// whatever the probe scheme.
TEST_F(StripScreen, DepthLabelsFollowTheMeasuringScheme) {
  t_.set.fonts["code.fnt"] = CodeFont();
  t_.set.fontLists = {{"box.fnt", "small.fnt", "code.fnt"}, {"box.fnt", "small.fnt", "code.fnt"}};
  t_.set.styles[0][21] = screenres::StyleSpec{2, 1, 1, 0, 0};
  SetUp();
  struct Case {
    std::int32_t measuring;
    std::uint32_t probe;
    const char* first;
    const char* last;
  } cases[] = {{5, 0, "1.00", "7.00"}, {1, 5, "0.50", "3.50"}};
  for (const Case& c : cases) {
    DeviceSettings& s = Screen().settings;
    s.measuringScheme = c.measuring, s.probeScheme = c.probe;
    s.soundVelocity = 1, s.sweepStart = 0, s.sweepLength = 7;
    Screen().yrt = kYrtR;
    DrawPage(0);
    scr_redraw_protocol_screen();
    const Rect& a = scr_window(0).area;
    const auto label = [&](int k) {
      const int row = a.y0 + 20 + 46 * k - 4;
      return ReadText(Rect{0, row, a.x0 - 2, row + 8}, Colour(18));
    };
    EXPECT_EQ(label(0), "0.00") << c.measuring;
    EXPECT_EQ(label(1), c.first) << c.measuring;
    EXPECT_EQ(label(7), c.last) << c.measuring;
  }
}

// A page to draw (redraw bit 0x2) leaves the cursor out, also when the protocol holds no
// page; the cursor alone is drawn.
TEST_F(StripScreen, TheCursorOnlyWithoutANewPage) {
  for (bool tofd : {false, true}) {
    SCOPED_TRACE(tofd);
    DeviceSettings& s = Screen().settings;
    s.flagsA = tofd ? std::uint32_t{kFlagRadioSignal} : 0u;
    DrawPage(1);
    const ScreenWindow& w = scr_window(0);
    // The detected strip's cursor stands in the scale strip, the TOFD one runs down the area.
    const int y = tofd ? w.area.y0 + 5 : w.strip.y0;
    const Rect cursor{w.area.x0, y, w.area.x0 + 1, y + 1};
    s.flagsC &= ~kFlagStripPage;
    for (const auto& [redraw, drawn] : {std::pair{kStripNewColumn | kStripCursor, false},
                                        std::pair{std::uint32_t{kStripCursor}, true}}) {
      scr_fill_rect_with(cursor, Colour(99));
      Screen().strip.redraw = Screen().strip.tofdRedraw = redraw;
      scr_draw_windows();
      EXPECT_EQ(scr_pixel(cursor.x0, cursor.y0) == w.stripColour, drawn) << redraw;
    }
  }
}

TEST_F(StripScreen, PositionLabelTexts) {
  DeviceSettings& s = Screen().settings;
  EXPECT_EQ(scr_strip_position_texts(), (std::array<std::string, 3>{"0.00", "; 14.50 =", "14.50"}));
  s.stripZoom = 1;
  s.scrollPosition = 2;
  EXPECT_EQ(scr_strip_position_texts(), (std::array<std::string, 3>{"2.00", "; 29.00 =", "31.00"}));
  s.e15 = kStripCoordinates;
  s.coordinateScale = 0.5f;
  SetEntry(2, 0, 1234);
  EXPECT_EQ(scr_strip_position_texts(), (std::array<std::string, 3>{"123.4", "; " " 1.0 =", "124.4"}));
}

TEST_F(StripScreen, TofdDepth) {
  DeviceSettings& s = Screen().settings;
  s.soundVelocity = 5.9f;
  s.timeOrigin = 2;
  s.probeSpacing = 60;
  EXPECT_EQ(scr_tofd_depth(2), 0.0f);
  EXPECT_EQ(scr_tofd_depth(1.5f), -1.0f);
  EXPECT_EQ(scr_tofd_depth(std::numeric_limits<float>::quiet_NaN()), -1.0f);
  // The time of a reflector at depth d gives d back.
  for (float d : {1.0f, 12.5f, 40.0f}) {
    const double half = 30;
    const double delta = (2 * std::sqrt(half * half + d * d) - 2 * half) / 5.9;
    EXPECT_NEAR(scr_tofd_depth(static_cast<float>(2 + delta)), d, 1e-3) << d;
  }
  Screen().yrt = kYrtT;
  EXPECT_FLOAT_EQ(scr_tofd_depth(5), 3.0f);
  Screen().yrt = kYrtY;
  // A curved surface adds the correction, numerically the half spacing.
  s.flagsA = kFlagCurvedSurface;
  s.radius = 500;
  EXPECT_NEAR(scr_tofd_depth(2), 30.0, 1e-3);
  s.radius = 0;  // no radius: flat
  EXPECT_EQ(scr_tofd_depth(2), 0.0f);
}

}  // namespace
