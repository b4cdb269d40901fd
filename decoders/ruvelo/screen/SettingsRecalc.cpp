/*
 * Keeps the flaw-detector settings in Screen().settings consistent: it sets their defaults and
 * recomputes the derived values after a parameter changes. Recomputation runs in a fixed order.
 * scr_recalc_angle updates sine and cosine, velocities, leg time and reflector time.
 * scr_recalc_settings then restores the velocities and flags, recomputes the DGS diagram, and runs
 * scr_recalc_tail for sound velocity, sweep, TCG, gates, legs and trace search. The file also
 * holds the material, frequency and reflector-preset tables, the gain change, trace stretching and
 * compression, and the 0/1 availability tests. Divisions by values that may come from a record go
 * through Over.
 */
#include "decoders/ruvelo/screen/SettingsRecalc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoders/ruvelo/screen/CurvedSurface.h"
#include "decoders/ruvelo/screen/DgsCalc.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/GainCurves.h"
#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

// Indexed by material code; Material returns null for a code past the end, and its callers then
// leave the velocity alone.
constexpr std::array<MaterialVelocity, kMaterialCount> kMaterials = {{
    {5900, 3260}, {5660, 3120}, {5320, 2950}, {5400, 3100}, {5600, 3300}, {6235, 3080},
    {6300, 3090}, {4680, 2260}, {4430, 2120}, {6250, 3250}, {4550, 2700}, {2670, 9999},
    {2300, 9999}, {2350, 1150}, {1495, 9999}, {1580, 9999}, {4000, 9999},
}};

// Indexed by frequencyIndex; the default index 5 gives 2.5.
constexpr std::array<float, kFrequencyCount> kFrequencies = {0.4f, 0.62f, 1.25f, 1.8f, 2.0f, 2.5f,
                                                             4.0f, 5.0f, 10.0f, 15.0f, 25.0f};

// Indexed by dgsInForce.code1 in scr_setup_dgs_in_force.
constexpr std::array<ReflectorPreset, kReflectorPresets> kPresets = {{
    {0, 89, 0, 6, 44}, {0, 89, 0, 6, 15}, {0, 89, 0, 5, 20}, {0, 89, 0, 5, 8},
    {0, 89, 0, 50, 70}, {0, 0, 3, 0, 59}, {0, 90, 1, 0, 59}, {0, 90, 1, 0, 55},
    {0, 90, 1, 0, 60}, {0, 90, 1, 0, 25}, {0, 90, 1, 0, 50}, {0, 90, 1, 0, 100},
}};

DeviceSettings& Settings() { return Screen().settings; }

float Radians(float degrees) { return degrees * kScreenPi / 180; }

// A quotient whose divisor may come from a record: 0 instead of dividing by 0.
float Over(float value, float divisor) { return divisor == 0 ? 0 : value / divisor; }

// Doubled unless the measuring scheme counts the path one way (scheme 5).
float BothWays(const DeviceSettings& s, float value) {
  return s.measuringScheme == 5 ? value : value * 2;
}

const MaterialVelocity* Material(std::uint32_t code) {
  return code < kMaterials.size() ? &kMaterials[code] : nullptr;
}

// The field is zeroed first, so a shorter text is zero-padded; a text as long as the field fills
// it with no terminator.
void SetText(std::span<std::uint8_t> field, const char* text) {
  std::fill(field.begin(), field.end(), 0);
  std::memcpy(field.data(), text, std::min(std::strlen(text), field.size()));
}

// The velocity after an angle change: the wave type changes when the sine crosses T / L.
void FollowAngle(std::uint32_t material, float& velocity, std::uint32_t bit) {
  DeviceSettings& s = Settings();
  const MaterialVelocity* m = Material(material);
  if (!m) return;
  const float angle = s.inputAngle;
  if (s.sinAngle >= m->transverse / m->longitudinal) {
    if (!(s.displayState & bit)) {
      velocity = m->transverse;
      s.displayState |= bit;
    } else if (s.previousAngle == 90 && angle != 90) {
      velocity = m->transverse;
    }
    if (angle == 90 && s.previousAngle != 90)
      velocity = scr_surface_wave_velocity(m->longitudinal, m->transverse);
  } else if (s.displayState & bit) {
    velocity = m->longitudinal;
    s.displayState &= ~bit;
  }
}

void UpdateSoundVelocity(DeviceSettings& s) {
  // m/s divided by 1000 gives mm/us; for example 5900 becomes 5.9. In single-gate mode the
  // velocity of the set-up in force is used.
  s.soundVelocity =
      ((s.flagsA & kFlagSingleGate) ? s.dgsInForce.velocity : s.speed) / 1000;
}

// The sweep blocks as views of their fields.
struct Block {
  std::uint32_t& automatic;
  std::uint32_t& delayKind;
  float& delay;
  float& duration;
};
Block FirstBlock(DeviceSettings& s) { return {s.s1, s.s2, s.delay, s.sweepDuration}; }
Block ThirdBlock(DeviceSettings& s) { return {s.e7, s.e8, s.e5, s.e6}; }

// The requested window of a sweep that follows the gates; false when the gates give none.
bool GateWindow(DeviceSettings& s, float& a, float& b) {
  float begin = 0, end = 0;
  bool window = false;
  switch (s.e14) {
    case 4: a = s.e9; b = s.e10; return true;
    case 0: a = s.e9; b = static_cast<float>(s.sampleCount) / 60; return true;
    case 1: begin = s.gate1Begin; end = s.gate1End; window = begin < end; break;
    case 2:
      begin = s.gate2Begin; end = s.gate2End;
      window = scr_gate2_in_use() && begin < end;
      break;
    case 3:
      begin = s.gate1Begin; end = s.gate2End;
      window = s.gate1Begin < s.gate1End && scr_gate2_in_use() && begin < end;
      break;
    default: a = b = 0; return true;
  }
  if (!window) {
    s.flagsA &= ~static_cast<std::uint32_t>(kFlagSweepFollowsGates);
    a = b = 0;
    return true;
  }
  if (begin != 0) {
    const float length = end - begin;
    b = length * 1.05f;
    a = std::max(0.0f, begin - length / 40);
  } else {
    a = 0;
    b = end;
  }
  return true;
}

}  // namespace

const std::array<MaterialVelocity, kMaterialCount>& scr_material_table() { return kMaterials; }
const std::array<float, kFrequencyCount>& scr_frequency_table() { return kFrequencies; }
const std::array<ReflectorPreset, kReflectorPresets>& scr_reflector_presets() { return kPresets; }

// Chooses the transverse velocity, and sets the bit, when the sine reaches T / L outside TOFD
// display; at exactly 90 degrees it returns the surface-wave velocity instead. Otherwise it
// returns the longitudinal velocity and clears the bit. Example: with T / L = 0.55, 50 degrees
// (sine 0.77) chooses the transverse velocity.
float scr_choose_velocity(const MaterialVelocity& m, float sine, float angle, std::uint32_t bit) {
  std::uint32_t& display = Settings().displayState;
  if (sine >= m.transverse / m.longitudinal && !(display & kDisplayTofd)) {
    display |= bit;
    return angle == 90 ? scr_surface_wave_velocity(m.longitudinal, m.transverse) : m.transverse;
  }
  display &= ~bit;
  return m.longitudinal;
}

// Derives Poisson's ratio from r = (T/L)^2, then applies the approximation (0.87 + 1.12 nu) / (1 +
// nu) x T. Example: T/L = 0.5 gives r = 0.25, nu = 0.333 and a velocity of about 0.9325 T.
float scr_surface_wave_velocity(float longitudinal, float transverse) {
  const float ratio = transverse / longitudinal;
  const float r = ratio * ratio;
  const float nu = (0.5f - r) / (1 - r);
  return (1.12f * nu + 0.87f) * transverse / (nu + 1);
}

// asin(T/L) in degrees; for example T/L = 0.5 gives 30. Returns -1000000 for a code outside the
// table or a ratio above 1.
float scr_critical_angle(int material) {
  if (material < 0 || material >= kMaterialCount) return -1000000;
  const MaterialVelocity& m = kMaterials[static_cast<std::size_t>(material)];
  const float ratio = m.transverse / m.longitudinal;
  if (ratio > 1) return -1000000;
  return std::asin(ratio) * 180 / kScreenPi;
}

// True only with two gates, measuring scheme 2 or 4, and gate 2 beginning before it ends.
bool scr_gate2_in_use() {
  const DeviceSettings& s = Settings();
  return !(s.flagsA & kFlagSingleGate) && (s.measuringScheme == 2 || s.measuringScheme == 4) &&
         s.gate2Begin < s.gate2End;
}

// ---------------------------------------------------------------- defaults

void scr_reset_probe() {
  DeviceSettings& s = Settings();
  s.probeType = 1;
  s.detection = 0;
  s.probeScheme = 0;
  s.senderChannel = 1;
  s.receiverChannel = 1;
  s.pulseAmplitude = 1;
  s.pulsePeriods = 3;
  s.valueQ = 4;
  s.frequencyIndex = 5;
  scr_setup_frequency();
  s.frequencyAtLoad = s.frequency;
}

void scr_setup_frequency() {
  DeviceSettings& s = Settings();
  float f = 0;
  if (s.frequencyIndex == kUserFrequency) {
    f = s.frequency;
    s.probeType &= ~1u;
  } else if (s.frequencyIndex >= 0 && s.frequencyIndex < kFrequencyCount) {
    f = kFrequencies[static_cast<std::size_t>(s.frequencyIndex)];
    s.probeType |= 1u;
  } else {
    return;  // an index outside the table changes nothing
  }
  float sync;
  if (!(f > 0))
    sync = 0.4f;  // 0, negative or not a number: the lower limit
  else if (!(f <= 60))
    sync = 10;
  else {
    const int n = scr_to_int(60 / f);
    const float upper = n == 0 ? 60 : 60.0f / static_cast<float>(n);
    const float lower = 60.0f / static_cast<float>(n + 1);
    sync = std::fabs(f - lower) < std::fabs(upper - f) ? lower : upper;
    sync = std::clamp(sync, 0.4f, 10.0f);
  }
  s.syncFrequency = sync;
  if (f == 25.0f) s.detection = 0;
  s.probeSchemeCopy = s.probeScheme;
  s.frequency = f;
  s.frequencyAtLoad = f;
}

// The velocity is chosen for material 0 at the current input angle, so the angle must already be
// set.
void scr_reset_object() {
  DeviceSettings& s = Settings();
  s.objectCode = 10;
  SetText(s.objectText, "     ");
  s.materialCode = 0;
  s.materialText.fill(0);
  s.thickness = 0;
  s.radius = 150;
  s.attenuation = 8.685f;
  s.attenuationNp = 1;
  s.speed = scr_choose_velocity(kMaterials[0], std::sin(Radians(s.inputAngle)), s.inputAngle, kDisplayShear);
}

// e7, e8, e5 and e6 are the third sweep block: automatic, delay kind, delay and duration.
void scr_reset_dgs_in_force() {
  DeviceSettings& s = Settings();
  DgsSetup& d = s.dgsInForce;
  d.code1 = 0;
  d.reflectorType = 0;
  d.materialCode = 0;
  d.d1 = 0;
  d.d2 = 44;
  d.reflectorDiameter = 6;
  d.attenuation = 8.685f;
  s.e7 = 1;
  s.e8 = 0;
  s.e5 = 0;
  s.e6 = 88;
  d.velocity = scr_choose_velocity(kMaterials[0], std::sin(Radians(s.inputAngle)), s.inputAngle,
                                   kDisplayShearInForce);
}

// inputAngle is set to 50 before scr_reset_object chooses a velocity from it. previousAngle and
// flagsA are zeroed before scr_recalc_angle, which reads both. The angle, in-force and DGS steps
// come last because they use the thickness, velocities and gates set above.
void scr_reset_device_settings() {
  DeviceSettings& s = Settings();
  // 1. The state words and texts.
  s.sampleCount = kSamples;
  s.displayState = 0;
  s.flagsC = 0;
  s.schemeValue = 0;
  s.probeP1 = 0;
  SetText(s.variantText, "    ");
  s.flagsA = 0;
  s.flagsB = 0;
  // 2, 3. The probe.
  scr_reset_probe();
  s.reflectorTime = 0;
  s.probeDelay = 6;
  s.probeShape = 0;
  s.sideA = 10;
  s.sideB = 8;
  s.arrow = 0;
  s.inputAngle = 50;
  s.probeNumberText.fill(0);
  s.previousAngle = 0;
  // 4. The object.
  scr_reset_object();
  // 5. The sweep blocks and mode.
  s.s1 = 1, s.s2 = 0, s.delay = 0, s.sweepDuration = 88;
  s.e11 = 0, s.e12 = 1, s.e9 = 0, s.e10 = 5.3333f;
  s.e14 = 0;
  scr_gate_defaults();
  // 6. Gain.
  s.gain = 40;
  s.actualSensitivity = 0;
  s.requiredSensitivity = 0;
  s.sensitivityR = 0;
  s.additionalAmplification = 6;
  s.gate1Threshold12 = 6;
  s.gate1Threshold23 = 6;
  s.surfaceCheck = 0;
  // 7. The set-up in force.
  scr_reset_dgs_in_force();
  // 8. Trace search, gain control, layer, TCG.
  s.traceSearchStart = 0;
  s.traceSearchLength = 15;
  s.gainControlBegin = 0;
  s.gainControlEnd = 0;
  s.materialLayerCode = 16;
  s.tcgType = 0;
  s.tcgMethod = 64;
  s.tcgBegin = 12.6f;
  s.tcgEnd = 78.7f;
  s.tcgBefore = s.tcgAfter = s.tcgAmplitude = s.tcgForm = 0;
  // 9. Immersion: the layer is water.
  scr_dgs_material_velocity(s.materialLayerCode, s.speedInLayer);
  s.searchZoneBegin = 0;
  s.searchZoneEnd = 0;
  // 10. Angle, the set-up in force and the DGS diagram.
  scr_recalc_angle();
  scr_setup_dgs_in_force();
  scr_dgs_defaults(true);
  // 11. Trace level, reject, envelope.
  s.traceLevelPercent = 50;
  s.reject = 5;
  s.envelopeGates = 0;
  scr_reset_strip();
  scr_set_curved_depth(scr_curved_depth);
}

// ---------------------------------------------------------------- recomputation

void scr_recalc_angle() {
  RendererState& state = Screen();
  DeviceSettings& s = state.settings;
  const float angle = s.inputAngle;
  // At exactly 90 degrees the kYrtY readout is replaced by kYrtR.
  if (angle == 90 && state.yrt == kYrtY) state.yrt = kYrtR;
  s.sinAngle = std::sin(Radians(angle));
  s.cosAngle = std::cos(Radians(angle));
  // Needs sinAngle from the lines above; soundVelocity is updated only after both velocities
  // change.
  FollowAngle(s.materialCode, s.speed, kDisplayShear);
  FollowAngle(s.dgsInForce.materialCode, s.dgsInForce.velocity, kDisplayShearInForce);
  UpdateSoundVelocity(s);
  scr_setup_legs();
  scr_reflector_time();
  // Stored last, because FollowAngle compares against the angle before this change.
  s.previousAngle = angle;
}

// Leg time is thickness / cos / sound velocity, doubled unless scheme 5. Example: thickness 20 at
// 60 degrees (cos 0.5) and 3.26 mm/us gives 12.27, doubled to 24.54. With fixed legs or at 90
// degrees, legTime is left as it is and the curved-surface flag is cleared.
void scr_setup_legs() {
  DeviceSettings& s = Settings();
  if (s.flagsA & kFlagFixedLegs || s.inputAngle == 90) {
    s.flagsA &= ~static_cast<std::uint32_t>(kFlagCurvedSurface);
    return;
  }
  s.legTime = BothWays(s, Over(Over(s.thickness, s.cosAngle), s.soundVelocity));
  if (s.flagsA & kFlagCurvedSurface) scr_setup_curved();
}

// scr_recalc_angle may change the velocities and flags; they are saved and put back, so only the
// derived values keep its changes. Gate 2's method is forced to 0 unless gate 1's method is 1, and
// the measuring scheme is their sum. Always returns 1.
int scr_recalc_settings() {
  DeviceSettings& s = Settings();
  const float velocity = s.speed;
  const float velocityInForce = s.dgsInForce.velocity;
  const std::uint32_t flags = s.flagsA;
  scr_recalc_angle();
  if (s.gate1Method != 1) s.gate2Method = 0;
  s.measuringScheme = static_cast<std::int32_t>(s.gate1Method + s.gate2Method);
  s.speed = velocity;
  s.dgsInForce.velocity = velocityInForce;
  s.flagsA = flags;
  scr_dgs_recompute();
  scr_recalc_tail();
  return 1;
}

void scr_recalc_tail() {
  DeviceSettings& s = Settings();
  UpdateSoundVelocity(s);
  scr_setup_sweep();
  scr_tcg_rebuild();
  scr_gate_setup();
  // kDisplaySkipTail leaves legs, trace search and the beam-path band untouched.
  if (!(s.displayState & kDisplaySkipTail)) {
    scr_setup_legs();
    scr_trace_search_setup();
    if (s.flagsA & kFlagBeamPathBand) scr_setup_band();
  }
}

// With c one sweep unit (sampleCount / 60), the requested start a and length b are chosen first.
// The sweep duration is then the smallest of 0.25, 0.375, 0.5 or 0.75 c that covers b, or c; up to
// 1.5 c it is 1.5 c with compression 4; beyond that it is a whole step of c. Example with c = 10:
// b = 4 gives 5 with compression 1, b = 12 gives 15, and b = 23 gives step 3 and 30.
void scr_setup_sweep() {
  DeviceSettings& s = Settings();
  const float c = static_cast<float>(s.sampleCount) / 60;
  float a = 0, b = 0;
  Block* used = nullptr;
  Block first = FirstBlock(s), third = ThirdBlock(s);
  if (s.flagsA & kFlagSweepFollowsGates) {
    GateWindow(s, a, b);
  } else {
    const bool inForce = (s.flagsA & kFlagSingleGate) != 0;
    used = inForce ? &third : &first;
    Block& block = *used;
    if (block.automatic == 0) {
      b = block.duration;
      switch (block.delayKind) {
        case 1: a = block.delay; break;
        // Delay kind 2 counts the delay from the probe's exit, so the probe delay is subtracted.
        case 2: a = block.delay - s.probeDelay; break;
        default: a = 0; break;
      }
    } else {
      block.delayKind = 0;
      if (!inForce) {
        if (s.gate1Begin < s.gate1End) b = s.gate1End;
        if (scr_gate2_in_use()) b = s.gate2End;
        if (s.gainControlEnd > b && s.gainControlBegin < s.gainControlEnd) b = s.gainControlEnd;
      } else if (s.singleGateEnd > s.singleGateBegin) {
        b = s.singleGateEnd;
      }
      // Automatic mode reaches 5% past the last gate or gain-control end, and mode 2 first adds
      // 20%. Example: a gate-1 end of 40 gives 42, or 50.4 in mode 2.
      if (block.automatic == 2) b *= 1.2f;
      b *= 1.05f;
      a = 0;
    }
  }
  const float limit = 2047 * c;
  // A NaN length becomes 0 and a huge one is capped at 2047 c, so the step count below stays in
  // int range.
  if (std::isnan(b)) b = 0;
  b = std::min(b, limit);

  float duration = c;
  int compression = 0, step = 1;
  if (b <= c) {
    const std::pair<float, int> kSteps[] = {{0.25f, 2}, {0.375f, 6}, {0.5f, 1}, {0.75f, 5}};
    for (const auto& [part, value] : kSteps) {
      if (part * c >= b) {
        duration = part * c;
        compression = value;
        break;
      }
    }
  } else if (b <= 1.5f * c) {
    duration = 1.5f * c;
    compression = 4;
  } else {
    int n = scr_to_int(b / c);
    if (static_cast<float>(n) * c + 0.001f < b) ++n;
    step = std::max(n, 1);
    duration = static_cast<float>(step) * c;
  }
  // Without expanded sweep, the length is rounded up to the sweep duration, and that length is
  // written back into the block used.
  if (!(s.flagsA & kFlagExpandedSweep)) b = duration;
  if (used) used->duration = b;
  s.sweepStep = step;
  s.compression = compression;
  s.sweepStart = a;
  s.sweepLength = duration;
  s.sweepEnd = a + duration;
  s.expandedDuration = b;
}

// With DGS off, the in-force material falls back to 0 unless this is a free set-up, and its
// velocity is chosen again. A preset code copies its reflector type, angle range and distance. A
// free set-up takes its angle range from the reflector type; type 4 uses the critical angle, so 30
// degrees gives 31-59.
void scr_setup_dgs_in_force() {
  DeviceSettings& s = Settings();
  DgsSetup& d = s.dgsInForce;
  if (!(s.flagsA & kFlagDgsOn)) {
    if (d.code1 != kFreeSetup) d.materialCode = 0;
    if (const MaterialVelocity* m = Material(d.materialCode))
      d.velocity = scr_choose_velocity(*m, std::sin(Radians(s.inputAngle)), s.inputAngle,
                                       kDisplayShearInForce);
  }
  if (d.code1 < kPresets.size()) {
    const ReflectorPreset& p = kPresets[d.code1];
    d.reflectorType = p.reflectorType;
    s.e1 = p.angleLow;
    s.e2 = p.angleHigh;
    d.d2 = p.d2;
    if (p.diameter != 0) d.reflectorDiameter = p.diameter;
  } else if (d.code1 == kFreeSetup) {
    float low = 0, high = 89;
    switch (d.reflectorType) {
      case 1: high = 90; break;
      case 3: high = 0; break;
      case 4: {
        // The code is capped before the int conversion so a large value cannot turn negative;
        // scr_critical_angle refuses it either way.
        float critical = scr_critical_angle(static_cast<int>(std::min<std::uint32_t>(d.materialCode, 1000)));
        if (critical == -1000000) critical = 0;
        low = critical + 1;
        high = 89 - critical;
        break;
      }
      case 5: low = 1; break;
      default: break;
    }
    s.e1 = low;
    s.e2 = high;
  }
  // d1 = 1 makes scr_reflector_time skip the angle conversion for reflector type 1 on a flat
  // surface.
  d.d1 = d.reflectorType == 1 && !(s.flagsA & kFlagCurvedSurface) ? 1 : 0;
  const float r = d.reflectorDiameter / 2;
  d.reflectorArea = kScreenPi * (r * r);
  scr_reflector_time();
}

// Bit 0x2 of d1 takes d2 as the time itself, and bit 0x1 skips the angle conversion. Otherwise the
// path becomes time there and back, less the radius for reflector type 0. Example: 44 mm at 50
// degrees (cos 0.643) and 3.26 mm/us gives 41.98, less 1.84, so 40.1. Outside a free set-up, the
// single gate spans 0.5 t to 1.5 t.
void scr_reflector_time() {
  DeviceSettings& s = Settings();
  const DgsSetup& d = s.dgsInForce;
  const float velocity = d.velocity / 1000;
  const std::int32_t flags = scr_to_int(d.d1);
  float t = d.d2;
  if (!(flags & 0x2)) {
    if (!(flags & 0x1))
      t = (s.flagsA & kFlagCurvedSurface) ? scr_curved_path(t) : Over(t, s.cosAngle);
    t = BothWays(s, Over(t, velocity));
    if (d.reflectorType == 0) t -= BothWays(s, Over(d.reflectorDiameter / 2, velocity));
  }
  s.reflectorTime = t;
  if (d.code1 != kFreeSetup) {
    s.singleGateBegin = 0.5f * t;
    s.singleGateEnd = 1.5f * t;
  }
}

// ---------------------------------------------------------------- gain

void scr_set_gain(int gain) {
  DeviceSettings& s = Settings();
  if (gain < 0) gain = 80;
  if (gain > 80) gain = 0;
  const int change = gain - static_cast<int>(s.gain);
  s.gain = static_cast<std::uint32_t>(gain);
  s.actualSensitivity -= static_cast<float>(change);
  if (!(s.displayState & kDisplayKeepEnvelope)) s.envelope.fill(0);
  scr_tcg_rebuild();
}

void scr_gain_step_down() {
  // The cap keeps the int conversion from overflowing. Any value above 80 then wraps to 0 in
  // scr_set_gain.
  scr_set_gain(static_cast<int>(std::min<std::uint32_t>(Settings().gain, 1000)) - 1);
}

// Marks the setup as a free set-up whose text is a single space.
void scr_fill_dgs_input(DgsSetup& setup) {
  const DeviceSettings& s = Settings();
  setup.velocity = s.speed;
  setup.attenuation = s.attenuation;
  setup.attenuationNp = s.attenuationNp;
  setup.materialCode = s.materialCode;
  setup.materialText = s.materialText;
  setup.code1 = kFreeSetup;
  setup.text1.fill(0);
  setup.text1[0] = ' ';
}

// ---------------------------------------------------------------- traces

int scr_stretch_trace(std::span<const std::int32_t> source, std::span<std::int32_t> destination) {
  const DeviceSettings& s = Settings();
  const std::size_t count = std::min({static_cast<std::size_t>(std::max(s.sampleCount, 0)),
                                      source.size(), destination.size()});
  if (count == 0) return -1;
  const float ratio = Over(s.sweepLength, s.expandedDuration);
  if (!(s.flagsA & kFlagExpandedSweep) || !(ratio > 0 && std::isfinite(ratio))) {
    std::copy_n(source.begin(), count, destination.begin());
    return static_cast<int>(count) - 1;
  }
  std::size_t written = 0;
  int last = 0;
  for (std::size_t j = 0; written < count && j < source.size(); ++j) {
    const float k = std::ceil(static_cast<float>(j) * ratio);
    const std::size_t upTo = static_cast<std::size_t>(std::clamp(scr_to_int(k), 0, static_cast<int>(count) - 1));
    for (; written <= upTo; ++written) destination[written] = source[j];
    last = static_cast<int>(j);
  }
  return last;
}

// Doubles the samples by inserting, after each one, the lower of it and the next. Then each group
// of three takes its maximum, which keeps peaks at 2:3. Example: 10, 40 gives 10, 10, 40, so the
// first output is 40.
void scr_compress_trace(std::span<std::int32_t, 213> destination,
                        std::span<const std::int32_t, kSamples> source) {
  std::array<std::int32_t, 2 * kSamples> doubled{};
  for (std::size_t k = 0; k < kSamples; ++k) {
    const std::int32_t next = source[std::min<std::size_t>(k + 1, kSamples - 1)];
    doubled[2 * k] = source[k];
    doubled[2 * k + 1] = std::min(source[k], next);
  }
  for (std::size_t n = 0; n < destination.size(); ++n)
    destination[n] = std::max({doubled[3 * n], doubled[3 * n + 1], doubled[3 * n + 2]});
}

// ---------------------------------------------------------------- availability tests

namespace {
bool Has(std::uint32_t bit) { return (Settings().flagsA & bit) != 0; }
// DGS is on and probeListFlag is 0.
bool OwnDgsProbe() { return Has(kFlagDgsOn) && Settings().probeListFlag == 0; }
}  // namespace

// Each test returns 1 or 0; this one is always 0.
int scr_test_never() { return 0; }
int scr_test_not_single_gate() { return !Has(kFlagSingleGate); }
int scr_test_curved() { return Has(kFlagCurvedSurface); }
int scr_test_flat() { return !Has(kFlagCurvedSurface); }
int scr_test_flat_or_outer() { return !Has(kFlagCurvedSurface) || Has(kFlagCurveType); }
// True on a flat surface, with kFlagCurveType set, or without kFlagGrazing.
int scr_test_flat_outer_or_touching() {
  return !Has(kFlagCurvedSurface) || Has(kFlagCurveType) || !Has(kFlagGrazing);
}
int scr_test_no_dgs_evaluation() { return !Has(kFlagDgsEvaluation); }
int scr_test_dgs_own_probe() { return OwnDgsProbe(); }
int scr_test_not_dgs_own_probe() { return !OwnDgsProbe(); }
int scr_test_not_own_or_shape2() { return !OwnDgsProbe() || Settings().probeShape == 2; }
int scr_test_not_own_or_round() { return !OwnDgsProbe() || Settings().probeShape != 0; }
