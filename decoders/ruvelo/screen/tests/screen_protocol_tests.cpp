// The A-scan and B-scan protocol records (their protocol part pinned by bytes written out
// by hand after the settings section) and the protocol screen.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "decoders/ruvelo/screen/DgsCalc.h"
#include "decoders/ruvelo/screen/GainCurves.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteWriter;

namespace {

class ProtocolRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
  }
  ScreenTestSet t_;
};

TEST_F(ProtocolRecords, StripZoomFitsTheColumnsIntoOnePage) {
  const std::pair<std::uint32_t, std::int32_t> cases[] = {{0, 0}, {1, 0}, {290, 0}, {291, 1},
                                                          {580, 1}, {581, 2}, {0xFFFFFFFF, 14810232}};
  for (const auto& [columns, zoom] : cases) EXPECT_EQ(scr_strip_zoom(columns), zoom) << columns;
}

TEST_F(ProtocolRecords, ThePartAfterTheSettingsByVersionKindAndType) {
  struct Case {
    std::int32_t type;
    std::uint8_t version, kind;
    std::uint32_t probeList;
  } cases[] = {{259, 0, 1, 0}, {259, 0, 3, 0}, {4355, 0, 3, 1}, {259, 1, 1, 1},
               {4355, 1, 1, 0}, {259, 2, 3, 0}, {4355, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " v" << int(c.version) << " kind " << int(c.kind));
    ASSERT_EQ(t_.Init(0), 1);
    DeviceSettings settings = Screen().settings;
    settings.probeListFlag = c.probeList;
    ByteWriter w;
    if (c.type == 259 && c.kind == 3) w.U8(0xEE);  // the pad byte
    Screen().prefix.flags = static_cast<std::uint32_t>(c.kind) << 24;
    WriteDgsSection(w, settings, c.version);
    RecordInfo info;
    info.defectLength = 71;  // a version-0 item
    info.codes[info.codeCount++] = 0xC0160000;
    info.xKm = 72;           // a version-2 item
    scr_write_record_info_version(w, info, c.version, 0xC0000000u);
    if (c.version < 2) w.U16(0x0A0B);
    if (c.version == 0) {
      w.U8(4).Fixed("OBJ", 12).U32(11).U32(12).U32(13).Fixed("CODE", 12);
    } else if (c.version == 1) {
      w.U8(6).U16(5).Bytes("TEXT", 5).U32(21).U32(22).U32(23).U16(3).Bytes("C1", 3);
    }
    w.U16(1);  // defect present
    for (int i = 0; i < 14; ++i) w.U32(100 + i);
    for (int i = 0; i < 14; ++i) w.U32(200 + i);
    w.U16(0x0220);  // flags word C
    if (c.probeList) w.U32(14).U32(22).U32(2);
    if (c.type == 259)
      w.F32(0.5f).F32(10).F32(20);
    else
      w.U32(581);
    const std::string data = w.Take();

    DeviceRecordSpec spec;
    spec.recordType = static_cast<std::uint16_t>(c.type);
    spec.flags = static_cast<std::uint32_t>(c.kind) << 24;
    spec.version[0] = c.version;
    spec.data = data;
    scr_set_record(BuildDeviceRecord(spec));
    ASSERT_EQ(scr_load_record_blocks(), 1);
    const RecordInfo& got = Screen().info;
    const DeviceSettings& s = Screen().settings;
    const ProtocolRecord& p = Screen().protocolRecord;
    EXPECT_EQ(p.header.recordType, static_cast<std::uint32_t>(c.type));
    EXPECT_EQ(got.word80020000, c.version < 2 ? 0x0A0Bu : 0u);
    EXPECT_EQ(got.defectLength, c.version == 0 ? 71u : 0u);
    EXPECT_EQ(got.xKm, c.version != 1 ? 72u : 0u);  // a fixed item of version 0
    EXPECT_EQ(got.objectNameSlot[0], c.version == 0 ? 4 : 0);
    EXPECT_EQ(got.defectHeight, c.version == 0 ? 11u : c.version == 1 ? 21u : 0u);
    EXPECT_EQ(got.defectOrientation, c.version == 0 ? 13u : c.version == 1 ? 23u : 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.defectCode.data()), 2),
              c.version == 0 ? "CO" : c.version == 1 ? "C1" : std::string(2, '\0'));
    EXPECT_EQ(p.text[0], c.version == 1 ? 6 : 0);
    EXPECT_EQ(got.defectPresence, 1u);
    EXPECT_EQ(s.gateResult.index, 100);
    EXPECT_EQ(s.traceResult.dgsDiameter, std::bit_cast<float>(213u));
    EXPECT_EQ(s.flagsC, 0x0221u);
    EXPECT_EQ(p.dgsTableSize[1], c.probeList ? 22u : 0u);
    // The diagram takes the record's dimensions: two reference reflectors to choose from.
    EXPECT_EQ(s.dgsWork.depth, c.probeList ? 2 : 3);
    if (c.probeList) {
      Screen().settings.dgsWork.kinds = {0, 0, 1};
      Screen().settings.flagsA |= kFlagCurvedSurface;
      Screen().settings.probeListIndex = 1;
      scr_dgs_select_reflector();
      EXPECT_EQ(s.probeListIndex, 1u);  // the third entry is not in the list
    }
    if (c.type == 259) {
      EXPECT_EQ(s.zoneLevel, 0.5f);
      EXPECT_EQ(s.zoneEnd, 20.0f);
    } else {
      EXPECT_EQ(p.columnCount, 581u);
      EXPECT_EQ(p.stripZoom, 2);
    }
    // The writer gives the bytes back.
    ByteWriter out;
    scr_record_type(c.type)->writeHeaderAndData(out);
    EXPECT_EQ(out.Str().size(), data.size());
    // Every cut of the data block decodes.
    for (std::size_t n = 0; n < data.size(); n += 3)
      scr_record_type(c.type)->readHeaderAndData(p.header, std::string_view(data).substr(0, n));
  }
}

}  // namespace

namespace {

constexpr std::uint32_t Colour(int n) { return 0x00A00000u | static_cast<std::uint32_t>(n); }

int Count(const Rect& r, std::uint32_t colour) {
  int n = 0;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) n += scr_pixel(x, y) == colour;
  return n;
}

class ProtocolScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    ASSERT_EQ(t_.Init(0), 1);
    DeviceSettings& s = Screen().settings;
    s.sampleCount = 320;
    s.flagsA = 0;
    s.tcgType = 0;
    s.w1 = s.w2 = 0;
    s.gate1First = s.gate2First = s.gainControlFirst = 1;
    s.gate1Last = s.gate2Last = s.gainControlLast = 0;
    s.rejectLevel = 0;
    s.trace.fill(0);
  }
  DeviceSettings& s() { return Screen().settings; }
  ScreenTestSet t_;
};

TEST_F(ProtocolScreen, GridsHaveTheirPixelSets) {
  struct Case {
    int window, width, height, grid, pixels;
    std::vector<std::pair<int, int>> on, off;  // (column, row) from the area's corner
  } cases[] = {
      {0, 640, 360, 0, 2272, {{0, 0}, {15, 44}, {16, 45}, {7, 179}, {63, 14}, {319, 4}, {639, 359}}, {{17, 44}, {318, 4}, {1, 0}}},
      {0, 426, 360, 1, 2004, {{2, 0}, {17, 44}, {2, 179}, {23, 179}, {44, 14}, {212, 4}}, {{9, 179}, {10, 179}, {0, 0}}},
      {0, 640, 256, 2, 1824, {{0, 255}, {31, 31}, {7, 127}, {63, 15}, {320, 8}}, {{320, 9}, {63, 17}}},
      {0, 426, 256, 3, 14 * 62 + 2 * 120 + 16 * 22 + 32 * 2, {{2, 0}, {212, 7}}, {{0, 0}}},
      {1, 640, 104, 0, 160, {{0, 0}, {63, 25}, {639, 103}}, {{1, 25}}},
      {1, 426, 104, 1, 176, {{2, 0}, {45, 78}}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window << " " << c.width << "x" << c.height);
    scr_reset_state();
    ScreenWindow w;
    if (c.window == 0)
      scr_set_window0_grids(w);
    else
      scr_set_window1_grids(w);
    const Rect area{0, 0, c.width - 1, c.height - 1};
    scr_paint_runs(area, w.grids[c.grid], 1);
    EXPECT_EQ(Count(area, 1), c.pixels);
    EXPECT_EQ(Count(Rect{0, 0, 639, 479}, 1), c.pixels);  // nothing outside the size
    for (const auto& [x, y] : c.on) EXPECT_EQ(scr_pixel(x, y), 1u) << x << "," << y;
    for (const auto& [x, y] : c.off) EXPECT_EQ(scr_pixel(x, y), 0u) << x << "," << y;
  }
}

TEST_F(ProtocolScreen, SampleToColumnMappings) {
  ScreenWindow& w0 = scr_window(0);
  scr_setup_protocol_screen();
  const std::pair<int, int> wide[] = {{3, 3}, {1, 1}, {160, 160}};
  for (const auto& [sample, column] : wide) EXPECT_EQ(scr_sample_column(sample), column);
  w0.width = w0.narrowWidth;
  const std::pair<int, int> narrow[] = {{3, 2}, {1, 1}, {160, 106}, {0, 0}, {319, 212}};
  for (const auto& [sample, column] : narrow) EXPECT_EQ(scr_narrow_column(sample), column) << sample;
  w0.width = w0.fullWidth;
  s().flagsA = kFlagExpandedSweep;
  s().sweepLength = 20;
  s().expandedDuration = 10;
  EXPECT_EQ(scr_expanded_sample(10), 20);
  EXPECT_EQ(scr_expanded_sample(19), 38);
  s().expandedDuration = 0;  // no expanded duration: no mapping
  EXPECT_EQ(scr_expanded_sample(19), 19);
  // The lower trace of a narrow band: the smallest of each three half steps.
  std::array<std::int32_t, 320> in{};
  for (int i = 0; i < 320; ++i) in[static_cast<std::size_t>(i)] = i % 2 ? 10 : 50;
  std::array<std::int32_t, 213> out{};
  scr_compress_lower_trace(in, out);
  EXPECT_EQ(out[0], 10);  // 50, max(50, 10), 10
  EXPECT_EQ(out[1], 50);  // max(10, 50), 50, max(50, 10)
}

TEST_F(ProtocolScreen, WindowRowsAndReadoutWithAndWithoutTheBand) {
  struct Case {
    std::uint32_t flags;
    int top, readoutTop, readoutBottom;
  } cases[] = {{0, 58, 37, 57}, {kFlagBeamPathBand, 162, 141, 161}, {kFlagBeamPathBand | kFlagRadioSignal, 58, 37, 57}};
  for (const Case& c : cases) {
    s().flagsA = c.flags;
    scr_setup_protocol_screen();
    EXPECT_EQ(scr_window(0).area.y0, c.top) << c.flags;
    EXPECT_EQ(scr_window(0).area.y1, 417) << c.flags;
    EXPECT_EQ(scr_pen()->label1.y0, c.readoutTop) << c.flags;
    EXPECT_EQ(scr_pen()->label1.y1, c.readoutBottom) << c.flags;
  }
}

TEST_F(ProtocolScreen, AConstantTraceLiesOnItsLevelRows) {
  s().trace.fill(100);
  scr_render_protocol_frame();
  const int row = scr_level_row(100);
  EXPECT_EQ(row, 417 - 2 * (100 * 179 / 255) - 1);
  EXPECT_EQ(Count(Rect{0, 58, 639, 417}, Colour(12)), 640 * 2);
  EXPECT_EQ(Count(Rect{0, row, 639, row + 1}, Colour(12)), 640 * 2);
  // Below the reject level the trace is cut to 0.
  s().rejectLevel = 101;
  scr_render_protocol_frame();
  EXPECT_EQ(Count(Rect{0, 416, 639, 417}, Colour(12)), 640 * 2);
}

TEST_F(ProtocolScreen, GateLevelsAndTicks) {
  s().level1.fill(150);
  s().gate1First = 10, s().gate1Last = 21;  // samples 10 to 20
  scr_render_protocol_frame();
  const std::uint32_t level1 = Colour(4);
  auto dot = [](int sample, int level) { return scr_pixel(2 * sample, 417 - 2 * (level * 179 / 255)); };
  for (int i = 10; i <= 20; ++i) EXPECT_EQ(dot(i, 150), level1) << i;
  EXPECT_NE(dot(9, 150), level1);
  EXPECT_NE(dot(21, 150), level1);
  // Ticks point into the gate: sample + 1 and + 2 at the start, - 1 and - 2 at the end.
  EXPECT_EQ(dot(11, 149), level1);
  EXPECT_EQ(dot(12, 152), level1);
  EXPECT_EQ(dot(19, 151), level1);
  EXPECT_EQ(dot(18, 148), level1);
  EXPECT_NE(dot(9, 149), level1);
  // Marked (bit 31): they point away; a gate from sample 0 has no start tick.
  s().gate1Word = 0x80000000u;
  s().gate1First = 0;
  scr_render_protocol_frame();
  EXPECT_EQ(dot(21, 149), level1);
  EXPECT_EQ(dot(22, 152), level1);
  EXPECT_EQ(Count(Rect{0, 58, 1, 417}, level1), 4);  // sample 0's dot only
  // Levels 2 and 3 only with their bits, in their colours.
  s().level2.fill(120);
  s().level3.fill(90);
  s().gate1Word = 1u << 30;
  scr_render_protocol_frame();
  EXPECT_EQ(dot(5, 120), Colour(9));
  EXPECT_NE(dot(5, 90), Colour(6));
}

TEST_F(ProtocolScreen, SingleGateAndRadioFrequencyLeaveGatesOut) {
  s().level1.fill(150);
  s().gate2First = 200, s().gate2Last = 211;
  s().gainControlFirst = 50, s().gainControlLast = 100;
  scr_render_protocol_frame();
  EXPECT_GT(Count(Rect{400, 58, 421, 417}, Colour(4)), 0);
  EXPECT_GT(Count(Rect{100, 58, 200, 417}, Colour(0)), 0);  // the gain zone
  s().flagsA = kFlagSingleGate;
  scr_render_protocol_frame();
  EXPECT_EQ(Count(Rect{0, 58, 639, 417}, Colour(4)), 0);
  s().flagsA = kFlagRadioSignal;
  s().gate1First = 10, s().gate1Last = 21;
  scr_render_protocol_frame();
  EXPECT_EQ(Count(Rect{0, 58, 639, 417}, Colour(4)), 0);
  EXPECT_EQ(Count(Rect{0, 58, 639, 417}, Colour(0)), 0);
}

// The TCG curve shows its curve range by a dot each side of the curve at both ends: for
// a curve by the DGS method too; a points curve without points has no range.
TEST_F(ProtocolScreen, TcgCurveEndMarkers) {
  s().sweepStart = 0, s().sweepStep = 60, s().compression = 0;
  s().sweepEnd = s().sweepLength = 320;
  s().flagsA = kFlagTcgOn;
  s().tcgType = 0x1;  // the curve shown
  s().tcgMethod = 16;
  s().tcgBegin = 50, s().tcgEnd = 150;
  s().tcgBefore = s().tcgAfter = 0;
  s().gain = 30;  // a flat DGS curve of 0 dB: 30 dB along the sweep, display level 95
  s().attenuationNp = 0, s().dgsCurveOffset = 0;
  s().dgsWork.row.fill(0);
  s().dgsWork.attenuation2 = 0;
  scr_tcg_rebuild();
  EXPECT_EQ(s().curveFirst, 50);
  EXPECT_EQ(s().curveLast, 150);
  scr_render_protocol_frame();
  auto dot = [](int sample, int level) { return scr_pixel(2 * sample, 417 - 2 * (level * 179 / 255)); };
  const std::uint32_t tcg = Colour(16);
  for (int sample : {50, 150}) {
    EXPECT_EQ(dot(sample, 95), tcg) << sample;  // the curve
    EXPECT_EQ(dot(sample, 94), tcg) << sample;
    EXPECT_EQ(dot(sample, 96), tcg) << sample;
  }
  EXPECT_NE(dot(100, 94), tcg);
  EXPECT_NE(dot(100, 96), tcg);

  s().tcgMethod = 32;
  s().tcgPointCount = 0;
  s().curveFirst = 50, s().curveLast = 150;  // the range of an earlier curve
  scr_tcg_rebuild();
  EXPECT_GT(s().curveFirst, s().curveLast);
  scr_render_protocol_frame();
  EXPECT_NE(dot(50, 94), tcg);
  EXPECT_NE(dot(150, 96), tcg);
}

TEST_F(ProtocolScreen, ReadoutNumbersAndTheSecondRedraw) {
  const std::pair<float, const char*> numbers[] = {{1234.5f, "1234"}, {9.87f, "9.87"}, {12.34f, " 12.3"}};
  for (const auto& [v, text] : numbers) EXPECT_EQ(scr_format_number(v), text);
  s().sweepStart = 1, s().sweepLength = 10;
  Screen().yrt = kYrtT;
  scr_render_protocol_frame();
  const Rect readout = scr_pen()->label1;
  EXPECT_GT(Count(readout, Colour(11)), 0);
  EXPECT_EQ(Screen().windowFlags & (kRequestPen | kRequestAfterDraw), 0u);
  scr_set_fill_colour(0);
  scr_fill_rect(Rect{0, 0, 639, 479});
  scr_redraw_protocol_screen();
  EXPECT_EQ(Count(readout, Colour(11)), 0);
  EXPECT_GT(Count(Rect{0, 58, 639, 417}, Colour(2)), 0);  // the windows again
}

}  // namespace

namespace {

TEST_F(ProtocolScreen, ApplyTextStyleTakesColoursStyleAndLineHeight) {
  const std::pair<int, int> cases[] = {{19, 5 + 1 + 1}, {0, 7 + 1 + 1}, {99, 7 + 1 + 1}};
  for (const auto& [style, height] : cases) {
    TextStyleRecord record{0x11, 0x22, style, -1};
    ApplyTextStyle(record);
    EXPECT_EQ(record.lineHeight, height) << style;
    EXPECT_EQ(Screen().draw.textColour, 0x11u);
    EXPECT_EQ(Screen().draw.fillColour, 0x22u);
    EXPECT_EQ(Screen().draw.style, style);
  }
}

class BeamBand : public ProtocolScreen {
 protected:
  void SetUp() override {
    ProtocolScreen::SetUp();
    s().flagsA = kFlagBeamPathBand;
    s().thickness = 10;
    s().probeScheme = 0;
    s().sweepStart = 0;
    s().bandGates = 0;
    s().bandThreshold = 0;
  }
  // The pixel at column c's left pixel, row offset r of window 1.
  static std::uint32_t At(int c, int r) { return scr_pixel(2 * c, 135 - r); }
};

TEST_F(BeamBand, TheSetUpSwitchesTheBandOff) {
  struct Case {
    std::uint32_t scheme;
    float thickness, start;
    bool on;
  } cases[] = {{0, 10, 0, true}, {1, 10, 0, false}, {0, 0, 0, false}, {0, 10, -0.5f, false}};
  for (const Case& c : cases) {
    s().flagsA = kFlagBeamPathBand;
    s().probeScheme = c.scheme, s().thickness = c.thickness, s().sweepStart = c.start;
    scr_setup_band();
    EXPECT_EQ((s().flagsA & kFlagBeamPathBand) != 0, c.on) << c.scheme << " " << c.thickness << " " << c.start;
  }
}

// The band goes by the sweep start the recomputation gives: a delay of 0 counted from the
// probe's exit point (delay kind 2) starts the sweep 6 µs early, and no band is drawn, in
// window 1 or above it.
TEST_F(BeamBand, ANegativeSweepStartSwitchesTheBandOff) {
  s().inputAngle = 45;
  s().legTime = 10;
  s().s1 = 0, s().s2 = 2;  // sweep set by hand, delay from the exit point
  s().delay = 0, s().probeDelay = 6, s().sweepDuration = 40;
  scr_recalc_tail();
  EXPECT_EQ(s().sweepStart, -6.0f);
  EXPECT_EQ(s().flagsA & kFlagBeamPathBand, 0u);
  scr_set_fill_colour(0);
  scr_fill_rect(Rect{0, 0, 639, 479});
  scr_render_protocol_frame();
  for (int colour : {2, 3, 4, 12}) EXPECT_EQ(Count(Rect{0, 0, 639, 31}, Colour(colour)), 0) << colour;
}

TEST_F(BeamBand, ClassesAgainstTheBandLevelAndTheGates) {
  const std::pair<std::uint32_t, int> levels[] = {{0, 0}, {50, 128}, {100, 255}, {200, 255}};
  for (const auto& [threshold, level] : levels) {
    s().bandThreshold = threshold;
    scr_setup_band();
    EXPECT_EQ(Screen().protocol.band.level, level) << threshold;
  }
  s().trace[0] = 254, s().trace[1] = 255;
  std::array<std::int32_t, 320> classes{};
  scr_band_classes(classes);
  EXPECT_EQ(classes[0], 0);
  EXPECT_EQ(classes[1], 3);
  // Gate 1 only: its samples (the end included) by the three levels, others 0.
  s().bandGates = 1;
  s().gate1First = 2, s().gate1Last = 5;
  s().level1.fill(200), s().level2.fill(100), s().level3.fill(50);
  s().trace[2] = 200, s().trace[3] = 150, s().trace[4] = 60, s().trace[5] = 10, s().trace[6] = 255;
  scr_setup_band();
  scr_band_classes(classes);
  EXPECT_EQ((std::vector<int>(classes.begin(), classes.begin() + 7)), (std::vector<int>{0, 0, 3, 2, 1, 0, 0}));
}

TEST_F(BeamBand, StraightPathOfAZeroAngleOrNoLegTime) {
  const std::pair<float, float> cases[] = {
      {0.0f, 10.0f}, {90.0f, 10.0f},
      {45.0f, 0.0f}, {45.0f, std::numeric_limits<float>::quiet_NaN()},  // no leg time: straight too
  };
  for (const auto& [angle, leg] : cases) {
    s().inputAngle = angle;
    s().legTime = leg;
    scr_setup_band();
    scr_render_protocol_frame();
    // n = 103: the path at level 51 of the 0-255 scale, the classes (all 3: everything
    // reaches level 0) from row offset 47 to 57.
    const int row = 135 - 2 * (51 * 51 / 255) - 1;
    EXPECT_EQ(scr_pixel(0, row), Colour(12)) << angle;
    EXPECT_EQ(scr_pixel(639, row + 1), Colour(12)) << angle;
    EXPECT_EQ(At(0, 47), Colour(4)) << angle;
    EXPECT_EQ(At(319, 57), Colour(4)) << angle;
    EXPECT_NE(At(0, 58), Colour(4)) << angle;
  }
}

TEST_F(BeamBand, ASweepStartingHalfWayIntoALeg) {
  s().inputAngle = 45;
  s().legTime = 10;
  s().sweepStart = 5;  // T0 = 0.5 L: the first leg starts 51 rows in
  s().expandedDuration = 4;  // and ends before the leg does: one partial leg
  s().bandThreshold = 100;   // no classes drawn
  scr_setup_band();
  scr_render_protocol_frame();
  EXPECT_EQ(At(0, 51), Colour(12));
  EXPECT_EQ(At(0, 52), Colour(12));  // the 2 x 2 dot
  EXPECT_NE(At(0, 53), Colour(12));
  EXPECT_EQ(At(319, 11), Colour(12));  // u = 92: down to offset 103 - 92 - 1
  EXPECT_EQ(Count(Rect{0, 32, 639, 135}, Colour(4)), 0);
}

}  // namespace
