/*
 * Draws the B-scan and TOFD scan strips of window 0 from the column ring in Screen().strip, using
 * the values in Screen().settings. scr_setup_strip_screen must run first: it lays out windows 0
 * and 1, takes the pen colours and installs one of two callback sets (background, draw, depth
 * scale), and it sets the page width, the sample origin and the paging that the draw callbacks
 * use. Each draw callback acts on its redraw bits. A new column with the page flag set redraws the
 * whole page through DrawPage. Otherwise the cursor bit only moves the cursor. Bits 1 to 4 are
 * cleared at the end. The depth-scale callbacks clear the left column, set the origin row and draw
 * eight labels and the position texts.
 */
#include "decoders/ruvelo/screen/StripScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/NumberFormat.h"

namespace {

StripState& Strip() { return Screen().strip; }
DeviceSettings& Settings() { return Screen().settings; }

constexpr int kLabelStyle = 21;
constexpr int kScaleRows = 46;  // rows between two depth labels

// A negative stored zoom counts as 0, so each strip column always merges at least one stored
// column.
std::int32_t Zoom() { return std::max(Settings().stripZoom, 0); }
// Every loop over stored columns stops at this count, so it never passes the ring's 5800 entries.
std::int32_t StoredColumns() { return std::clamp(Settings().storedColumns, 0, kStripRing); }

const std::uint8_t* Entry(std::int64_t a) {
  // The double modulo also wraps negative indices: -1 gives 5799 and 5800 gives 0.
  const std::int64_t index = ((a % kStripRing) + kStripRing) % kStripRing;
  return Strip().store.data() + static_cast<std::size_t>(index) * kStripEntryBytes;
}

// Sample j is the j-th 16-bit value of the entry in host order. memcpy is used so the entry needs
// no alignment.
std::int16_t Sample(const std::uint8_t* entry, int j) {
  std::int16_t v;
  std::memcpy(&v, entry + 2 * j, 2);
  return v;
}

int PageWidthOf(const ScreenWindow& w) {
  // A window at its full width gets 290 strip columns per page; any other width gets 183.
  return w.width == w.fullWidth ? kStripPageColumns : kStripNarrowPage;
}

// Fills the pixel pair of row y at x when the row lies in window 0's area.
void PutPair(int x, int y, std::uint32_t colour) {
  const Rect& a = scr_window(0).area;
  // Only the row is checked against window 0's area; x is drawn as given.
  if (y < a.y0 || y > a.y1) return;
  scr_fill_rect_with(Rect{x, y, x + 1, y}, colour);
}

// ---------------------------------------------------------------- detected columns

void DrawDetectedColumn(int i, std::int64_t a) {
  DeviceSettings& s = Settings();
  StripState& st = Strip();
  const std::int32_t z = Zoom(), stored = StoredColumns();
  auto& trace = s.trace;
  trace.fill(INT32_MIN);
  // This merges stored columns a to a + z by taking the maximum per sample, and stops at the
  // stored count. With z = 2, a = 6 and 7 stored, only column 6 is merged. The trace starts at
  // INT32_MIN, so a negative first sample still wins.
  for (std::int64_t k = a; k <= a + z && k < stored; ++k) {
    const std::uint8_t* e = Entry(k);
    for (int j = 0; j < kSamples; ++j)
      trace[static_cast<std::size_t>(j)] = std::max<std::int32_t>(trace[static_cast<std::size_t>(j)], Sample(e, j));
  }
  // The top bit of the column's coordinate marks it. The mark is a 2×2 block 12 rows above the
  // sample origin.
  const bool marked = scr_strip_coordinate(a) & kStripMarked;
  const int x = scr_window(0).area.x0 + 2 * i;
  if (marked) scr_fill_rect_with(Rect{x, st.origin - 12, x + 1, st.origin - 11}, st.markerColour);
  // In mode 0, samples at or above the single threshold draw at level 3. In modes 1, 2 and 3, only
  // samples inside gate 1, gate 2 or either gate (first inclusive, last exclusive) are graded; all
  // other samples draw nothing.
  const std::uint32_t mode = s.e18;
  for (int j = 0; j < kSamples; ++j) {
    const std::int32_t v = trace[static_cast<std::size_t>(j)];
    int level = 0;
    if (mode == 0) {
      level = v >= st.thresholdLevel ? 3 : 0;
    } else {
      const bool in1 = (mode == 1 || mode == 3) && j >= s.gate1First && j < s.gate1Last;
      const bool in2 = (mode == 2 || mode == 3) && j >= s.gate2First && j < s.gate2Last;
      if (in1 || in2) {
        const std::size_t u = static_cast<std::size_t>(j);
        // The curves are tested from level1 down, and the first one reached sets the level: level1
        // gives 3, level2 gives 2, level3 gives 1.
        level = v >= s.level1[u] ? 3 : v >= s.level2[u] ? 2 : v >= s.level3[u] ? 1 : 0;
      }
    }
    // The colour entry is 4 − level: level 3 takes entry 1 and level 1 takes entry 3. Level 0
    // draws nothing, so the background stays.
    if (level) PutPair(x, st.origin + j, st.levelColours[static_cast<std::size_t>(4 - level)]);
  }
}

// ---------------------------------------------------------------- TOFD columns

void MergeTofdColumn(std::int64_t a) {
  DeviceSettings& s = Settings();
  StripState& st = Strip();
  // trace and envelope serve as scratch here: per sample they hold the largest first byte seen and
  // the second byte of that same entry.
  s.trace.fill(0);
  s.envelope.fill(0);
  const std::int32_t z = Zoom(), stored = StoredColumns();
  for (std::int64_t k = a; k <= a + z && k < stored; ++k) {
    const std::uint8_t* e = Entry(k);
    for (int j = 0; j < kSamples; ++j) {
      const std::size_t u = static_cast<std::size_t>(j);
      // Each 16-bit slot is read as two unsigned bytes: the amplitude at the lower address and the
      // second value after it.
      const std::int32_t amplitude = e[2 * j], second = e[2 * j + 1];
      // The comparison is strict, so on equal amplitudes the earliest merged column keeps its
      // second byte.
      if (amplitude > s.trace[u]) {
        s.trace[u] = amplitude;
        s.envelope[u] = second;
      }
    }
  }
  for (std::size_t j = 0; j < kSamples; ++j)
    st.grey[j] = s.trace[j] - (s.trace[j] - s.envelope[j]) / 2;
}

void DrawTofdColumn(int i, std::int64_t a) {
  StripState& st = Strip();
  MergeTofdColumn(a);
  const int x = scr_window(0).area.x0 + 2 * i;
  for (int j = 0; j < kSamples; ++j) {
    // The grey is divided by 4 and clamped to 0–63: 150 becomes 37. Multiplying by 0x040404 puts
    // that level into all three colour bytes, which gives a neutral grey.
    const std::uint32_t level = static_cast<std::uint32_t>(std::clamp(st.grey[static_cast<std::size_t>(j)] / 4, 0, 63));
    PutPair(x, st.tofdOrigin + j, level * 0x040404u);
  }
}

// Strip columns 0, 1, ... of the page from stored column `base` on, z + 1 stored columns
// each, while they lie below the stored count.
void DrawPage(std::int32_t base, void (*column)(int i, std::int64_t a)) {
  // One page spans pageWidth × (z + 1) stored columns from the base. With z = 1 and base 580,
  // strip column 3 starts at stored column 586.
  const std::int64_t step = Zoom() + 1, stored = StoredColumns();
  for (int i = 0; i < Strip().pageWidth; ++i) {
    const std::int64_t a = static_cast<std::int64_t>(base) + i * step;
    // Strip columns past the stored count are not touched, so they keep whatever was drawn before.
    if (a >= stored) break;
    column(i, a);
  }
}

void TimeOriginMark() {
  const DeviceSettings& s = Settings();
  const float start = s.sweepStart, duration = s.sweepLength;
  // The negated test also rejects NaN. It keeps the division below from using a zero or invalid
  // sweep length.
  if (!(duration > 0)) return;
  // The time origin is clamped into the sweep, so the mark stays on the scale.
  const float o = std::min(std::max(s.timeOrigin, start), start + duration);
  const Rect& a = scr_window(0).area;
  // The eight labels span 7 × 46 = 322 rows below row y0 + 20. An origin halfway through the sweep
  // lands 161 rows below, plus the one row that aligns it with the sample origin.
  const int row = a.y0 + 20 + 1 + scr_to_int((o - start) / duration * kScaleRows * 7);
  scr_fill_rect_with(Rect{a.x0 - 10, row - 1, a.x0 - 1, row + 1}, scr_color(15));
}

// ---------------------------------------------------------------- labels and scales

void ClearDepthColumn() {
  const Rect& a = scr_window(0).area;
  // This clears everything left of the area over the area's full height. It also resets the sample
  // origin to one row below the first label row.
  scr_fill_rect_with(Rect{0, a.y0, a.x0 - 1, a.y1}, scr_color(18));
  Strip().origin = a.y0 + 21;
}

std::string Fixed(const char* format, float value) {
  return platform::FormatC(format, static_cast<double>(value));
}

void PositionLabels() {
  StripState& st = Strip();
  scr_set_style(kLabelStyle);
  scr_set_text_colour(st.textColour);
  const std::array<std::string, 3> texts = scr_strip_position_texts();
  const std::uint32_t fill = Screen().draw.fillColour;
  // The left text box is filled with window 1's background. The saved fill colour is restored for
  // the centre and right texts.
  scr_set_fill_colour(scr_window(1).background);
  scr_draw_text_box(texts[0], st.labels, kBoxFill);
  scr_set_fill_colour(fill);
  scr_draw_text_box(texts[1], st.labels, kBoxCentre);
  scr_draw_text_box(texts[2], st.labels, kBoxRight);
}

std::string ScaleText(float value, bool depthUnit) {
  // Only depth values show "---" when negative; the TOFD depth returns −1 before the time origin.
  if (value < 0 && depthUnit) return "---";
  const float a = std::fabs(value);
  // Magnitudes above 1000 print as integers, those below 10 with two decimals, and the rest with
  // one decimal: 12.34 gives "12.3".
  if (a > 1000) return platform::FormatC("%d", scr_to_int(value));
  if (a < 10) return Fixed("%1.2f", value);
  return Fixed("%3.1f", value);
}

// Eight labels down the depth column, value k at area top + 20 + 46k.
template <typename Value>
void DepthLabels(Value value, bool depthUnit) {
  const Rect& a = scr_window(0).area;
  scr_set_style(kLabelStyle);
  scr_set_text_colour(Strip().textColour);
  // Half the font height centres each label box on its scale row.
  const int half = scr_font_height(scr_style(kLabelStyle).font) / 2;
  for (int k = 0; k < 8; ++k) {
    const int row = a.y0 + 20 + kScaleRows * k - half;
    scr_draw_text_box(ScaleText(value(k), depthUnit), Rect{0, row, a.x0 - 2, row + 2 * half}, kBoxRight);
  }
}

void StripBackground(std::uint32_t& redraw) {
  StripState& st = Strip();
  ScreenWindow& w = scr_window(0);
  // A change in the window's column count forces a full redraw and recomputes the page width
  // before the background test.
  if (w.columns != st.lastColumns) {
    st.lastColumns = w.columns;
    redraw = kStripAll;
    st.pageWidth = PageWidthOf(w);
  }
  if (!(redraw & kStripBackground)) return;
  scr_clear_window_with_grid(0);
  PositionLabels();
  // The background bit is cleared only after the grid and labels are drawn.
  redraw &= ~kStripBackground;
}

void CursorLine() {
  const StripState& st = Strip();
  ScreenWindow& w = scr_window(0);
  // An x0 of −1 means no strip rectangle is set. Otherwise that rectangle is erased before the
  // one-pixel cursor line is drawn.
  if (w.strip.x0 != -1) scr_fill_rect_with(w.strip, w.background);
  const int x = w.area.x0 + 2 * st.columnInPage;
  scr_fill_rect_with(Rect{x, w.area.y0, x, w.area.y1}, w.stripColour);
}

void TofdSetUp() {
  StripState& st = Strip();
  DeviceSettings& s = Settings();
  const ScreenWindow& w = scr_window(0);
  st.tofd = true;
  // The TOFD samples start at the first label row, one row above the detected strip's origin.
  st.tofdOrigin = w.area.y0 + 20;
  st.arcColour = scr_color(172);
  ClearDepthColumn();
  st.pageWidth = PageWidthOf(w);
  // Window 0 now calls the TOFD background and draw. The full-redraw bits make the next draw
  // rebuild everything.
  scr_window(0).drawBackground = scr_tofd_background;
  scr_window(0).draw = scr_tofd_draw;
  s.scanningFlags = 0;
  st.tofdRedraw = kStripAll;
  scr_setup_strip_paging();
}

}  // namespace

// ---------------------------------------------------------------- set-up and paging

std::array<std::string, 3> scr_strip_position_texts() {
  const DeviceSettings& s = Settings();
  // Without coordinates, the start is the scroll position and each strip column counts 14.5: z = 1
  // gives a length of 29.00. With coordinates, the start is the coordinate of the ring entry at
  // the scroll position divided by 10, and the length uses coordinateScale.
  const float columns = static_cast<float>(Zoom() + 1);
  float start = s.scrollPosition, length = columns * 14.5f;
  const char* format = "%3.2f";
  if (s.e15 & kStripCoordinates) {
    length = columns * s.coordinateScale;
    const std::int64_t entry = std::clamp<std::int64_t>(scr_to_int(s.scrollPosition), 0, kStripRing - 1);
    start = static_cast<float>(scr_strip_coordinate(entry)) / 10.0f;
    format = "%4.1f";
  }
  return {Fixed(format, start), "; " + Fixed(format, length) + " =", Fixed(format, start + length)};
}

void scr_set_strip_columns(std::uint32_t count) {
  DeviceSettings& s = Settings();
  // Counts above 5800 keep 5800, and the zoom is chosen for the clamped count.
  const std::uint32_t kept = std::min<std::uint32_t>(count, kStripRing);
  s.storedColumns = static_cast<std::int32_t>(kept);
  s.stripZoom = scr_strip_zoom(kept);
}

void scr_fill_strip_store(std::string_view bytes) {
  auto& store = Strip().store;
  // At most the ring's size is copied. A shorter input leaves the rest of the ring as it was.
  std::memcpy(store.data(), bytes.data(), std::min(bytes.size(), store.size()));
}

std::uint32_t scr_strip_coordinate(std::int64_t entry) {
  std::uint32_t v;
  // The coordinate sits at byte 640 of the entry, right after the 320 samples.
  std::memcpy(&v, Entry(entry) + 640, 4);
  return v;
}

void scr_reset_strip() {
  DeviceSettings& s = Settings();
  s.e15 = 0;
  s.e16 = 0, s.e17 = 0, s.e17Milli = 0;
  s.scanningFlags = 0, s.stripZoom = 0, s.scrollPosition = 0;
  // e19 is a percentage: the default 50 later gives a threshold of 50 × 256 / 100 = 128.
  s.e19 = 50;
  s.e18 = 0;
  s.storedColumns = 0;
}

void scr_reset_strip_paging() {
  DeviceSettings& s = Settings();
  StripState& st = Strip();
  // Clearing the page flag stops the draw callbacks from redrawing a whole page until it is set
  // again.
  s.flagsC &= ~kFlagStripPage;
  s.storedColumns = 0;
  s.scrollPosition = 0;
  st.currentColumn = st.pageBase = st.columnInPage = 0;
  s.currentColumnCopy = 0;
  s.firstColumnCoordinate = static_cast<std::int32_t>(scr_strip_coordinate(0));
}

void scr_setup_strip_paging() {
  DeviceSettings& s = Settings();
  StripState& st = Strip();
  s.columnsPerStrip = Zoom() + 1;
  Screen().windowFlags |= kRequestAfterDraw;
  const std::int32_t page = (Zoom() + 1) * kStripPageColumns;
  // The column is clamped first so the modulo below works on a non-negative value.
  st.currentColumn = std::clamp(st.currentColumn, 0, kStripRing - 1);
  // A page is (z + 1) × 290 stored columns. With z = 1 the page is 580, so column 1000 gives base
  // 580 and in-page column 420.
  st.pageBase = st.currentColumn - st.currentColumn % page;
  st.columnInPage = st.currentColumn - st.pageBase;
  st.tofdPageStart = st.pageBase;
}

int scr_setup_strip_screen(bool wide, bool tall) {
  RendererState& r = Screen();
  DeviceSettings& s = r.settings;
  StripState& st = r.strip;
  ScreenWindow& w0 = r.windows[0];
  ScreenWindow& w1 = r.windows[1];
  st.tofd = false;
  w0.highlight = w1.highlight = scr_color(25);
  w0.stripColour = scr_color(24);
  st.markerColour = scr_color(21);
  w0.narrowWidth = 366;
  w0.fullWidth = 580;
  w0.area.x0 = 60;
  w0.area.y1 = 429;
  w0.width = wide ? w0.fullWidth : w0.narrowWidth;
  // tall gives window 0 its full height and window 1 its short height; otherwise the reverse.
  w0.height = tall ? w0.fullHeight : w0.shortHeight;
  scr_window_layout(0);
  w1.width = wide ? w1.fullWidth : w1.narrowWidth;
  w1.height = tall ? w1.shortHeight : w1.fullHeight;
  scr_window_layout(1);
  const Rect& a1 = w1.area;
  // The labels occupy the 21 rows above window 1's area. The upper labels occupy rows 26 to 22
  // above it.
  st.labels = Rect{a1.x0, a1.y0 - 21, a1.x1, a1.y0 - 1};
  st.labelsUpper = Rect{a1.x0, a1.y0 - 26, a1.x1, a1.y0 - 22};
  r.windowFlags |= kRequestPen | kRequestAfterDraw;
  const TextStyle style19 = scr_style(19);
  // The cursor is half the full line height of style 19, including the space above and below.
  st.cursorHeight = (scr_font_height(style19.font) + style19.above + style19.below) / 2;
  // The pen of window 0: its text colour and colour table serve the strip, which installs
  // its depth scale and extra callback there.
  PenRecord& pen = r.protocol.pen;
  // The colours are taken only when a current pen with a colour table exists; otherwise the
  // previous ones stay.
  if (const PenRecord* current = scr_pen(); current && current->colours) {
    st.textColour = current->textColour;
    std::copy_n(current->colours, st.levelColours.size(), st.levelColours.begin());
  }
  // A radio-frequency signal or detection mode 1 selects the TOFD strip.
  const bool tofd = (s.flagsA & kFlagRadioSignal) || s.detection == 1;
  pen.penCallback = tofd ? scr_tofd_depth_scale : scr_strip_depth_scale;
  pen.afterDraw = tofd ? [] {} : [] { Strip().redraw &= ~0x1u; };

  if (tofd) {
    // Entering the TOFD layout for the first time resets the paging and sets the layout bit. The
    // detected path below resets the paging whenever that bit is set.
    if (!(s.e15 & kStripTofdLayout)) {
      scr_reset_strip_paging();
      s.e15 |= kStripTofdLayout;
    }
    TofdSetUp();
    return 1;
  }
  if (s.e15 & kStripTofdLayout) scr_reset_strip_paging();
  ClearDepthColumn();
  w0.drawBackground = scr_strip_background;
  w0.draw = scr_strip_draw;
  s.scanningFlags = 0;
  st.lastColumns = w0.columns;
  st.redraw = kStripAll;
  st.pageWidth = PageWidthOf(w0);
  // e19 percent of 256, capped at 255: 100 gives 255 and 50 gives 128.
  st.thresholdLevel = std::min<std::int32_t>(255, static_cast<std::int32_t>(s.e19) * 256 / 100);
  scr_setup_strip_paging();
  return 1;
}

// ---------------------------------------------------------------- the detected strip

void scr_strip_background(int) { StripBackground(Strip().redraw); }

void scr_strip_draw(int) {
  StripState& st = Strip();
  const DeviceSettings& s = Settings();
  // A new column with the page flag set redraws the page. Otherwise the cursor is redrawn, but
  // only while its column lies inside the page width.
  if ((st.redraw & kStripNewColumn) && (s.flagsC & kFlagStripPage)) {
    DrawPage(st.pageBase, DrawDetectedColumn);
  } else if (!(st.redraw & kStripNewColumn) && (st.redraw & kStripCursor) &&
             st.columnInPage < st.pageWidth) {
    ScreenWindow& w = scr_window(0);
    if (w.strip.x0 != -1) {
      scr_fill_rect_with(w.strip, w.background);
      const int x = w.area.x0 + 2 * st.columnInPage;
      // The cursor is a 2-pixel-wide block at the top of the strip rectangle, cursorHeight rows
      // tall.
      scr_fill_rect_with(Rect{x, w.strip.y0, x + 1, w.strip.y0 + st.cursorHeight - 1}, w.stripColour);
    }
  }
  // 0x1E clears the new-column, background, cursor and arc bits; bit 0 is left to the pen's
  // after-draw.
  st.redraw &= ~0x1Eu;
}

void scr_strip_depth_scale() {
  const RendererState& r = Screen();
  const DeviceSettings& s = r.settings;
  ClearDepthColumn();
  const float a = s.sweepStart, b = s.sweepLength;
  const int yrt = r.yrt;
  DepthLabels(
      [&](int k) {
        // Label k is the time start + k × length / 7. T keeps the time; every other selection
        // converts it to a path. Y further converts the path to depth, through the curved surface
        // or by the angle's cosine, while R keeps the path. Only Y counts as a depth unit.
        float v = a + static_cast<float>(k) * b / 7.0f;
        if (yrt != kYrtT) {
          v = scr_path_of_time(v);
          if (yrt != kYrtR)
            v = (s.flagsA & kFlagCurvedSurface) ? scr_curved_depth(v) : v * s.cosAngle;
        }
        return v;
      },
      yrt == kYrtY);
  PositionLabels();
}

// ---------------------------------------------------------------- the TOFD strip

void scr_tofd_background(int) { StripBackground(Strip().tofdRedraw); }

void scr_tofd_draw(int) {
  StripState& st = Strip();
  const DeviceSettings& s = Settings();
  if ((st.tofdRedraw & kStripNewColumn) && (s.flagsC & kFlagStripPage)) {
    DrawPage(st.tofdPageStart, DrawTofdColumn);
    TimeOriginMark();
  } else if (!(st.tofdRedraw & kStripNewColumn) && (st.tofdRedraw & kStripCursor)) {
    CursorLine();
    // Only the current column is redrawn, and only when it lies below the stored count.
    if (st.currentColumn < StoredColumns()) DrawTofdColumn(st.columnInPage, st.currentColumn);
  }
  // The arcs over the strip need the two cursors, which no record sets: they are not drawn.
  st.tofdRedraw &= ~0x1Eu;
}

void scr_tofd_depth_scale() {
  RendererState& r = Screen();
  const DeviceSettings& s = r.settings;
  ClearDepthColumn();
  const int saved = r.yrt;
  // At an input angle of 90 the labels use the R selection, so they never show "---". The
  // selection is restored afterwards.
  if (s.inputAngle == 90.0f) r.yrt = kYrtR;
  const bool depthUnit = r.yrt == kYrtY;
  DepthLabels(
      [&](int k) {
        return scr_tofd_depth(s.sweepStart + static_cast<float>(k) * s.sweepLength / 7.0f);
      },
      depthUnit);
  r.yrt = saved;
  PositionLabels();
}

float scr_tofd_depth(float time) {
  const RendererState& r = Screen();
  const DeviceSettings& s = r.settings;
  const double delta = static_cast<double>(time) - static_cast<double>(s.timeOrigin);
  // With the T selection, the result is the time from the origin, which may be negative.
  if (r.yrt == kYrtT) return static_cast<float>(delta);
  const double half = static_cast<double>(s.probeSpacing) / 2;
  const double radius = s.radius;
  const bool curved = (s.flagsA & kFlagCurvedSurface) && radius != 0;
  double e = 0, f = 0;
  if (curved) {
    // The instrument's correction: numerically the half spacing, not the sagitta.
    const double q = half / radius;
    e = std::sqrt(1 - (1 - q * q)) * radius;
    f = (std::asin(q) * radius - half) * 2;
  }
  // Times before the origin, or NaN, give −1. This check comes after the curved terms are
  // computed.
  if (!(delta >= 0)) return -1.0f;
  const double vd = static_cast<double>(s.soundVelocity) * delta;
  // Depth is sqrt(vd² + 4·vd·half) / 2. For example, half 20 and vd 10 give sqrt(100 + 800) / 2 =
  // 15.
  if (!curved) return static_cast<float>(std::sqrt(4 * vd * half + vd * vd) / 2);
  // With the curve-type flag clear, e is added. With it set, f is taken off the path first and e
  // is subtracted.
  if (!(s.flagsA & kFlagCurveType)) return static_cast<float>(std::sqrt(4 * vd * half + vd * vd) / 2 + e);
  const double g = vd - f;
  return static_cast<float>(std::sqrt(4 * g * half + g * g) / 2 - e);
}
