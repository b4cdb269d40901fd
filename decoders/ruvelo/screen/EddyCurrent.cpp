/*
 * Decodes the eddy-current records (settings, protocol with its signal block) and draws their
 * screen, either as an impedance plane or as a sweep trace chosen by the view setting. The signal
 * is a ring of complex samples with a write index; Measured turns each sample into a difference
 * against a fixed reference or against the sample lag places earlier, and both views scale that
 * difference by a gain factor. The render path clears the frame, runs the setup of the chosen view
 * (which caches the window geometry and scales in the shared eddy screen state), computes points
 * or levels plus the alarm, and finally draws window 0 through the installed callbacks. Each
 * reader and writer pair walks the same field order, so a change to one must be mirrored in the
 * other.
 */
#include "decoders/ruvelo/screen/EddyCurrent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

constexpr float kPi = 3.1415925f;
constexpr float kHalfPi = 1.5707963f;
constexpr float kTwoPi = 6.283185f;
// Raw integer differences are divided by this value, so a difference of 32767 becomes 1.0 in plane
// and sweep units.
constexpr float kFullScale = 32767.0f;

// Every function here works on the shared renderer state through these two accessors.
EddySettings& Eddy() { return Screen().eddy; }
EddyScreen& View() { return Screen().eddyScreen; }

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// 1 / 10^((80 - gain) / 20): the factor of a gain against the full gain of 80 dB.
float GainFactor(std::int32_t gain) {
  // Worked values: gain 80 gives 1, gain 60 gives 0.1, gain 40 gives 0.01.
  return static_cast<float>(1.0 / std::pow(10.0, (80.0 - gain) / 20.0));
}

int Wrap(std::int64_t index) {
  // C++ % keeps the sign of a negative index, so the size is added back; for example -1 maps to
  // the last slot of the ring.
  const std::int64_t r = index % kEddySamples;
  return static_cast<int>(r < 0 ? r + kEddySamples : r);
}

// The number of stored samples (at most the ring's size).
int SampleCount() {
  return static_cast<int>(std::min<std::uint32_t>(Eddy().signal.sampleCount, kEddySamples));
}
// The lag is wrapped into the ring, so a negative or oversized stored lag still yields an index
// from 0 to kEddySamples - 1.
int Lag() { return Wrap(Eddy().lag); }

// The first of the n newest samples: n before the write index, or slot 0 for a full ring.
int FirstSample(int n) {
  // The write index is the next slot to fill, so with write index 10 and n 4 the result is slot 6
  // and the samples are slots 6 to 9.
  return n < kEddySamples ? Wrap(static_cast<std::int64_t>(Eddy().signal.writeIndex % kEddySamples) - n)
                          : 0;
}

struct Delta {
  float x = 0, y = 0;
};

// The difference of two stored values, taken without overflow.
float Minus(std::int32_t a, std::int32_t b) {
  // Subtracting in 64 bits keeps a difference such as INT32_MAX minus INT32_MIN exact before it
  // becomes a float.
  return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

// The complex value of the i-th of the samples from `first`: against the reference point,
// or against the sample L positions earlier (none for the first L).
Delta Measured(int first, int i) {
  const EddySettings& e = Eddy();
  const EddyComplex s = e.signal.samples[static_cast<std::size_t>(Wrap(first + i))];
  // A non-zero mode measures each sample against the record's reference point.
  if (e.mode != 0) return {Minus(s.x, e.signal.reference.x), Minus(s.y, e.signal.reference.y)};
  const int lag = Lag();
  // The first lag samples have no predecessor and give (0, 0); a lag of 0 compares a sample with
  // itself and also gives (0, 0).
  if (i < lag) return {};
  const EddyComplex p = e.signal.samples[static_cast<std::size_t>(Wrap(first + i - lag))];
  return {Minus(s.x, p.x), Minus(s.y, p.y)};
}

// Angle of the point with vertical part e and horizontal part f, from -pi/2 up to just under
// 3pi/2; for example e = 1, f = -1 gives atan(-1) + pi = 3pi/4, and (0, 0) gives 0.
float Phase(float e, float f) {
  if (e == 0) return f < 0 ? kPi : 0.0f;
  if (f == 0) return e < 0 ? -kHalfPi : kHalfPi;
  const float phase = std::atan(e / f);
  return f < 0 ? phase + kPi : phase;
}

Point MapPoint(float zx, float zy) {
  const EddyScreen& v = View();
  const int halfW = v.width / 2, quarterH = v.height / 4;
  const int x = std::clamp(scr_to_int(static_cast<float>(v.width - halfW) * zx + static_cast<float>(halfW)), 0,
                           std::max(v.width - 1, 0));
  const int y = std::clamp(scr_to_int(static_cast<float>(v.height - quarterH) * zy + static_cast<float>(quarterH)), 0,
                           std::max(v.height - 1, 0));
  return {v.x0 + x, v.bottom - y};
}

int Level(float h, float zero) {
  // A value h of 0 lands at zero - 1 and h of 1 at 254; the result is clamped to 0..254 so
  // out-of-range values pin to the window edges.
  return std::clamp(scr_to_int((255.0f - zero) * h + zero - 1.0f), 0, 254);
}

// ---------------------------------------------------------------- callbacks

void PlaneBackground(int window) {
  if (window != 0) return;
  const EddyScreen& v = View();
  scr_clear_window_with_grid(0);
  // The cross is drawn at the same spot MapPoint gives for (0, 0).
  const int x = v.x0 + v.width / 2, y = v.bottom - v.height / 4;
  scr_fill_rect_with(Rect{x - 8, y - 2, x + 7, y + 1}, v.colours[1]);
  scr_fill_rect_with(Rect{x - 2, y - 8, x + 1, y + 7}, v.colours[1]);
  // Only the rectangular zone (shape 0) is outlined; a sector zone has no drawn border.
  if (Eddy().zoneShape != 0) return;
  const Point low = v.corner0, high = v.corner1;  // bottom left, top right
  const std::uint32_t c = v.colours[2];
  // Top and bottom edges are two pixels high, the side edges two pixels wide and span between
  // them.
  scr_fill_rect_with(Rect{low.x, high.y, high.x, high.y + 1}, c);
  scr_fill_rect_with(Rect{low.x, low.y - 1, high.x, low.y}, c);
  scr_fill_rect_with(Rect{low.x, high.y + 2, low.x + 1, low.y - 2}, c);
  scr_fill_rect_with(Rect{high.x - 1, high.y + 2, high.x, low.y - 2}, c);
}

// Clamps a point into the inclusive rectangle; the max calls stop an inverted range when the
// window is narrower than the insets.
struct Margins {
  int left, right, top, bottom;
  Point Inside(Point p) const {
    return {std::clamp(p.x, left, std::max(left, right)), std::clamp(p.y, top, std::max(top, bottom))};
  }
};

Margins PlaneMargins() {
  const EddyScreen& v = View();
  // The insets keep the newest-point marker, which reaches 6 pixels left/up and 5 right/down from
  // its centre, within the window.
  return {v.x0 + 6, v.x0 + v.width - 1 - 5, v.bottom - v.height + 1 + 5, v.bottom - 6};
}

// Line-walk callback: the context is the Margins, so every trail pixel is clamped into the same
// box as the marker.
void TrailPixel(int x, int y, void* context) {
  const Point p = static_cast<const Margins*>(context)->Inside(Point{x, y});
  scr_fill_rect_with(Rect{p.x, p.y, p.x, p.y}, View().colours[0]);
}

void PlaneDraw(int window) {
  const EddyScreen& v = View();
  if (window != 0 || v.pointCount <= 0) return;
  const Margins m = PlaneMargins();
  // Points are stored oldest first, so the last one is the newest.
  const EddyPoint& newest = v.points[static_cast<std::size_t>(v.pointCount - 1)];
  const Point c = m.Inside(Point{newest.x, newest.y});
  const std::uint32_t colour = v.colours[0];
  // Each run fills rows dy0..dy1 across columns dx0..dx1 around the centre, together forming a
  // roughly round blob.
  struct Run {
    int dy0, dy1, dx0, dx1;
  } runs[] = {{5, 5, -2, 1},  {-6, -6, -2, 1}, {4, 4, -4, 3}, {-5, -5, -4, 3},
              {2, 3, -5, 4},  {-4, -3, -5, 4}, {-2, 1, -6, 5}};
  for (const Run& r : runs) scr_fill_rect_with(Rect{c.x + r.dx0, c.y + r.dy0, c.x + r.dx1, c.y + r.dy1}, colour);
  if (Eddy().trail == 0) return;
  Margins margins = m;
  // The trail joins each point to the one before it, walking from the newest back to the oldest.
  for (int i = v.pointCount - 1; i > 0; --i) {
    const EddyPoint& a = v.points[static_cast<std::size_t>(i)];
    const EddyPoint& b = v.points[static_cast<std::size_t>(i - 1)];
    scr_walk_line(a.x, a.y, b.x - a.x, b.y - a.y, TrailPixel, &margins);
  }
}

void SweepBackground(int window) {
  if (window != 0) return;
  const EddyScreen& v = View();
  scr_clear_window_with_grid(0);
  // The threshold line uses the same Level mapping as the trace, so a trace value equal to the
  // threshold fraction touches it.
  const int threshold = Level(v.thresholdFraction, v.zero);
  scr_window_box(0, threshold, v.columns - 1, threshold, v.colours[2]);
  // The zero line sits where Level places a value of 0.
  const int zero = std::clamp(scr_to_int(v.zero - 1.0f), 0, 254);
  scr_window_box(0, zero, v.columns - 1, zero, v.colours[1]);
}

void SweepDraw(int window) {
  if (window != 0) return;
  const EddyScreen& v = View();
  const ScreenWindow& w = scr_window(0);
  // Only the first columns entries of the level array are traced, clamped to the array's size.
  scr_window_trace(std::span<const std::int32_t>(v.levels.data(),
                                                 static_cast<std::size_t>(std::clamp(v.columns, 0, kEddySamples))),
                   w.third);
  // Marks the column of the largest value found by scr_eddy_sweep_points.
  scr_window_strip_char(v.peakIndex, 162, Screen().markerWidths[1]);
}

// The view's pen (the eddy colours) and window 0's callbacks.
void Install(WindowCallback background, WindowCallback draw) {
  EddyScreen& v = View();
  // The pen's colour pointer must be set before the pen is installed.
  v.pen.colours = v.colours.data();
  scr_set_pen(&v.pen);
  ScreenWindow& w0 = scr_window(0);
  w0.drawBackground = background;
  w0.draw = draw;
}

void SetUpScreen() {
  RendererState& s = Screen();
  EddyScreen& v = View();
  // The whole frame is painted first; window 1 loses its callbacks so only window 0 draws, and
  // window 0 takes the full layout.
  scr_fill_rect_with(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1}, scr_color(18));
  v.colours[0] = scr_color(12);
  v.pen.colours = v.colours.data();
  scr_set_pen(&v.pen);
  ScreenWindow& w1 = s.windows[1];
  w1.draw = w1.drawBackground = nullptr;
  scr_layout_window0_full();
}

// ---------------------------------------------------------------- records

void ReadSettingsRecord(const DeviceRecordHeader& header, std::string_view data) {
  // The header is kept because the settings writer reuses its layout version.
  Eddy().header = header;
  ByteReader in(data);
  scr_read_eddy_settings_part(in, static_cast<std::int32_t>(header.layoutVersion));
}

void WriteSettingsRecord(ByteWriter& out) {
  scr_write_eddy_settings_part(out, static_cast<std::int32_t>(Eddy().header.layoutVersion));
}

// ---------------------------------------------------------------- settings items

template <typename T>
std::span<const std::uint8_t> ConstBytes(const T& value) {
  // Byte view of a field inside the shared settings; each lambda below re-reads the current value
  // whenever it is called.
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}
#define EDDY(member) [] { return ConstBytes(Screen().eddy.member); }

const IntFormat kPlainInt{};
const ValueItem vVariant{kValueText, EDDY(variantText)};
const ValueItem vView{kValueInt, EDDY(view), &kPlainInt};
const ValueItem vMode{kValueInt, EDDY(mode), &kPlainInt};
const ValueItem vProbeKind{kValueInt, EDDY(probeKind), &kPlainInt};
const ValueItem vProbeType{kValueText, []() -> std::span<const std::uint8_t> {
  // The probe type is a tagged slot, so its text starts kSlotTextOffset bytes in.
  return std::span<const std::uint8_t>(Screen().eddy.probeType).subspan(kSlotTextOffset);
}};
const ValueItem vProbeNumber{kValueText, EDDY(probeNumber)};
const ValueItem vFrequency{kValueInt, EDDY(frequency), &kPlainInt};
const ValueItem vGain{kValueInt, EDDY(gain), &kPlainInt};
const ValueItem vGenerator{kValueInt, EDDY(generator), &kPlainInt};
const ValueItem vMethod{kValueInt, EDDY(method), &kPlainInt};
const ValueItem vInversion{kValueInt, EDDY(inversion), &kPlainInt};
const ValueItem vThreshold{kValueInt, EDDY(threshold), &kPlainInt};
const ValueItem vAngle{kValueInt, EDDY(rotation), &kPlainInt};
const ValueItem vZoneLow{kValueInt, EDDY(zoneLow), &kPlainInt};
const ValueItem vZoneHigh{kValueInt, EDDY(zoneHigh), &kPlainInt};
const ValueItem vZoneWidth{kValueInt, EDDY(zoneWidth), &kPlainInt};
const ValueItem vZoneType{kValueInt, EDDY(zoneType), &kPlainInt};
const ValueItem vTrail{kValueInt, EDDY(trail), &kPlainInt};
#undef EDDY

// Mutable: the availability tests are attached to them.
ScreenItem kEddyItems[] = {
    {0, 1590, nullptr, &vVariant},   {0, 1643, nullptr, &vView},      {0, 1661, nullptr, &vMode},
    {0, 1639, nullptr, &vProbeKind}, {0, 1645, nullptr, &vProbeType}, {0, 1644, nullptr, &vProbeNumber},
    {0, 1640, nullptr, &vFrequency}, {0, 1641, nullptr, &vGain},      {0, 1638, nullptr, &vGenerator},
    {0, 1660, nullptr, &vMethod},    {0, 1656, nullptr, &vInversion}, {0, 1659, nullptr, &vThreshold},
    {0, 1646, nullptr, &vAngle},     {0, 1649, nullptr, &vZoneLow},   {0, 1648, nullptr, &vZoneHigh},
    {0, 1647, nullptr, &vZoneWidth}, {0, 1653, nullptr, &vZoneType},  {0, 1650, nullptr, &vTrail},
};

}  // namespace

// The settings' defaults; the screen keeps the colours the start-up set before.
void scr_eddy_defaults() { Eddy() = EddySettings{}; }

void scr_eddy_colours() {
  // Colour 1 draws the plane cross and the sweep zero line; colour 2 the zone rectangle and the
  // threshold line.
  scr_apply_style_and_colours();
  View().colours[1] = scr_color(199);
  View().colours[2] = scr_color(198);
}

// ---------------------------------------------------------------- reading

void scr_read_eddy_settings_part(ByteReader& in, std::int32_t version) {
  EddySettings& e = Eddy();
  // Layout 0 has four unused bytes where later layouts store the variant name; the writer emits
  // zero there.
  if (version <= 0)
    in.Skip(4);
  else
    scr_read_name(e.variantText, in, version);
  // Cleared so layouts before 2, which carry no title, leave it empty.
  e.title.fill(0);
  if (version >= 2) scr_read_counted_text(e.title, in);
  e.probeKind = in.U8();
  e.generator = in.U8();
  e.frequency = in.I32();
  e.gain = in.I32();
  e.view = in.U8();
  scr_read_tagged_text(e.probeType, in, version);
  if (version <= 0) {
    const std::uint8_t t = e.probeType[0];
    // Layout 0 stores the type code one higher: stored 3 becomes 2, and anything outside 1..8,
    // including 0, becomes 7.
    e.probeType[0] = static_cast<std::uint8_t>(t >= 1 && t <= 8 ? t - 1 : 7);
  }
  scr_read_name(e.probeNumber, in, version);
  e.mode = in.U8();
  e.method = in.U8();
  e.inversion = in.U8();
  e.threshold = in.I32();
  e.m1 = in.I32();
  e.reportScale = in.F32();
  e.lag = in.I32();
  e.sweepScale = in.F32();
  e.trail = in.U8();
  e.pointLimit = in.I32();
  e.zoneType = in.U8();
  e.zoneShape = in.U8();
  e.rotation = in.I32();
  e.zoneLow = in.I32();
  e.zoneHigh = in.I32();
  e.zoneWidth = in.I32();
  e.sectorStart = in.I32();
  e.sectorEnd = in.I32();
  e.sectorMin = in.F32();
  e.sectorMax = in.F32();
  e.verticalScale = in.F32();
  e.horizontalScale = in.F32();
}

// Field for field the mirror of the reader; signed fields go out as U32 with the same bits the
// reader takes back with I32.
void scr_write_eddy_settings_part(ByteWriter& out, std::int32_t version) {
  const EddySettings& e = Eddy();
  if (version <= 0)
    out.U32(0);
  else
    scr_write_name(out, e.variantText, version);
  if (version >= 2) scr_write_counted_text(out, e.title);
  out.U8(static_cast<std::uint8_t>(e.probeKind)).U8(static_cast<std::uint8_t>(e.generator));
  out.U32(static_cast<std::uint32_t>(e.frequency)).U32(static_cast<std::uint32_t>(e.gain));
  out.U8(static_cast<std::uint8_t>(e.view));
  // A copy, so the layout-0 adjustment leaves the settings untouched; a type of 7 is written back
  // as 8.
  auto type = e.probeType;
  if (version <= 0) type[0] = static_cast<std::uint8_t>(type[0] + 1);  // read back as t - 1
  scr_write_tagged_text(out, type, version);
  scr_write_name(out, e.probeNumber, version);
  out.U8(static_cast<std::uint8_t>(e.mode)).U8(static_cast<std::uint8_t>(e.method));
  out.U8(static_cast<std::uint8_t>(e.inversion));
  out.U32(static_cast<std::uint32_t>(e.threshold)).U32(static_cast<std::uint32_t>(e.m1));
  out.F32(e.reportScale).U32(static_cast<std::uint32_t>(e.lag)).F32(e.sweepScale);
  out.U8(static_cast<std::uint8_t>(e.trail)).U32(static_cast<std::uint32_t>(e.pointLimit));
  out.U8(static_cast<std::uint8_t>(e.zoneType)).U8(static_cast<std::uint8_t>(e.zoneShape));
  for (std::int32_t v : {e.rotation, e.zoneLow, e.zoneHigh, e.zoneWidth, e.sectorStart, e.sectorEnd})
    out.U32(static_cast<std::uint32_t>(v));
  out.F32(e.sectorMin).F32(e.sectorMax).F32(e.verticalScale).F32(e.horizontalScale);
}

void scr_read_eddy_settings(const DeviceRecordHeader& header, std::string_view data) {
  ReadSettingsRecord(header, data);
}

void scr_read_eddy_protocol(const DeviceRecordHeader& header, std::string_view data) {
  EddySettings& e = Eddy();
  RecordInfo& info = Screen().info;
  e.protocolHeader = header;
  const auto version = static_cast<std::int32_t>(header.layoutVersion);
  ByteReader in(data);
  scr_read_eddy_settings_part(in, version);
  // A separate copy of the probe kind that only a protocol read sets; the sweep scales phase
  // values by it.
  e.probeKindCopy = e.probeKind;
  scr_read_record_info(info, in, version);
  // The tail after the record info depends on the layout: versions 0 and 1 carry extra fields and
  // text slots, later versions only the defect presence.
  if (version < 2) info.word80020000 = in.U16();
  if (version == 0) {
    info.defectOrientation = in.U32();
    e.defectCodeValue = in.U32();
    info.defectPresence = in.U32();
    scr_read_tagged_text(e.objectSlot, in, version);
    scr_read_tagged_text(e.materialSlot, in, version);
  } else if (version == 1) {
    info.defectOrientation = in.U32();
    scr_read_info_item(info, in, 0xC00B0000, version);
    scr_read_info_item(info, in, 0x80010000, version);
    info.defectPresence = in.U32();
    scr_read_tagged_text(e.codeSlot, in, version);
    scr_read_tagged_text(e.materialSlot, in, version);
  } else {
    info.defectPresence = in.U32();
  }
}

void scr_write_eddy_protocol(ByteWriter& out, std::int32_t version) {
  const EddySettings& e = Eddy();
  const RecordInfo& info = Screen().info;
  // Writes the same sequence the protocol reader consumes, for the same version.
  scr_write_eddy_settings_part(out, version);
  scr_write_record_info_version(out, info, version, 0xC0000000u | 0x80000000u);
  if (version < 2) out.U16(static_cast<std::uint16_t>(info.word80020000));
  if (version == 0) {
    out.U32(info.defectOrientation).U32(e.defectCodeValue).U32(info.defectPresence);
    scr_write_tagged_text(out, e.objectSlot, version);
    scr_write_tagged_text(out, e.materialSlot, version);
  } else if (version == 1) {
    out.U32(info.defectOrientation);
    scr_write_info_item(out, info, 0xC00B0000, version);
    scr_write_info_item(out, info, 0x80010000, version);
    out.U32(info.defectPresence);
    scr_write_tagged_text(out, e.codeSlot, version);
    scr_write_tagged_text(out, e.materialSlot, version);
  } else {
    out.U32(info.defectPresence);
  }
}

void scr_read_eddy_signal(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  EddySignal& s = Eddy().signal;
  // Reset first; the fields then follow in fixed order: flags, the first value block, reference
  // point, second value block, complex samples, polar samples, then the counters.
  s = EddySignal{};
  ByteReader in(block.bytes);
  s.flags = in.U32();
  for (std::uint32_t& v : s.values1) v = in.U32();
  s.reference = {in.I32(), in.I32()};
  for (std::uint32_t& v : s.values2) v = in.U32();
  for (EddyComplex& c : s.samples) c = {in.I32(), in.I32()};
  for (EddyPolar& p : s.polar) {
    p.amplitude = in.F32();
    p.phase = in.F32();
  }
  s.value3 = in.U32();
  s.sampleCount = in.U32();
  s.writeIndex = in.U32();
  s.newSamples = in.U32();
}

void scr_write_eddy_signal(ByteWriter& out) {
  const EddySignal& s = Eddy().signal;
  out.U32(s.flags);
  for (std::uint32_t v : s.values1) out.U32(v);
  out.U32(static_cast<std::uint32_t>(s.reference.x)).U32(static_cast<std::uint32_t>(s.reference.y));
  for (std::uint32_t v : s.values2) out.U32(v);
  for (const EddyComplex& c : s.samples) out.U32(static_cast<std::uint32_t>(c.x)).U32(static_cast<std::uint32_t>(c.y));
  for (const EddyPolar& p : s.polar) out.F32(p.amplitude).F32(p.phase);
  out.U32(s.value3).U32(s.sampleCount).U32(s.writeIndex).U32(s.newSamples);
}

void scr_bind_eddy_items(std::vector<SettingsItemRow>& rows) {
  for (const ScreenItem& item : kEddyItems) rows.push_back({ItemFamily::EddyCurrent, item.caption, &item});
}

void scr_bind_eddy_records(std::vector<RuveloRecordType>& rows) {
  for (RuveloRecordType& row : rows) {
    // Types 768 and 769 use the settings record; 771 is the protocol, which also owns the signal
    // block; other rows are left as they are.
    if (row.recordType == 768 || row.recordType == 769) {
      row.readHeaderAndData = scr_read_eddy_settings;
      row.writeHeaderAndData = WriteSettingsRecord;
    } else if (row.recordType == 771) {
      row.readHeaderAndData = scr_read_eddy_protocol;
      row.writeHeaderAndData = [](ByteWriter& out) {
        // The protocol is written back in the layout of the header it was read with.
        scr_write_eddy_protocol(out, static_cast<std::int32_t>(Eddy().protocolHeader.layoutVersion));
      };
      row.readBlock = scr_read_eddy_signal;
      row.writeBlock = [](ByteWriter& out, int) { scr_write_eddy_signal(out); };
    }
  }
}

// ---------------------------------------------------------------- the screen

void scr_render_eddy() {
  // Each view's setup has to run before its point pass, which relies on the geometry, scales and
  // callbacks it sets.
  SetUpScreen();
  if (Eddy().view != 0) {
    scr_setup_eddy_plane();
    scr_eddy_plane_points();
  } else {
    scr_setup_eddy_sweep();
    scr_eddy_sweep_points();
  }
  scr_draw_windows();
}

void scr_setup_eddy_plane() {
  const EddySettings& e = Eddy();
  EddyScreen& v = View();
  v.points = {};
  v.pointCount = 0;
  v.rotation = Radians(static_cast<float>(e.rotation));
  v.sectorStart = Radians(static_cast<float>(e.sectorStart));
  v.sectorEnd = Radians(static_cast<float>(e.sectorEnd));
  // Zone limits come from integer settings: a width of 50 gives an x range of -0.5 to 0.5.
  v.yLow = static_cast<float>(e.zoneLow) * 0.01329f;
  v.yHigh = static_cast<float>(e.zoneHigh) * 0.01329f;
  v.xHigh = static_cast<float>(e.zoneWidth) * 0.01f;
  v.xLow = -v.xHigh;
  const float k = GainFactor(e.gain);
  // Both axis scales carry the gain factor, so 20 dB less gain shrinks the plane by ten.
  v.scaleY = e.verticalScale * k;
  v.scaleX = e.horizontalScale * k;
  const ScreenWindow& w = scr_window(0);
  // The window geometry is cached here because MapPoint reads it, so it must be set before the
  // corners are mapped.
  v.x0 = w.area.x0;
  v.bottom = w.area.y1;
  v.width = w.width;
  v.height = w.height;
  v.corner0 = MapPoint(v.xLow, v.yLow);
  v.corner1 = MapPoint(v.xHigh, v.yHigh);
  // Ordered so corner0 is bottom left (larger y) and corner1 top right, as the background drawing
  // expects.
  if (v.corner1.y > v.corner0.y) std::swap(v.corner0.y, v.corner1.y);
  if (v.corner1.x < v.corner0.x) std::swap(v.corner0.x, v.corner1.x);
  Install(PlaneBackground, PlaneDraw);
}

void scr_eddy_plane_points() {
  EddySettings& e = Eddy();
  EddyScreen& v = View();
  int n = SampleCount();
  if (n <= 0) return;
  // At most pointLimit - 1 points are used; a limit of 1 or less draws nothing and leaves the
  // count at 0 from setup.
  n = static_cast<int>(std::min<std::int64_t>(n, static_cast<std::int64_t>(e.pointLimit) - 1));
  if (n <= 0) return;
  const int first = FirstSample(n);
  e.planeAlarm = 0;
  // With the all-points flag any point in the alarm state raises the alarm; otherwise only the
  // newest point decides.
  const bool collect = (e.signal.flags & kEddyAlarmAllPoints) != 0;
  for (int i = 0; i < n; ++i) {
    const Delta c = Measured(first, i);
    const float ey = c.y / kFullScale;
    const float fx = c.x / kFullScale;
    const float amplitude = std::sqrt(ey * ey + fx * fx);
    // Subtracting the rotation turns the whole plane by the rotation setting.
    const float phi = Phase(ey, fx) - v.rotation;
    EddyPoint& p = v.points[static_cast<std::size_t>(i)];
    p.phase = phi;
    p.zy = std::sin(phi) * amplitude * v.scaleY;
    p.zx = std::cos(phi) * amplitude * v.scaleX;
    const Point at = MapPoint(p.zx, p.zy);
    p.x = at.x;
    p.y = at.y;
    // A sector zone tests the rotated angle and the unscaled amplitude; a rectangular zone tests
    // the scaled plane coordinates.
    const bool inside =
        e.zoneShape != 0
            ? phi >= v.sectorStart && phi <= v.sectorEnd && amplitude >= e.sectorMin && amplitude <= e.sectorMax
            : p.zx >= v.xLow && p.zx <= v.xHigh && p.zy >= v.yLow && p.zy <= v.yHigh;
    // Zone type 0 alarms on points inside the zone, any other type on points outside: with type 1
    // a point outside gives true == false... that is (false) == (false), so 1.
    const std::uint32_t alarm = (e.zoneType == 0) == inside ? 1u : 0u;
    e.planeAlarm = collect ? (e.planeAlarm | alarm) : alarm;
  }
  v.pointCount = n;
}

void scr_setup_eddy_sweep() {
  EddySettings& e = Eddy();
  EddyScreen& v = View();
  v.values = {};
  v.levels = {};
  e.alarm = 0;
  v.peakIndex = 0;
  // The threshold is a percentage, so 30 becomes 0.3 in trace units.
  v.thresholdFraction = static_cast<float>(e.threshold) * 0.01f;
  v.scale = e.sweepScale * GainFactor(e.gain);
  // The baseline sits at the level midpoint (127.5) in differential mode and at a quarter (63.75)
  // otherwise.
  v.zero = e.mode != 0 ? 63.75f : 127.5f;
  v.columns = std::clamp(scr_window(0).width / 2, 0, kEddySamples);
  Install(SweepBackground, SweepDraw);
}

void scr_eddy_sweep_points() {
  EddySettings& e = Eddy();
  EddyScreen& v = View();
  int n = SampleCount();
  if (n <= 0) return;
  int c = std::clamp(scr_window(0).width / 2, 0, kEddySamples);
  // With a window too narrow for any column, the column count falls back to the sample count;
  // otherwise samples beyond the columns are dropped.
  if (c <= 0)
    c = n;
  else
    n = std::min(n, c);
  v.columns = c;
  const int first = n != kEddySamples ? FirstSample(n) : 0;
  const int lag = Lag();
  const float cosR = std::cos(Radians(static_cast<float>(e.rotation)));
  const float sinR = std::sin(Radians(static_cast<float>(e.rotation)));
  for (int i = 0; i < n; ++i) {
    float h = 0;
    // Method 0 traces the stored phase and method 1 the stored amplitude; other methods project
    // the complex difference onto the axis turned by the rotation.
    if (e.method == 0 || e.method == 1) {
      auto value = [&](int k) {
        const EddyPolar& p = e.signal.polar[static_cast<std::size_t>(Wrap(first + k))];
        return e.method == 0 ? p.phase : p.amplitude;
      };
      h = value(i);
      if (e.mode == 0) {
        // Differential mode takes the change over lag samples; phase changes are wrapped into
        // [-pi, pi), so 3.0 minus -3.0 = 6.0 becomes about -0.28.
        h = i < lag ? 0.0f : h - value(i - lag);
        if (e.method == 0) {
          if (h >= kPi)
            h -= kTwoPi;
          else if (h < -kPi)
            h += kTwoPi;
        }
      }
    } else {
      const Delta d = Measured(first, i);
      h = d.y * cosR / kFullScale - d.x * sinR / kFullScale;
    }
    if (e.method == 0 && e.probeKindCopy == 2) h *= 0.25f;
    if (e.inversion == 1) h = -h;
    v.values[static_cast<std::size_t>(i)] = v.scale * h;
  }
  // The newest samples are the last of the n values, capped at n.
  const int newest = static_cast<int>(std::min<std::uint32_t>(e.signal.newSamples, static_cast<std::uint32_t>(n)));
  // Columns beyond n count as 0, so when every sample is negative the first empty column becomes
  // the peak.
  float largest = v.values[0];
  int peak = 0;
  float largestNew = -FLT_MAX;
  for (int j = 0; j < c; ++j) {
    const float h = j < n ? v.values[static_cast<std::size_t>(j)] : 0.0f;
    v.levels[static_cast<std::size_t>(j)] = Level(h, v.zero);
    if (h > largest) {
      largest = h;
      peak = j;
    }
    // With no new samples this stays at -FLT_MAX and cannot reach the threshold.
    if (j >= n - newest && j < n) largestNew = std::max(largestNew, h);
  }
  // Cleared so a later render of the same signal does not count these samples as new again.
  e.signal.newSamples = 0;
  v.peakIndex = peak;
  // Dividing by the scale undoes the gain and sweep scale before applying the report scale; a zero
  // scale reports 0.
  e.maximum = v.scale != 0 ? e.reportScale * largest / v.scale : 0.0f;
  const bool overall = (e.signal.flags & (kEddyAlarmAllPoints | kEddySweepOverall)) != 0;
  // The all-points or overall flag judges the whole trace; otherwise only the newly arrived
  // samples can raise the alarm.
  e.alarm = (overall ? largest : largestNew) >= v.thresholdFraction ? 1u : 0u;
}
