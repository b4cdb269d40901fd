// Eddy-current records and their screen: the settings part pinned by hand-made bytes, the
// complex plane and the time sweep with values and pixels worked out by hand (the tests'
// identity palette: COLOR n is 0x00A00000 | n).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "testsupport/DeviceRecordFixture.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Each expected colour is built the same way the test palette builds it, so Colour(199) is
// 0x00A000C7 and Colour(12) is 0x00A0000C.
constexpr std::uint32_t Colour(int n) { return 0x00A00000u | static_cast<std::uint32_t>(n); }

// Every test starts from a freshly written and initialised screen test set. e() and v() reach the
// eddy settings and the eddy screen in the shared Screen() state, which the render calls read and
// fill.
class Eddy : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Write();
    // The ASSERT stops the test if initialisation fails, so no test runs on half-set state.
    ASSERT_EQ(t_.Init(0), 1);
  }
  EddySettings& e() { return Screen().eddy; }
  EddyScreen& v() { return Screen().eddyScreen; }
  // Samples 0..n-1 filled by `at`, written up to slot n.
  template <typename F>
  void Samples(int n, F at) {
    // `at` gets the index and references to both the complex and the polar slot; slots from n on
    // keep whatever they held before.
    for (int i = 0; i < n; ++i) at(i, e().signal.samples[static_cast<std::size_t>(i)],
                                   e().signal.polar[static_cast<std::size_t>(i)]);
    e().signal.sampleCount = static_cast<std::uint32_t>(n);
    // For n equal to kEddySamples the write index wraps to 0, as it would after a full ring.
    e().signal.writeIndex = static_cast<std::uint32_t>(n % kEddySamples);
  }
  // The whole screen: set-up, points and drawing.
  void Plane() {
    e().view = 1;
    scr_render_eddy();
  }
  void Sweep() {
    e().view = 0;
    scr_render_eddy();
  }
  ScreenTestSet t_;
};

TEST_F(Eddy, DefaultsAndColoursAtStart) {
  EXPECT_EQ(e().frequency, 70);
  EXPECT_EQ(e().gain, 20);
  EXPECT_EQ(e().lag, 10);
  EXPECT_EQ(e().inversion, 1u);
  EXPECT_EQ(e().threshold, 50);
  EXPECT_EQ(e().pointLimit, 50);
  EXPECT_EQ(e().sectorEnd, 45);
  EXPECT_EQ(e().sectorMax, 0.75f);
  EXPECT_EQ(e().horizontalScale, 10000.0f);
  // Ten bytes are compared so the terminating zero after the nine spaces is checked too.
  EXPECT_EQ(std::string(e().probeNumber.begin(), e().probeNumber.begin() + 10), std::string(9, ' ') + '\0');
  EXPECT_EQ(v().colours[1], Colour(199));
  EXPECT_EQ(v().colours[2], Colour(198));
}

TEST_F(Eddy, SettingsPartPinnedByBytes) {
  // Version 0: 4 skipped bytes, the type 3 becomes 2, a 4-byte probe number.
  ByteWriter w;
  // The leading 0xFFFFFFFF fills the skipped bytes, so a reader that did not skip them would take
  // it as the probe kind and its neighbours.
  w.U32(0xFFFFFFFF).U8(1).U8(2).U32(100).U32(60).U8(1);
  w.U8(3).Fixed("TYPE", 12);
  w.Fixed("N12", 4);
  // The U32 7 between reportScale's neighbours, and the two U8 1s on the next line, are written
  // only to keep the layout; no check reads them.
  w.U8(1).U8(2).U8(0).U32(40).U32(7).F32(2.0f).U32(3).F32(500.0f);
  w.U8(0).U32(20).U8(1).U8(1);
  for (std::uint32_t v : {30u, 10u, 60u, 40u, 5u, 90u}) w.U32(v);
  w.F32(0.5f).F32(1.5f).F32(2.5f).F32(3.5f);
  const std::string bytes = w.Take();
  // 4+1+1+4+4+1 = 15 bytes come before the type byte, so the type sits at offset 15, which the
  // mapping loop below patches; the sum is 102.
  ASSERT_EQ(bytes.size(), 4 + 1 + 1 + 4 + 4 + 1 + 13 + 4 + 3 + 20 + 1 + 4 + 2 + 40u);
  ByteReader in(bytes);
  scr_read_eddy_settings_part(in, 0);
  // AtEnd proves the reader took exactly the 102 bytes, neither fewer nor more.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(e().probeKind, 1u);
  EXPECT_EQ(e().generator, 2u);
  EXPECT_EQ(e().frequency, 100);
  EXPECT_EQ(e().gain, 60);
  EXPECT_EQ(e().view, 1u);
  EXPECT_EQ(e().probeType[0], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e().probeType[4])), "TYPE");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e().probeNumber.data())), "N12");
  EXPECT_EQ(e().mode, 1u);
  EXPECT_EQ(e().method, 2u);
  EXPECT_EQ(e().inversion, 0u);
  EXPECT_EQ(e().threshold, 40);
  EXPECT_EQ(e().reportScale, 2.0f);
  EXPECT_EQ(e().lag, 3);
  EXPECT_EQ(e().sweepScale, 500.0f);
  EXPECT_EQ(e().trail, 0u);
  EXPECT_EQ(e().pointLimit, 20);
  EXPECT_EQ(e().rotation, 30);
  EXPECT_EQ(e().sectorEnd, 90);
  EXPECT_EQ(e().horizontalScale, 3.5f);

  // The version-0 type mapping.
  const std::pair<int, int> types[] = {{1, 0}, {8, 7}, {0, 7}, {9, 7}, {255, 7}};
  for (const auto& [stored, shown] : types) {
    // Each case patches a fresh copy, so only the type byte differs from the stream read above.
    std::string b = bytes;
    b[15] = static_cast<char>(stored);
    ByteReader r(b);
    scr_read_eddy_settings_part(r, 0);
    EXPECT_EQ(e().probeType[0], shown) << stored;
  }

  // Versions 1 and 2: counted texts, and the title from version 2 on; the writer is the
  // reader's inverse.
  for (std::int32_t version : {0, 1, 2}) {
    // From the second pass on, `before` is what the previous round trip left, so a field lost by
    // one version would show in the next.
    const EddySettings before = e();
    ByteWriter out;
    scr_write_eddy_settings_part(out, version);
    const std::string written = out.Take();
    // Resetting to EddySettings{} makes sure the compared fields come from the written bytes
    // rather than from leftovers.
    e() = EddySettings{};
    ByteReader r(written);
    scr_read_eddy_settings_part(r, version);
    EXPECT_TRUE(r.AtEnd()) << version;
    EXPECT_EQ(e().probeType, before.probeType) << version;
    EXPECT_EQ(e().horizontalScale, 3.5f) << version;
  }
}

TEST_F(Eddy, AProtocolRecordReadsSettingsInformationAndSignal) {
  for (std::uint8_t version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    // Re-initialising per version keeps one version's fields from leaking into the next.
    ASSERT_EQ(t_.Init(0), 1);
    e().probeKind = 2;
    e().gain = 44;
    Screen().info.defectPresence = 1;
    Screen().info.defectOrientation = version == 2 ? 0 : 2;
    // For version 2 the slot stays 0 and the material row shows "T2025"; otherwise it shows the
    // text copied into the slot below.
    e().materialSlot[0] = version == 2 ? 0 : 3;  // 3: the text as entered
    if (version != 2) std::memcpy(e().materialSlot.data() + 4, "STEEL", 5);
    Samples(3, [](int i, EddyComplex& c, EddyPolar& p) {
      c = {i * 100, -i};
      p = {0.5f, 0.25f * static_cast<float>(i)};
    });
    e().signal.reference = {7, -7};
    e().protocolHeader.layoutVersion = version;
    ByteWriter data, block;
    // The data part and the signal block of record type 771 are written from the current state and
    // later rebuilt into a device record.
    scr_record_type(771)->writeHeaderAndData(data);
    scr_record_type(771)->writeBlock(block, 0);
    EXPECT_EQ(block.Size(), kEddySignalBytes);
    // The snapshot is taken before the next Init, which would otherwise reset the material slot it
    // is compared with.
    const EddySettings written = e();
    DeviceRecordSpec spec;
    spec.recordType = 771;
    spec.version[0] = version;
    spec.data = data.Str();
    spec.blocks = {{0, 0, block.Str()}};
    // This Init wipes the state, so every later check can pass only through the record's bytes.
    ASSERT_EQ(t_.Init(0), 1);
    scr_set_record(BuildDeviceRecord(spec));
    ASSERT_EQ(scr_load_record_blocks(), 1);
    // The probe kind written as 2 comes back in probeKindCopy.
    EXPECT_EQ(e().probeKindCopy, 2u);
    EXPECT_EQ(e().gain, 44);
    EXPECT_EQ(e().protocolHeader.recordType, 771u);
    EXPECT_EQ(Screen().info.defectPresence, 1u);
    EXPECT_EQ(Screen().info.defectOrientation, version == 2 ? 0u : 2u);
    EXPECT_EQ(e().materialSlot[0], written.materialSlot[0]);
    // The material row shows the protocol's material.
    EXPECT_EQ(scr_item_value(*scr_find_item(0xC01A0000).item), version == 2 ? "T2025" : "STEEL");
    EXPECT_EQ(e().signal.samples[2].x, 200);
    EXPECT_EQ(e().signal.polar[1].phase, 0.25f);
    EXPECT_EQ(e().signal.reference.y, -7);
    EXPECT_EQ(e().signal.sampleCount, 3u);
  }
}

TEST_F(Eddy, SettingsRecordsAndEveryCutDecode) {
  for (std::int32_t type : {768, 769, 771}) {
    ASSERT_EQ(t_.Init(0), 1);
    e().header.layoutVersion = e().protocolHeader.layoutVersion = 1;
    Samples(5, [](int i, EddyComplex& c, EddyPolar&) { c = {i, i}; });
    ByteWriter data, block;
    scr_record_type(type)->writeHeaderAndData(data);
    // Not every type has a block writer, so the pointer is tested before the call.
    if (scr_record_type(type)->writeBlock) scr_record_type(type)->writeBlock(block, 0);
    const std::string d = data.Str(), b = block.Str();
    // Every prefix from empty to whole is decoded; each must return without harm, and the last
    // pass (n equal to the size) reads the whole data.
    for (std::size_t n = 0; n <= d.size(); ++n) {
      // The header is cleared before each cut so one cut's result cannot carry into the next.
      e().header = {};
      scr_record_type(type)->readHeaderAndData(DeviceRecordHeader{.layoutVersion = 1}, d.substr(0, n));
    }
    // Only type 771 carries a signal block; its cuts step by 7 bytes.
    if (type == 771)
      for (std::size_t n = 0; n <= b.size(); n += 7)
        scr_read_eddy_signal({}, DeviceRecordBlock{0, 0, 0, std::string_view(b).substr(0, n)});
    EXPECT_EQ(e().pointLimit, 50) << type;  // the whole data block read last
  }
}

TEST_F(Eddy, GainFactorsAndAFullScaleSampleOnThePlane) {
  e().view = 1;
  e().mode = 1;
  e().horizontalScale = e().verticalScale = 1.0f;
  struct Case {
    int gain;
    float factor;
  } cases[] = {{80, 1.0f}, {60, 0.1f}};
  for (const Case& c : cases) {
    e().gain = c.gain;
    Samples(1, [](int, EddyComplex& s, EddyPolar&) { s = {32767, 0}; });
    Plane();
    EXPECT_FLOAT_EQ(v().scaleX, c.factor) << c.gain;
    EXPECT_FLOAT_EQ(v().scaleY, c.factor) << c.gain;
  }
  // At gain 80 the sample lies at zx = 1: the window's last column, on the origin row.
  e().gain = 80;
  Plane();
  ASSERT_EQ(v().pointCount, 1);
  EXPECT_FLOAT_EQ(v().points[0].zx, 1.0f);
  // The origin column is 320, and 320 + 320 x 1 = 640 lies past the window, so the point lands on
  // column 639.
  EXPECT_EQ(v().points[0].x, 639);
  // The row is 417 - (270 x zy + 90); for zy = 0 that is 327, the origin row.
  EXPECT_EQ(v().points[0].y, 417 - 90);
}

TEST_F(Eddy, PointLimitsAndRingPositions) {
  e().view = 1;
  e().mode = 1;
  struct Case {
    std::int32_t limit;
    std::uint32_t count, writeIndex;
    int points;
    int newestSlot;
  } cases[] = {
      {50, 100, 100, 49, 99},
      {0, 100, 100, 0, -1},         // no limit: no points
      {1, 100, 100, 0, -1},
      {500, 1000, 5, 320, 319},     // a count above 320 counts as 320: the whole ring
      {500, 10, 325, 10, 4},        // the write index modulo 320
      {-3, 10, 10, 0, -1},
  };
  for (const Case& c : cases) {
    // Slot i holds x = i x 50, so the last point's zx names its slot: slot 99 gives 4950 / 32767 ≈
    // 0.151.
    Samples(kEddySamples, [](int i, EddyComplex& s, EddyPolar&) { s = {i * 50, 0}; });
    e().signal.sampleCount = c.count;
    e().signal.writeIndex = c.writeIndex;
    e().pointLimit = c.limit;
    e().horizontalScale = 1;
    // Gain 80 and scale 1 give factor 1, so zx is the raw x over 32767.
    e().gain = 80;
    Plane();
    EXPECT_EQ(v().pointCount, c.points) << c.limit << " " << c.count;
    if (c.newestSlot >= 0) {
      EXPECT_FLOAT_EQ(v().points[static_cast<std::size_t>(c.points - 1)].zx,
                      static_cast<float>(c.newestSlot * 50) / 32767.0f)
          << c.limit << " " << c.count;
    }
  }
}

TEST_F(Eddy, ExtremeSamplesAreTakenWithoutOverflow) {
  e().gain = 80;
  e().horizontalScale = e().verticalScale = 1;
  // Against a reference of INT32_MIN, a sample of INT32_MAX differs by 2^32 - 1, which does not
  // fit in 32 bits.
  e().signal.reference = {std::numeric_limits<std::int32_t>::min(), 0};
  Samples(2, [](int, EddyComplex& s, EddyPolar&) { s = {std::numeric_limits<std::int32_t>::max(), 0}; });
  e().mode = 1;
  Plane();
  ASSERT_EQ(v().pointCount, 2);
  EXPECT_EQ(v().points[1].x, 639);  // far right: the last column
  e().mode = 0;
  // With lag 1 the differential sweep value is sample 1 minus sample 0, again 2^32 - 1; at
  // rotation 90 the value is its negative, 4294967295 / 32767 ≈ 131076, hence below -100000.
  e().lag = 1;
  Samples(2, [](int i, EddyComplex& s, EddyPolar&) {
    s = {i == 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max(), 0};
  });
  e().method = 2, e().rotation = 90, e().inversion = 0, e().sweepScale = 1;
  Sweep();
  EXPECT_LT(v().values[1], -100000.0f);  // -(2^32 - 1) / 32767
}

TEST_F(Eddy, RectangleAlarmsByZoneType) {
  e().view = 1;
  e().mode = 1;
  e().gain = 80;
  e().horizontalScale = e().verticalScale = 1;
  e().zoneLow = 0, e().zoneHigh = 50, e().zoneWidth = 50;  // x within ±0.5, y within 0..0.6645
  struct Case {
    std::uint32_t zoneType;
    EddyComplex sample;
    std::uint32_t alarm;
  } cases[] = {
      {0, {3000, 3000}, 1}, {0, {30000, 3000}, 0}, {1, {3000, 3000}, 0}, {1, {30000, 3000}, 1},
      {1, {3000, -3000}, 1},
  };
  for (const Case& c : cases) {
    e().zoneType = c.zoneType;
    Samples(1, [&](int, EddyComplex& s, EddyPolar&) { s = c.sample; });
    Plane();
    EXPECT_EQ(e().planeAlarm, c.alarm) << c.zoneType << " " << c.sample.x << "," << c.sample.y;
  }
  // Collecting: one point inside of two raises the alarm; otherwise the last point decides.
  e().zoneType = 0;
  // Point 0 is inside and point 1 outside, so without the flag the outside last point clears the
  // alarm.
  Samples(2, [](int i, EddyComplex& s, EddyPolar&) { s = i == 0 ? EddyComplex{3000, 3000} : EddyComplex{30000, 0}; });
  Plane();
  EXPECT_EQ(e().planeAlarm, 0u);
  e().signal.flags = kEddyAlarmAllPoints;
  Plane();
  EXPECT_EQ(e().planeAlarm, 1u);
}

TEST_F(Eddy, SectorAlarmAndDifferentialPoints) {
  e().view = 1;
  e().gain = 80;
  e().zoneShape = 1;  // 0..45 degrees, amplitude 0.25..0.75
  e().mode = 0;
  e().lag = 321;      // taken modulo 320: 1
  Samples(3, [](int i, EddyComplex& s, EddyPolar&) {
    // With lag 1 the points are differences: point 1 is (15900, 7900) and point 2 is (0, 12000),
    // amplitude 12000 / 32767 ≈ 0.37, within 0.25..0.75.
    const EddyComplex at[] = {{100, 100}, {16000, 8000}, {16000, 20000}};
    s = at[i];
  });
  Plane();
  ASSERT_EQ(v().pointCount, 3);
  EXPECT_EQ(v().points[0].zx, 0.0f);  // the first L samples count as (0, 0)
  EXPECT_FLOAT_EQ(v().points[2].phase, 1.5707963f);  // (0, 12000): straight up
  // Point 2's angle of 90 degrees lies past the sector end of 45, so no alarm; raising the end to
  // 100 takes it in.
  EXPECT_EQ(e().planeAlarm, 0u);
  e().sectorEnd = 100;
  Plane();
  EXPECT_EQ(e().planeAlarm, 1u);
}

TEST_F(Eddy, SweepValuesWrapInvertAndScale) {
  e().view = 0;
  e().gain = 80;
  e().sweepScale = 1;
  e().threshold = 100;
  struct Case {
    std::uint32_t method, mode, inversion, kindCopy;
    float phase1, expected;
  } cases[] = {
      {0, 1, 0, 0, 3.5f, 3.5f},
      {0, 0, 0, 0, 3.5f, 3.5f - 6.283185f},  // the difference wrapped into [-pi, pi)
      {0, 0, 1, 0, -3.5f, -(6.283185f - 3.5f)},
      {0, 1, 1, 0, 1.0f, -1.0f},               // inverted
      {0, 1, 0, 2, 1.0f, 0.25f},               // probe kind 2 quarters the phase
      {1, 1, 0, 2, 1.0f, 0.5f},                // the amplitude
  };
  for (const Case& c : cases) {
    e().method = c.method, e().mode = c.mode, e().inversion = c.inversion;
    e().probeKindCopy = c.kindCopy;
    e().lag = 1;
    Samples(2, [&](int i, EddyComplex&, EddyPolar& p) { p = {0.5f, i == 0 ? 0.0f : c.phase1}; });
    Sweep();
    EXPECT_FLOAT_EQ(v().values[1], c.expected) << c.method << c.mode << c.inversion << c.kindCopy;
  }
  // The rotated component at 90 degrees: -x.
  e().method = 2, e().mode = 1, e().inversion = 0, e().rotation = 90;
  // A y of 5 must not show at 90 degrees beyond the 1e-6 tolerance; x alone gives -32767 / 32767.
  Samples(1, [](int, EddyComplex& s, EddyPolar&) { s = {32767, 5}; });
  Sweep();
  EXPECT_NEAR(v().values[0], -1.0f, 1e-6);
}

TEST_F(Eddy, SweepMaximumPeakAndAlarm) {
  e().gain = 80, e().sweepScale = 2, e().reportScale = 10;
  e().method = 1, e().mode = 1, e().inversion = 0, e().threshold = 50;
  // Amplitudes 0.1, 0.4, 0.1, 0.1 become values 0.2, 0.8, 0.2, 0.2 here, and threshold 50 stands
  // for 0.5.
  Samples(4, [](int i, EddyComplex&, EddyPolar& p) { p = {i == 1 ? 0.4f : 0.1f, 0}; });
  e().signal.newSamples = 1;
  Sweep();
  EXPECT_EQ(v().peakIndex, 1);
  EXPECT_FLOAT_EQ(e().maximum, 4.0f);  // 10 x 0.8 / 2
  EXPECT_EQ(scr_item_value(*scr_find_item(0x9000000B).item), " 4.0");  // the reported maximum
  EXPECT_EQ(e().alarm, 0u);            // the newest sample, 0.2, is below 0.5
  // Rendering clears the new-sample count.
  EXPECT_EQ(e().signal.newSamples, 0u);
  e().signal.flags = kEddySweepOverall;
  Sweep();
  EXPECT_EQ(e().alarm, 1u);  // the largest of all, 0.8
  // 191.25 x 0.8 + 63.75 - 1 = 215.75, stored as 215.
  EXPECT_EQ(v().levels[1], static_cast<int>(191.25f * 0.8f + 63.75f - 1.0f));
  // 63.75 - 1 = 62.75 truncates to 62.
  EXPECT_EQ(v().levels[200], 62);  // beyond the samples: the zero level
  e().sweepScale = 0;  // no scale: no maximum rather than a division by zero
  Sweep();
  EXPECT_EQ(e().maximum, 0.0f);
}

TEST_F(Eddy, PlanePixels) {
  e().view = 1, e().mode = 1, e().gain = 80, e().trail = 0;
  e().horizontalScale = e().verticalScale = 1;
  e().zoneLow = 0, e().zoneHigh = 50, e().zoneWidth = 50;
  Samples(1, [](int, EddyComplex& s, EddyPolar&) { s = {32767, 0}; });
  scr_render_eddy();
  // The origin lies in column 320 and row 327.
  const int ox = 320, oy = 417 - 90;
  // The cross in COLOR 199 around the origin.
  EXPECT_EQ(scr_pixel(ox - 8, oy - 2), Colour(199));
  EXPECT_EQ(scr_pixel(ox + 7, oy + 1), Colour(199));
  EXPECT_EQ(scr_pixel(ox - 2, oy + 7), Colour(199));
  EXPECT_NE(scr_pixel(ox - 9, oy), Colour(199));
  // The cross reaches from ox - 8 to ox + 7 along the origin row, so one pixel past either end is
  // not in COLOR 199.
  EXPECT_NE(scr_pixel(ox + 8, oy), Colour(199));
  // The zone in COLOR 198: x from 320 - 160 to 320 + 160, y from the origin to 0.6645 up.
  const int left = 320 + static_cast<int>(320 * -0.5f), right = 320 + static_cast<int>(320 * 0.5f);
  // 270 x 0.6645 + 90 = 269.4, truncated to 269, so the top is row 148; left is 160 and right 480.
  const int top = 417 - static_cast<int>(270 * 0.6645f + 90);
  EXPECT_EQ(scr_pixel(left, top), Colour(198));
  EXPECT_EQ(scr_pixel(right, top + 1), Colour(198));
  EXPECT_EQ(scr_pixel(left + 1, top + 20), Colour(198));
  // The zone's edge is two pixels wide at left and left + 1; left + 2 is the inside.
  EXPECT_EQ(scr_pixel(left + 2, top + 20), scr_window(0).background);
  // The marker in COLOR 12 at the point, kept 5 pixels inside the right edge.
  const int mx = 639 - 5;
  EXPECT_EQ(scr_pixel(mx - 6, oy), Colour(12));
  EXPECT_EQ(scr_pixel(mx + 5, oy + 1), Colour(12));
  EXPECT_EQ(scr_pixel(mx - 2, oy + 5), Colour(12));
  EXPECT_EQ(scr_pixel(mx - 2, oy - 6), Colour(12));
  EXPECT_NE(scr_pixel(mx - 3, oy + 5), Colour(12));
  // The marker spans mx - 6 to mx + 5 across and oy - 6 to oy + 5 down, so mx - 7 and (mx - 3, oy
  // + 5) lie outside it.
  EXPECT_NE(scr_pixel(mx - 7, oy), Colour(12));
  // Outside window 0: COLOR 18.
  EXPECT_EQ(scr_pixel(0, 10), Colour(18));
}

TEST_F(Eddy, TrailPixelsJoinThePoints) {
  e().view = 1, e().mode = 1, e().gain = 80, e().trail = 1;
  e().horizontalScale = e().verticalScale = 1;
  // Two points on the origin row, 64 and 96 pixels right of the origin.
  Samples(2, [](int i, EddyComplex& s, EddyPolar&) { s = {i == 0 ? 6554 : 9830, 0}; });
  scr_render_eddy();
  const int oy = 417 - 90;
  // The checked run stops at 410, where the marker of the second point begins (416 - 6).
  for (int x = 384; x <= 410; ++x) EXPECT_EQ(scr_pixel(x, oy), Colour(12)) << x;
}

TEST_F(Eddy, SweepPixels) {
  e().view = 0, e().gain = 80, e().sweepScale = 1, e().method = 1, e().mode = 0;
  e().inversion = 0, e().threshold = 50;
  Samples(0, [](int, EddyComplex&, EddyPolar&) {});
  scr_render_eddy();
  const ScreenWindow& w = scr_window(0);
  // The zero line at level 126 in COLOR 199 and the threshold at level 190 in COLOR 198,
  // over all 320 columns.
  EXPECT_EQ(scr_pixel(0, scr_level_row(126)), Colour(199));
  EXPECT_EQ(scr_pixel(639, scr_level_row(126) + 1), Colour(199));
  // 127.5 x 0.5 + 127.5 - 1 = 190.25, truncated to 190; the zero line is 127.5 - 1 = 126.5,
  // truncated to 126.
  const int threshold = static_cast<int>(127.5f * 0.5f + 127.5f - 1.0f);
  EXPECT_EQ(threshold, 190);
  EXPECT_EQ(scr_pixel(0, scr_level_row(190)), Colour(198));
  EXPECT_EQ(scr_pixel(639, scr_level_row(190) + 1), Colour(198));
  // Level 100 lies between the zero line and the threshold and, with no samples, stays background.
  EXPECT_EQ(scr_pixel(0, scr_level_row(100)), w.background);
}

}  // namespace
