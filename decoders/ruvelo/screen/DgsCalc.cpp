/*
 * Rebuilds the DGS diagram for the probe in the settings and answers two queries against it: the
 * diagram's level at an echo time, and the equivalent reflector size that explains an echo's gain.
 * scr_dgs_recompute either loads a reference reflector from the probe list or resets the work area
 * to the default table, then calls scr_dgs_driver. The driver refuses on the first failing check
 * and clears the DGS bit; otherwise it runs scr_dgs_compute, fixes the size limits and stores the
 * set-up as the one in force. scr_dgs_compute fills the distance and area axes and interpolates
 * the amplitude row for the equivalent area, which scr_dgs_curve_value reads.
 */
#include "decoders/ruvelo/screen/DgsCalc.h"

#include <cmath>
#include <span>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/SettingsSection.h"

namespace {

// Absolute tolerance for the table searches and for the zero-velocity, zero-frequency and
// zero-diameter refusals.
constexpr float kTolerance = 1e-6f;
constexpr float kWedge = 7.1289005f;  // 2.67²: the wedge velocity in mm/µs, squared
constexpr float kNeperFactor = 0.0173716f;

// Column axis: each distance is this multiple of the near field, less the wedge path (see
// scr_dgs_compute).
constexpr std::array<float, kDgsColumns> kMultipliers = {
    0.2f, 0.25f, 0.5f, 0.7f, 1, 1.5f, 3, 5, 7, 10, 15, 20, 30, 50, 70, 100, 150, 200, 250, 300, 400, 500};
// Row axis: each reflector diameter as a fraction of the effective probe diameter, from 0.05 up to
// 1.0.
constexpr std::array<float, kDgsRows> kRatios = {0.05f, 0.06f, 0.08f, 0.1f, 0.12f, 0.15f, 0.2f,
                                                 0.24f, 0.3f, 0.4f, 0.48f, 0.6f, 0.8f, 1.0f};

// Amplitudes in dB, one row per ratio and one column per multiplier. Down any column the values
// rise from the first row to the last, which the column search in scr_dgs_equivalent_reflector
// needs.
constexpr std::array<std::array<float, kDgsColumns>, kDgsRows> kTable = {{
    {-45, -45, -44, -40, -38, -41, -52, -60, -66, -72, -79, -84, -91, -100, -106, -112, -119, -124, -128, -131, -136, -140},
    {-43, -42, -41, -37, -36, -39, -49, -57, -63, -69, -76, -81, -88, -97, -103, -109, -116, -121, -125, -128, -133, -137},
    {-38, -38, -36, -33, -31.5f, -34, -44, -52, -58, -64, -71, -76, -83, -92, -98, -104, -111, -116, -120, -123, -128, -132},
    {-34, -34, -33, -30, -28, -31, -40, -48, -54, -60, -67, -72, -79, -88, -94, -100, -107, -112, -116, -119, -124, -128},
    {-32, -32, -30, -27, -26, -28, -37, -45, -51, -57, -64, -69, -76, -85, -91, -97, -104, -109, -113, -116, -121, -125},
    {-30, -30, -27, -24, -22, -24, -33, -41, -47, -53, -60, -65, -72, -81, -87, -93, -100, -105, -109, -112, -117, -121},
    {-27, -26.5f, -23, -20, -18, -20, -28, -36, -42, -48, -55, -60, -67, -76, -82, -88, -95, -100, -104, -107, -112, -116},
    {-24, -24, -20, -17, -15, -17, -25, -33, -39, -44, -52, -57, -64, -73, -79, -85, -92, -97, -101, -104, -109, -113},
    {-21, -21, -17, -14, -12, -13, -21.5f, -30, -35, -41, -48, -53, -60, -69, -75, -81, -88, -93, -97, -100, -105, -109},
    {-17, -16.5f, -15, -12, -9.5f, -10, -17, -24, -29, -36, -43, -48, -55, -64, -70, -76, -83, -88, -92, -95, -100, -104},
    {-13, -13, -12, -10, -8.5f, -9, -14, -21, -27, -32, -40, -45, -52, -61, -66, -73, -80, -85, -89, -92, -97, -101},
    {-9, -9, -8, -8, -7.5f, -7, -11, -18, -23, -29, -36, -41, -48, -57, -63, -69, -76, -81, -85, -88, -93, -97},
    {-3, -3, -3, -3.5f, -4, -4, -7, -12, -18, -24, -31, -36, -43, -52, -58, -64, -71, -76, -80, -83, -88, -92},
    {-1, -1, -2, -2, -2, -2, -6, -10, -15, -20, -27, -32, -39, -48, -54, -60, -67, -72, -76, -79, -84, -88},
}};

DeviceSettings& Settings() { return Screen().settings; }

// Where x lies in an ascending table: below, above, at an entry, or between entries
// i - 1 and i. A value that is not a number counts as above.
struct Found {
  enum Kind { Below, Above, Exact, Between } kind;
  std::size_t i = 0;
};

// The span must be ascending. For example, v = {1, 2, 4} and x = 3 passes both end checks, and the
// loop stops at i = 2 with Between, so the caller interpolates between v[1] and v[2].
Found Search(std::span<const float> v, float x) {
  const std::size_t last = v.size() - 1;
  if (std::fabs(x - v[0]) < kTolerance) return {Found::Exact, 0};
  if (std::fabs(x - v[last]) < kTolerance) return {Found::Exact, last};
  if (x < v[0]) return {Found::Below};
  if (x > v[last]) return {Found::Above};
  for (std::size_t i = 0; i <= last; ++i) {
    if (std::fabs(x - v[i]) < kTolerance) return {Found::Exact, i};
    if (x < v[i]) return {Found::Between, i};
  }
  return {Found::Above};
}

float Lerp(float x, float x0, float x1, float y0, float y1) {
  // Straight-line interpolation. Equal abscissas give y0 instead of a division by zero. Example: x
  // = 3 between (2, -10) and (4, -20) gives -15.
  return x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Diameter and Area are inverses for positive values, so Area(Diameter(3)) returns 3.
float Diameter(float area) { return 2 * std::sqrt(area / kScreenPi); }
float Area(float diameter) { return kScreenPi * (diameter / 2) * (diameter / 2); }

// The depth of an echo time: the one-way path, converted by the curved-wall geometry or
// the cosine of the input angle.
float DepthOfTime(float time) {
  const DeviceSettings& s = Settings();
  float path = time * s.soundVelocity;
  // Every measuring scheme except 5 halves the sound path.
  if (s.measuringScheme != 5) path *= 0.5f;
  return (s.flagsA & kFlagCurvedSurface) ? scr_curved_depth(path) : path * s.cosAngle;
}

// The wedge path of a probe; below kTolerance refuses.
float WedgePath(float velocity, float angle, float delay) {
  const float alpha = angle / 180 * kScreenPi;
  const float sn = std::sin(alpha);
  const float r = velocity * velocity - kWedge * sn * sn;
  // Returns the wedge path only when velocity² exceeds kWedge·sin²α. Otherwise it returns r
  // itself, which is at most kTolerance, so the callers' h >= kTolerance checks reject it unless r
  // equals kTolerance exactly.
  if (r > kTolerance) return std::cos(alpha) * (kWedge * delay) / (2 * std::sqrt(r));
  return r;
}

// Written as a negated range test, so a value that is not a number counts as outside.
bool Outside(float value, float low, float high) { return !(value >= low && value <= high); }

// The attenuation (Np) of the curves: the set-up in force's in single-gate mode.
float CurveAttenuation(const DeviceSettings& s) {
  return (s.flagsA & kFlagSingleGate) ? s.dgsInForce.attenuationNp : s.attenuationNp;
}

// Recomputes the two quantities that depend on the set-up's diameter and dB attenuation. Run it
// after any change to either.
void Derive(DgsSetup& d) {
  d.reflectorArea = Area(d.reflectorDiameter);
  d.attenuationNp = d.attenuation / kNeperDb;
}

}  // namespace

const std::array<std::array<float, kDgsColumns>, kDgsRows>& scr_dgs_default_table() { return kTable; }

// Only codes above 18 return false. Codes 16 to 18 take a fixed liquid velocity, and codes 0 to 15
// take a velocity chosen from the material table for the current angle.
bool scr_dgs_material_velocity(std::uint32_t material, float& velocity) {
  static constexpr float kLiquids[] = {1495, 1580, 1180};
  if (material >= 16 && material <= 18) {
    velocity = kLiquids[material - 16];
    return true;
  }
  if (material >= 16) return false;
  const DeviceSettings& s = Settings();
  velocity = scr_choose_velocity(scr_material_table()[material], s.sinAngle, s.inputAngle, kDisplayShear);
  return true;
}

void scr_dgs_select_reflector() {
  DeviceSettings& s = Settings();
  DgsWork& w = s.dgsWork;
  // List indices are 1-based. The reflector count is clamped to between 1 and
  // kReferenceReflectors, and an index outside that range falls back to 1.
  const std::uint32_t count = static_cast<std::uint32_t>(std::clamp(w.depth, 1, kReferenceReflectors));
  if (s.probeListIndex < 1 || s.probeListIndex > count) s.probeListIndex = 1;
  // On a curved surface, the list is walked cyclically from the current index to the first entry
  // of kind 1. For example, with count 3 and index 2 it tries 2, 3 and then 1. If no entry is of
  // kind 1, the index stays as it is.
  if (s.flagsA & kFlagCurvedSurface) {
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t index = (s.probeListIndex - 1 + k) % count + 1;
      if (w.kinds[index - 1] == 1) {
        s.probeListIndex = index;
        break;
      }
    }
  }
  const std::size_t at = s.probeListIndex - 1;
  const DgsSetup& entry = w.reflectors[at];
  const std::uint32_t kind = w.kinds[at];
  s.probeListValue = kind;
  DgsSetup& d = s.dgs;
  bool fromSettings = true;
  // Three sources. An own probe takes only the reflector geometry. A list entry of kind 1 takes
  // everything, but its depth range is reset to run from 0 to the depth of the maximum distance.
  // Any other list entry also keeps its own velocity, attenuation and material.
  if (s.probeListFlag == 0) {
    d.reflectorType = entry.reflectorType;
    d.d1 = entry.d1;
    d.d2 = entry.d2;
    d.reflectorDiameter = entry.reflectorDiameter;
  } else if (kind == 1) {
    d = entry;
    d.d1 = 0;
    d.d2 = DepthOfTime(s.maximumDistance);
  } else {
    d = entry;
    fromSettings = false;
  }
  // In the first two cases the material values come from the current settings.
  if (fromSettings) {
    d.velocity = s.speed;
    d.attenuation = s.attenuation;
    d.materialCode = s.materialCode;
    d.materialText = s.materialText;
  }
  Derive(d);
}

void scr_dgs_recompute() {
  DeviceSettings& s = Settings();
  // In list mode the reference reflector is reloaded. In own-probe mode the work area goes back to
  // the default table and dimensions, and the probe in force is recorded.
  if (s.probeListFlag != 0) {
    scr_dgs_select_reflector();
  } else {
    s.dgsWork.rows = kDgsRows;
    s.dgsWork.columns = kDgsColumns;
    s.dgsWork.depth = kReferenceReflectors;
    s.dgsWork.table = kTable;
    s.probeP1 = s.probeScheme;
    s.probeP2 = s.frequency;
  }
  scr_dgs_driver();
}

DgsOutcome scr_dgs_driver() {
  DeviceSettings& s = Settings();
  if (!(s.flagsA & kFlagDgsOn)) return DgsOutcome::Off;
  DgsWork& w = s.dgsWork;
  // For an own probe, the work area's probe values are copied from the settings first. That makes
  // the checks below compare the settings with themselves, so, for example, the frequency check
  // can then fail only on a value that is not a number.
  const bool own = s.probeListFlag == 0;
  if (own) {
    w.frequency = s.frequency;
    w.velocity = s.speed;
    w.angle = s.inputAngle;
    w.attenuation2 = 0;
    w.delay = s.probeDelay;
    w.sideA = s.sideA;
    w.sideB = s.sideB;
    w.shape = s.probeShape;
  }
  // The checks run in order and the first failure wins. scr_dgs_compute runs only when all of them
  // pass, and its own refusals pass through unchanged.
  const auto refusal = [&]() -> DgsOutcome {
    if (own && s.probeScheme != 0) return DgsOutcome::OwnProbeScheme;
    if (s.probeScheme != w.listProbeScheme) return DgsOutcome::ListProbeScheme;
    if (Outside(s.attenuationNp, w.attenuationLow, w.attenuationHigh)) return DgsOutcome::Attenuation;
    if (Outside(w.velocity, w.velocityLow, w.velocityHigh)) return DgsOutcome::Velocity;
    if (!(s.frequency == w.frequency)) return DgsOutcome::Frequency;
    if (Outside(w.angle, w.angleLow, w.angleHigh)) return DgsOutcome::Angle;
    if (s.materialCode > 18) return DgsOutcome::Material;
    const int scheme = s.measuringScheme;
    if (scheme != 1 && scheme != 2 && scheme != 4) return DgsOutcome::MeasuringScheme;
    if (scheme == 2 && s.gate1Threshold != s.gate2Threshold) return DgsOutcome::GateThresholds;
    if (s.flagsA & kFlagGainControl) return DgsOutcome::GainControl;
    if (s.flagsA & kFlagRadioSignal || s.detection == 1) return DgsOutcome::RadioOrDetection;
    if (s.probeShape == 2) return DgsOutcome::ElementShape;
    if (s.flagsA & kFlagTcgOn && !(s.tcgMethod & 0x10)) return DgsOutcome::TcgMethod;
    if (own && s.inputAngle == 90) return DgsOutcome::StraightBeam;
    return scr_dgs_compute();
  }();
  // Any refusal, including one from scr_dgs_compute, clears the DGS bit. The curve value and the
  // equivalent-reflector sizing are then skipped by the code that tests the bit.
  if (refusal != DgsOutcome::Done) {
    s.flagsA &= ~static_cast<std::uint32_t>(kFlagDgsOn);
    return refusal;
  }
  scr_dgs_range_values();
  s.probeP1 = s.probeScheme;
  s.probeP2 = s.frequency;
  // The set-up is stored as the one in force only after the limits are set. CurveAttenuation reads
  // it in single-gate mode.
  s.dgsInForce = s.dgs;
  scr_fill_dgs_input(s.dgsInForce);
  return DgsOutcome::Done;
}

DgsOutcome scr_dgs_compute() {
  DeviceSettings& s = Settings();
  DgsWork& w = s.dgsWork;
  // c is the speed divided by 1000, so the near field n = a²f/(4c) uses the same velocity units as
  // the wedge path. Example: a = 10, f = 4 and speed 5920 give c = 5.92 and n ≈ 16.89.
  const float c = s.speed / 1000;
  const float f = w.frequency;
  if (!(std::fabs(c) >= kTolerance) || !(std::fabs(f) >= kTolerance))
    return DgsOutcome::NoVelocityOrFrequency;
  const float a = w.sideA;
  float n = a * a * f / (4 * c);
  const float h = WedgePath(c, s.inputAngle, s.probeDelay);
  if (!(h >= kTolerance)) return DgsOutcome::WedgePath;
  float d = a;
  // Shape 0 scales the near field by a cubic in the side ratio q, where q is the smaller side over
  // the larger. A square probe (q = 1) gets 0.6 − 0.37 + 0.07 + 1 = 1.3. The diameter is then
  // solved back from n = d²f/(4c).
  if (w.shape == 0) {
    const float q = std::min(w.sideA, w.sideB) / std::max(w.sideA, w.sideB);
    n = n * (0.6f * q * q * q - 0.37f * q * q + 0.07f * q + 1);
    d = std::sqrt(4 * n * c / f);
  }
  if (!(std::fabs(d) >= kTolerance) || !(std::fabs(n) >= kTolerance)) return DgsOutcome::Diameter;
  w.nearField = n;
  w.diameter = d;
  w.wedgePath = h;
  if (s.probeListFlag == 0) {
    w.pathCorrection = 0;
    // Distances are measured from the probe index, so the wedge path is subtracted from each
    // near-field multiple. The areas are circles with diameter kRatios[j]·d.
    for (std::size_t i = 0; i < kDgsColumns; ++i) w.distances[i] = kMultipliers[i] * n - h;
    for (std::size_t j = 0; j < kDgsRows; ++j)
      w.areas[j] = kScreenPi * kRatios[j] * kRatios[j] * d * d * 0.25f;
    scr_fill_dgs_input(s.dgs);
    s.dgs.text2.fill(0);
    const float beta = scr_critical_angle(static_cast<int>(std::min<std::uint32_t>(s.materialCode, 1000)));
    const float angle = s.inputAngle;
    // Three reference reflectors are selectable at angle 0, at the critical-angle value -1000000,
    // or when the angle lies more than one degree inside the band from beta to 90 − beta.
    // Otherwise there are only two.
    const bool three = angle == 0 || beta == -1000000 || (angle > beta + 1 && angle < 90 - (beta + 1));
    w.selectable = three ? 3 : 2;
  } else {
    const float u = WedgePath(w.velocity / 1000, w.angle, w.delay);
    if (!(u >= kTolerance)) return DgsOutcome::ListWedgePath;
    // In list mode the curve is shifted by the difference between the list probe's wedge path and
    // this probe's.
    w.pathCorrection = u - h;
    w.selectable = w.depth;
  }
  // A list index beyond the selectable count is reset to 1. The max with 0 keeps a negative count
  // from wrapping in the unsigned comparison.
  if (s.probeListIndex > static_cast<std::uint32_t>(std::max(w.selectable, 0))) s.probeListIndex = 1;
  scr_dgs_interpolate_row();
  // This check runs after the row has already been interpolated and stored, so a refusal here
  // still leaves the new axes and row in the work area.
  if (!(std::fabs(s.maximumDistance * c * 0.5f) >= kTolerance)) return DgsOutcome::MaximumDistance;
  return DgsOutcome::Done;
}

void scr_dgs_interpolate_row() {
  DeviceSettings& s = Settings();
  DgsWork& w = s.dgsWork;
  // The row for the equivalent area is interpolated area-wise between neighbouring table rows.
  const Found found = Search(w.areas, s.equivalentArea);
  switch (found.kind) {
    case Found::Exact: w.row = w.table[found.i]; break;
    case Found::Below:
      // An area below the smallest row is raised to that row's area and the diameter is updated to
      // match. An area above the largest row uses the last row but keeps its own value.
      s.equivalentArea = w.areas[0];
      s.equivalentDiameter = Diameter(s.equivalentArea);
      w.row = w.table[0];
      break;
    case Found::Above: w.row = w.table[kDgsRows - 1]; break;
    case Found::Between: {
      const std::size_t j = found.i;
      for (std::size_t i = 0; i < kDgsColumns; ++i)
        w.row[i] = Lerp(s.equivalentArea, w.areas[j - 1], w.areas[j], w.table[j - 1][i], w.table[j][i]);
      break;
    }
  }
}

void scr_dgs_range_values() {
  DeviceSettings& s = Settings();
  DgsWork& w = s.dgsWork;
  if (s.probeListFlag == 0) {
    // The limits for an own probe run from 0.05 to 1.0 of the effective diameter. The area limits
    // are circles of those diameters: a radius of 0.025d gives a diameter of 0.05d.
    w.minDiameter = 0.05f * w.diameter;
    w.maxDiameter = w.diameter;
    w.minArea = kScreenPi * (0.025f * w.diameter) * (0.025f * w.diameter);
    w.maxArea = kScreenPi * (w.diameter / 2) * (w.diameter / 2);
  } else {
    w.minArea = w.areas[0];
    w.maxArea = w.areas[kDgsRows - 1];
    w.minDiameter = Diameter(w.minArea);
    w.maxDiameter = Diameter(w.maxArea);
  }
}

float scr_dgs_curve_value(float time) {
  const DeviceSettings& s = Settings();
  const DgsWork& w = s.dgsWork;
  float path = s.soundVelocity * time;
  if (s.measuringScheme != 5) path *= 0.5f;
  // The lookup uses the path corrected for the list probe's wedge offset, and clamps to the end
  // columns outside the distance axis.
  const float p = path - w.pathCorrection;
  const Found found = Search(w.distances, p);
  float value = 0;
  switch (found.kind) {
    case Found::Below: value = w.row[0]; break;
    case Found::Above: value = w.row[kDgsColumns - 1]; break;
    case Found::Exact: value = w.row[found.i]; break;
    case Found::Between:
      value = Lerp(p, w.distances[found.i - 1], w.distances[found.i], w.row[found.i - 1], w.row[found.i]);
      break;
  }
  // The attenuation term adds the reference probe's loss along the corrected path and removes the
  // material's loss along the full path. attenuation2 is 0 for an own probe.
  return value + (w.attenuation2 * p - CurveAttenuation(s) * path) * kNeperFactor;
}

void scr_dgs_equivalent_reflector(EchoResult& result, float factor) {
  const DeviceSettings& s = Settings();
  const DgsWork& w = s.dgsWork;
  const float r = result.path;
  const float p = r - w.pathCorrection;
  // g reverses the attenuation term that scr_dgs_curve_value adds, so the gain can be compared
  // directly with raw table values.
  const float g = s.g1 + factor - (w.attenuation2 * p - CurveAttenuation(s) * r) * kNeperFactor;
  const Found at = Search(w.distances, p);
  // The table is first cut into a column at distance p, with one value per row. A path outside the
  // distance axis sets status 3 and returns, leaving the previous area and diameter in the result.
  std::array<float, kDgsRows> column{};
  switch (at.kind) {
    case Found::Exact:
      for (std::size_t j = 0; j < kDgsRows; ++j) column[j] = w.table[j][at.i];
      break;
    case Found::Between:
      for (std::size_t j = 0; j < kDgsRows; ++j)
        column[j] = Lerp(p, w.distances[at.i - 1], w.distances[at.i], w.table[j][at.i - 1], w.table[j][at.i]);
      break;
    default:
      result.dgsStatus = 3;
      return;
  }
  const Found level = Search(column, g);
  float area = 0;
  // Searching the ascending column for g gives the reflector area. Status 1 means below the
  // smallest area, 2 means above the largest, and 0 means inside the table, including exact
  // matches.
  switch (level.kind) {
    case Found::Below: area = w.areas[0]; result.dgsStatus = 1; break;
    case Found::Above: area = w.areas[kDgsRows - 1]; result.dgsStatus = 2; break;
    case Found::Exact: area = w.areas[level.i]; result.dgsStatus = 0; break;
    case Found::Between:
      area = Lerp(g, column[level.i - 1], column[level.i], w.areas[level.i - 1], w.areas[level.i]);
      result.dgsStatus = 0;
      break;
  }
  result.dgsArea = area;
  result.dgsDiameter = Diameter(area);
}

void scr_dgs_defaults(bool full) {
  DeviceSettings& s = Settings();
  DgsWork& w = s.dgsWork;
  w.depth = kReferenceReflectors;
  w.columns = kDgsColumns;
  w.rows = kDgsRows;
  w.table = kTable;
  if (full) {
    // The full form also resets the probe-list limits and three reference reflectors of kind 1 and
    // diameter 6. The third reflector's depth is computed from time 47.7 with the current velocity
    // and angle.
    w.attenuationLow = 0, w.attenuationHigh = 99.9f;
    w.velocityLow = 300, w.velocityHigh = 30000;
    w.angleLow = 0, w.angleHigh = 90;
    w.listProbeScheme = 0;
    struct Entry {
      std::uint32_t reflectorType;
      float d1, d2;
    } entries[] = {{0, 0, 44}, {1, 1, 55}, {4, 0, DepthOfTime(47.7f)}};
    for (std::size_t i = 0; i < kReferenceReflectors; ++i) {
      w.kinds[i] = 1;
      w.reflectors[i] = DgsSetup{};
      w.reflectors[i].reflectorType = entries[i].reflectorType;
      w.reflectors[i].d1 = entries[i].d1;
      w.reflectors[i].d2 = entries[i].d2;
      w.reflectors[i].reflectorDiameter = 6;
    }
    s.probeListIndex = 1;
    s.equivalentArea = 3;
    s.equivalentDiameter = Diameter(3);
    s.maximumDistance = 47.7f;
    // This runs before probeListFlag is cleared below, so it takes the branch for whatever flag
    // was set at call time.
    scr_dgs_select_reflector();
  }
  s.probeListFlag = 0;
  s.probeP1 = s.probeScheme;
  s.probeP2 = s.frequency;
}
