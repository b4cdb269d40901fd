/*
 * Loads stored wheel zones from the per-scanner zone stores into the current channel and
 * WheelState, formats the resulting angle and arc-length readouts, and paints the wheel overview.
 * Each zone store holds a 360-byte map of two-bit codes, followed by fixed-size zone records. The
 * overview repaints the disc and casts rays from the centre around the whole turn. Each ray walks
 * outward band by band, painting the colour its scanner's map gives at that position cell. Marker
 * lines and labels follow, and the position state changed while drawing is restored.
 */
#include "decoders/ruvelo/screen/WheelZones.h"

#include <algorithm>
#include <cstring>

#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/NumberFormat.h"

namespace {

WheelState& Wheel() { return Screen().wheel; }
ChannelStore& Channels() { return Screen().channels; }

// The scanner shown in each band, outermost band first. -1 marks the two innermost bands, which no
// scanner paints.
constexpr int kBandScanner[kWheelRings] = {3, 0, 1, 2, 4, -1, -1};

// The zone store of scanner s, or null when none was read.
const std::uint8_t* ZoneStore(int s) {
  const std::vector<std::uint8_t>& store = Channels().zoneStores[static_cast<std::size_t>(s)];
  // A store shorter than kZoneStoreBytes counts as absent.
  return store.size() >= kZoneStoreBytes ? store.data() : nullptr;
}

// Reads an unaligned word in host byte order.
std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint32_t StoredChannels() {
  return std::min<std::uint32_t>(Channels().stored, kChannelLimit);
}

// The colours of the seven bands along a ray at a position cell: a band is painted in
// the zone colour of its scanner's code when the combined map has zones there and the
// scanner is shown; else it keeps the disc colour.
using BandColours = std::array<std::uint32_t, kWheelRings>;

BandColours BandColoursAt(std::uint32_t cell) {
  const WheelState& w = Wheel();
  BandColours colours;
  colours.fill(w.discColour);
  // The combined map in extra gates all bands: where it reads 0, every band keeps the disc colour.
  // Codes 1, 2 and 3 pick scr_color 16, 5 and 4; code 0 leaves a band at the disc colour.
  if (scr_zone_map_code(Channels().extra.data(), cell) == 0) return colours;
  for (int band = 0; band < kWheelRings; ++band) {
    const int s = kBandScanner[band];
    if (s < 0 || !Channels().shown[static_cast<std::size_t>(s)]) continue;
    const std::uint8_t* store = ZoneStore(s);
    if (!store) continue;
    switch (scr_zone_map_code(store, cell)) {
      case 1: colours[static_cast<std::size_t>(band)] = scr_color(16); break;
      case 2: colours[static_cast<std::size_t>(band)] = scr_color(5); break;
      case 3: colours[static_cast<std::size_t>(band)] = scr_color(4); break;
      default: break;
    }
  }
  return colours;
}

// Widened so that comparing with squared pixel distances cannot overflow int.
std::int64_t Squared(int radius) { return static_cast<std::int64_t>(radius) * radius; }

// The ray being walked, with what its steps read kept at hand.
struct Ray {
  // r is the band being painted. It starts at 6, the innermost radius, and counts down to 0, the
  // outermost; -1 ends the walk. limit is the squared radius of band r.
  int r = 6;
  std::int64_t limit = 0;
  std::uint32_t colour = 0;
  const BandColours* bands = nullptr;
  std::uint32_t* frame = nullptr;
  std::array<std::int64_t, kWheelRings> limits{};  // squared radii
  std::uint32_t ringColour = 0, discColour = 0;
  int cx = 0, cy = 0;
};

void NextBand(Ray& ray) {
  // Moves one band outward: limit and colour switch to band r-1.
  ray.limit = ray.limits[static_cast<std::size_t>(ray.r - 1)];
  --ray.r;
  ray.colour = (*ray.bands)[static_cast<std::size_t>(ray.r)];
}

// The pixel at (x, y), or null outside the frame.
std::uint32_t* PixelAt(std::uint32_t* frame, int x, int y) {
  if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) return nullptr;
  return frame + static_cast<std::size_t>(y) * kFrameWidth + x;
}

void RayPixel(Ray& ray, int x, int y) {
  std::uint32_t* pixel = PixelAt(ray.frame, x, y);
  // A ring-coloured pixel is a band border. The walk moves outward without painting it, or ends if
  // it is already in band 0.
  if (pixel && *pixel == ray.ringColour) {
    if (ray.r == 0)
      ray.r = -1;
    else
      NextBand(ray);
    return;
  }
  const std::int64_t dx = x - ray.cx, dy = y - ray.cy;
  const std::int64_t d2 = dx * dx + dy * dy;
  // A pixel within the radius is painted unless its colour is the disc colour, so an unpainted
  // band keeps the disc fill. A pixel past the radius moves to the next band unpainted; in band 0
  // it is painted and then ends the walk.
  if (d2 <= ray.limit || ray.r == 0) {
    if (pixel && ray.colour != ray.discColour) *pixel = ray.colour;
    if (d2 > ray.limit) ray.r = -1;
    return;
  }
  NextBand(ray);
}

void WalkRay(const BandColours& bands) {
  const WheelState& w = Wheel();
  const int x0 = w.centre.x, y0 = w.centre.y;
  // Steps from the centre to the end point: n is the longer axis length, and each step moves one
  // along that axis, and also along the shorter one when error drops below zero. Example: dx 10,
  // dy 4 gives n 10 and error 5. The first step leaves error 1 and moves x only; the second makes
  // it -3, adds 10 back and moves diagonally.
  const int dx = w.end.x - x0, dy = w.end.y - y0;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int ax = std::abs(dx), ay = std::abs(dy);
  const bool alongY = ay >= ax;
  const int n = alongY ? ay : ax, shorter = alongY ? ax : ay;
  int error = n >> 1;
  Ray ray;
  ray.bands = &bands;
  ray.frame = scr_frame();
  for (std::size_t i = 0; i < ray.limits.size(); ++i) ray.limits[i] = Squared(w.radii[i]);
  ray.ringColour = w.ringColour;
  ray.discColour = w.discColour;
  ray.cx = x0;
  ray.cy = y0;
  ray.limit = ray.limits[6];
  ray.colour = bands[6];
  // The centre pixel takes the innermost band colour, even when that is the disc colour.
  if (std::uint32_t* centre = PixelAt(ray.frame, x0, y0)) *centre = ray.colour;
  int x = x0, y = y0;
  // Stops after n steps, or as soon as ray.r turns negative.
  for (int i = 0; i < n && ray.r >= 0; ++i) {
    error -= shorter;
    if (error < 0) {
      error += n;
      x += sx;
      y += sy;
    } else if (alongY) {
      y += sy;
    } else {
      x += sx;
    }
    RayPixel(ray, x, y);
  }
}

Circle Ring(int i) {
  const WheelState& w = Wheel();
  return Circle{w.centre.x, w.centre.y, w.radii[static_cast<std::size_t>(i)], w.ringColour};
}

}  // namespace

int scr_zone_map_code(const std::uint8_t* map, std::uint32_t cell) {
  // There are sixteen two-bit codes per 32-bit word, so cell 37 lies in word 2 at bits 10 and 11.
  // A null map, or a cell at or past 1440 (word 90), gives 0.
  const std::uint32_t word = cell / 16;
  if (!map || word >= kZoneMapBytes / 4) return 0;
  return static_cast<int>((Word(map + 4 * word) >> (2 * (cell % 16))) & 0x3);
}

// ---------------------------------------------------------------- zones

void scr_load_zone_trace(int s, int z) {
  ChannelStore& c = Channels();
  WheelState& w = Wheel();
  // A scanner outside 0-4, a negative zone, a zone past the stored count (capped at 100) or a
  // missing store leaves everything unchanged.
  if (s < 0 || s >= kWheelScanners || z < 0) return;
  const std::uint32_t count = std::min<std::uint32_t>(c.zoneCounts[static_cast<std::size_t>(s)], kWheelZoneRecords);
  const std::uint8_t* store = ZoneStore(s);
  if (static_cast<std::uint32_t>(z) >= count || !store) return;
  // Zone records follow the map, so zone z starts 360 + 1348 z bytes into the store.
  const std::uint8_t* zone = store + kZoneMapBytes + kZoneRecordBytes * static_cast<std::size_t>(z);
  // The trace and the gate result (taken from offset 1292) go to the current channel only when its
  // index is below kChannelLimit; the position updates in every case.
  if (c.current < kChannelLimit) {
    DeviceSettings& channel = c.channels[c.current];
    for (std::size_t i = 0; i < kSamples; ++i) channel.trace[i] = static_cast<std::int32_t>(Word(zone + 4 * i));
    std::memcpy(&channel.gateResult, zone + 1292, sizeof channel.gateResult);
  }
  // The position cell sits at offset 1280 and is scaled by cellSize to counts: cell 100 with
  // cellSize 18 gives 1800.
  w.positionCell = Word(zone + 1280);
  w.positionCount = static_cast<std::uint32_t>(w.cellSize) * w.positionCell;
  // Counts from 12725 on are the other direction: bit 2 of stateFlags is set, and e is measured
  // back from 25449. Example: 1800 gives e 1800 and Fi of about 25.5; 20000 gives e 5449.
  const bool direction = w.positionCount >= kWheelHalfTurn;
  c.stateFlags = direction ? (c.stateFlags | 0x4u) : (c.stateFlags & ~0x4u);
  c.angleFi = static_cast<float>(w.positionCount) * kWheelDegrees;
  const std::int64_t e = direction ? static_cast<std::int64_t>(kWheelWrap) - w.positionCount
                                   : static_cast<std::int64_t>(w.positionCount);
  // With wheelH 100 and e 1800, the arc is (200 + 810) * 1800 / 8100, about 224.4.
  c.arcLength = (static_cast<float>(c.wheelH) * 2.0f + 810.0f) * static_cast<float>(e) / 8100.0f;
}

const std::string& scr_format_fi() {
  WheelState& w = Wheel();
  // Example: an Fi of 25.46 formats as " 25", followed by text 25.
  w.fiText = platform::FormatC("%3.0f", static_cast<double>(Channels().angleFi));
  w.fiText += scr_text(25);
  return w.fiText;
}

const std::string& scr_format_l() {
  WheelState& w = Wheel();
  const ChannelStore& c = Channels();
  w.lText = platform::FormatC("%5.1f", static_cast<double>(c.arcLength));
  w.lText += scr_text(33);
  w.lText += ' ';
  // The last character is 178 when bit 2 of stateFlags is set, and 179 otherwise.
  w.lText += static_cast<char>((c.stateFlags & 0x4) ? 178 : 179);
  return w.lText;
}

// Returns 1, turning the zone-count rows off, when the current channel index is past the channel
// count.
int scr_zone_count_off() { return Channels().current > Channels().count ? 1 : 0; }

const ScreenItem* scr_zone_count_item(int scanner) {
  static const IntFormat kWidth03{"03"};
  // Each value reads the four bytes of one scanner's zoneCounts entry when it is shown, so a row
  // displays the current count. All five rows share caption 651, width "03" and the same off test.
  static const ValueItem kValues[kWheelScanners] = {
      {kValueInt, [] { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&Screen().channels.zoneCounts[0]), 4); }, &kWidth03},
      {kValueInt, [] { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&Screen().channels.zoneCounts[1]), 4); }, &kWidth03},
      {kValueInt, [] { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&Screen().channels.zoneCounts[2]), 4); }, &kWidth03},
      {kValueInt, [] { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&Screen().channels.zoneCounts[3]), 4); }, &kWidth03},
      {kValueInt, [] { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&Screen().channels.zoneCounts[4]), 4); }, &kWidth03},
  };
  static const ScreenItem kItems[kWheelScanners] = {
      {0, 651, nullptr, &kValues[0], scr_zone_count_off}, {0, 651, nullptr, &kValues[1], scr_zone_count_off},
      {0, 651, nullptr, &kValues[2], scr_zone_count_off}, {0, 651, nullptr, &kValues[3], scr_zone_count_off},
      {0, 651, nullptr, &kValues[4], scr_zone_count_off}};
  // Returns null for a scanner outside 0-4.
  if (scanner < 0 || scanner >= kWheelScanners) return nullptr;
  return &kItems[scanner];
}

// ---------------------------------------------------------------- the overview

void scr_pick_wheel_colors() {
  WheelState& w = Wheel();
  w.centre = {215, 230};
  // The radii run outermost first. WalkRay relies on this order and starts from index 6.
  w.radii = {180, 158, 136, 112, 88, 36, 24};
  w.ringColour = scr_color(175);
  w.discColour = scr_color(176);
}

void scr_init_wheel_view() {
  WheelState& w = Wheel();
  // Nothing is drawn until scr_pick_wheel_colors has set the radii. Clearing markersDrawn lets the
  // markers be drawn again over the repaint. cellSize 18 is the divisor scr_draw_wheel_zones uses.
  if (w.radii[0] > 0) {
    scr_fill_circle(Ring(0), w.discColour);
    for (int i = 1; i < kWheelRings; ++i) scr_draw_circle(Ring(i));
  }
  w.markersDrawn = 0;
  w.cellSize = 18;
}

void scr_draw_wheel_zones() {
  WheelState& w = Wheel();
  ChannelStore& c = Channels();
  // The position and angle are saved because every ray overwrites them; they are restored at the
  // end.
  const std::uint32_t count = w.positionCount, cell = w.positionCell;
  const float fi = c.angleFi;
  scr_init_wheel_view();
  // A ray with the end point and band colours of the one before paints the same pixels
  // again (it paints no ring colour, so it meets the rings where that one did): it is
  // passed over.
  Point lastEnd{-1, -1};
  BandColours lastBands{};
  // Stepping by 6 counts from 0 to 25446 gives 4242 rays. Each end point is where angle Fi meets
  // the outer ring.
  for (std::uint32_t k = 0; k <= kWheelWrap; k += 6) {
    w.positionCount = k;
    w.positionCell = k / static_cast<std::uint32_t>(w.cellSize);
    c.angleFi = static_cast<float>(k) * kWheelDegrees;
    scr_square_point(Ring(0), w.end, c.angleFi);
    const BandColours bands = BandColoursAt(w.positionCell);
    // A ray that paints the ring colour changes the borders later rays meet, so such a ray is
    // never skipped.
    const bool paintsRing = std::find(bands.begin(), bands.end(), w.ringColour) != bands.end();
    if (w.end.x == lastEnd.x && w.end.y == lastEnd.y && bands == lastBands && !paintsRing) continue;
    WalkRay(bands);
    lastEnd = w.end;
    lastBands = bands;
  }
  w.positionCount = count;
  w.positionCell = cell;
  c.angleFi = fi;
}

void scr_draw_scanner_markers() {
  WheelState& w = Wheel();
  const ChannelStore& c = Channels();
  // Drawn once until scr_init_wheel_view clears the flag. Because these lines are ring-coloured,
  // drawing them after the zones keeps the rays from taking them as band borders.
  if (w.markersDrawn) return;
  const std::uint32_t m = StoredChannels();
  for (std::uint32_t i = 0; i < m; ++i) {
    const Point a = w.markers[i].anchor;
    // Draws a horizontal line from each anchor to x 425.
    scr_fill_rect_with(Rect{a.x, a.y, 425, a.y}, w.ringColour);
  }
  for (std::uint32_t i = 0; i < m; ++i) {
    const std::uint32_t number = c.channels[i].channelNumber;
    // A channel whose number is outside 1-5 gets no line. The others run to the scanner point of
    // marker number-1, saving up to 200 pixels from under the line.
    if (number < 1 || number > kWheelScanners) continue;
    ScannerMarker& row = w.markers[i];
    const Point to = w.markers[number - 1].scanner;
    scr_set_line_save_limit(kMarkerSave);
    row.saved = scr_draw_line(row.anchor.x, row.anchor.y, to.x, to.y, row.save.data(), w.ringColour, 1);
  }
  w.markersDrawn = 1;
}

void scr_draw_scanner_labels() {
  const WheelState& w = Wheel();
  const ChannelStore& c = Channels();
  // Uses style 15 when at least 16 styles exist, and style 0 otherwise.
  scr_set_style(scr_style_count() < 16 ? 0 : 15);
  // The box height is the spacing of the anchors: |142 - 84| = 58. Each label box is then 232 wide
  // and ends at its anchor's y.
  const int s = std::abs(w.markers[1].anchor.y - w.markers[0].anchor.y);
  for (std::uint32_t i = 0; i < StoredChannels(); ++i) {
    const DeviceSettings& channel = c.channels[i];
    // The name stops at the first zero byte or at the end of the field.
    const std::string name(reinterpret_cast<const char*>(channel.channelName.data()),
                           strnlen(reinterpret_cast<const char*>(channel.channelName.data()), channel.channelName.size()));
    const std::string text = platform::FormatC("%d - %s", static_cast<int>(channel.channelNumber), name.c_str());
    const Point a = w.markers[i].anchor;
    scr_draw_text_box(text, Rect{a.x, a.y - s, a.x + 4 * s, a.y}, kBoxBottom);
  }
}

void scr_bind_wheel() {
  WheelHooks hooks;
  hooks.loadZone = scr_load_zone_trace;
  hooks.colours = scr_pick_wheel_colors;
  hooks.overview = [] {
    // The zones come first because they call scr_init_wheel_view, which repaints the disc and
    // clears markersDrawn for the markers that follow.
    scr_draw_wheel_zones();
    scr_draw_scanner_markers();
    scr_draw_scanner_labels();
  };
  scr_set_wheel_hooks(hooks);
}
