/*
 * Computes the ring geometry of a curved wall in units of the radius R, and converts between beam
 * path, depth and position on the surface. scr_setup_curved must run first: it fills the leg
 * chord, leg angle, effective thickness, outer and grazing flags and leg time that the conversions
 * read. Each conversion splits its input into whole legs, stores that count in the settings, and
 * measures odd legs back from the far surface.
 */
#include "decoders/ruvelo/screen/CurvedSurface.h"

#include <cmath>

#include "decoders/ruvelo/screen/ScreenMath.h"
#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

bool Even(int n) { return n % 2 == 0; }

// A leg count: the whole legs in x, stored with its float copy.
int Legs(DeviceSettings& s, float x, float leg) {
  // A zero leg gives 0 legs instead of dividing by zero.
  const int n = leg == 0 ? 0 : scr_to_int(x / leg);
  s.legCount = n;
  s.legCountFloat = static_cast<float>(n);
  return n;
}

// The distance into the current leg of x, counted from the leg's start surface.
float IntoLeg(float x, int n, float leg) {
  const float whole = static_cast<float>(n);
  // Even legs run away from the start surface and odd legs run back toward it; with n = 1, leg 2
  // and x 3, the result is 2·2 − 3 = 1.
  return Even(n) ? x - whole * leg : (whole + 1) * leg - x;
}

// The depth below the start surface of a point x' along a leg's chord (in units of R).
float ChordDepth(const DeviceSettings& s, float along) {
  const float g = s.curvedOuter ? 2 * s.cosAngle : -2 * s.cosAngle;
  // h is the point's distance from the circle's centre in units of R (law of cosines), and the
  // depth is how far that point lies from the radius-R circle.
  const float h = std::sqrt((g + along) * along + 1);
  return s.curvedOuter ? (h - 1) * s.radius : -(h - 1) * s.radius;
}

float HalvedWhenGrazing(const DeviceSettings& s) {
  // In the grazing case the leg chord of 2·cos reaches the touching point at half its length.
  return s.curvedGrazing ? s.legChord * 0.5f : s.legChord;
}

}  // namespace

void scr_setup_curved() {
  DeviceSettings& s = Screen().settings;
  const float t = s.thickness, r = s.radius;
  if (t == 0 || r == 0) {
    s.flagsA &= ~static_cast<std::uint32_t>(kFlagCurvedSurface);
    return;
  }
  s.effectiveThickness = t;
  s.flagsA &= ~static_cast<std::uint32_t>(kFlagGrazing);
  s.curvedGrazing = 0;
  s.curvedOuter = 0;
  const float q = t / r;
  s.curvedRatio = q;
  if (q > 1) s.flagsA |= kFlagCurveType;
  if (s.flagsA & kFlagCurveType) s.curvedOuter = 1;
  const float sn = s.sinAngle, c = s.cosAngle;
  // The non-grazing case is q < 1 − sin, or the outer case. For example, inner at 45° with q =
  // 0.2: u = −0.36, w = √0.14 ≈ 0.374, chord ≈ 0.333, d ≈ 0.765, leg angle ≈ atan(0.308) ≈ 0.299
  // rad.
  if (q < 1 - sn || s.curvedOuter == 1) {
    const float u = s.curvedOuter ? (q + 2) * q : -((2 - q) * q);
    const float w = std::sqrt(c * c + u);
    float chord = c - w;
    if (s.curvedOuter) chord = -chord;
    const float d = s.curvedOuter ? 1 + c * chord : 1 - c * chord;
    s.legChord = chord;
    s.legAngle = d == 0 ? kScreenPi / 2 : std::atan(sn * chord / d);
  } else {
    s.flagsA |= kFlagGrazing;
    s.curvedGrazing = 1;
    s.legChord = 2 * c;
    // The wall depth reached is only (1 − sin)·R, where the beam touches the inner circle.
    s.effectiveThickness = (1 - sn) * r;
    const float alpha = s.inputAngle * kScreenPi / 180;
    s.legAngle = kScreenPi - 2 * alpha;
  }
  float leg = s.soundVelocity == 0 ? 0 : s.legChord * r / s.soundVelocity;
  // The leg time is doubled for the path there and back, except in measuring scheme 5. A chord of
  // 0.333 at R = 100 mm and 3.24 mm/µs gives about 10.3 µs, or 20.6 µs when doubled.
  if (s.measuringScheme != 5) leg *= 2;
  s.legTime = leg;
}

float scr_curved_depth(float path) {
  DeviceSettings& s = Screen().settings;
  const float leg = HalvedWhenGrazing(s);
  if (s.radius == 0 || leg == 0) {
    Legs(s, 0, 0);
    return 0;
  }
  const float x = path / s.radius;
  const int n = Legs(s, x, leg);
  const float y = ChordDepth(s, IntoLeg(x, n, leg));
  const float whole = static_cast<float>(n);
  return Even(n) ? whole * s.effectiveThickness + y : (whole + 1) * s.effectiveThickness - y;
}

void scr_curved_position(float path, int& legs, float& surface, float& depth) {
  DeviceSettings& s = Screen().settings;
  if (s.legChord == 0 || s.radius == 0) {
    legs = 0;
    depth = 0;
    surface = path;
    return;
  }
  const float x = path / s.radius;
  const int n = Legs(s, x, s.legChord);
  const float along = IntoLeg(x, n, s.legChord);
  depth = ChordDepth(s, along);
  const float c = s.cosAngle;
  const float d = s.curvedOuter ? 1 + c * along : 1 - c * along;
  float m = d == 0 ? kScreenPi / 2 : std::atan(s.sinAngle * along / d);
  // Past the touching point the arctangent turns negative, and adding π keeps the angle between 0
  // and π.
  if (s.curvedGrazing && m < 0) m += kScreenPi;
  const float whole = static_cast<float>(n);
  const float r = Even(n) ? whole * s.legAngle + m : (whole + 1) * s.legAngle - m;
  constexpr float kTurn = 6.283185f;
  // Whole turns of 2π are removed before scaling by R.
  surface = (r - static_cast<float>(scr_to_int(r / kTurn)) * kTurn) * s.radius;
  legs = n;
}

float scr_curved_path(float depth) {
  DeviceSettings& s = Screen().settings;
  const float wall = s.effectiveThickness;
  if (wall == 0 || s.radius == 0) {
    Legs(s, 0, 0);
    return 0;
  }
  const int n = Legs(s, depth, wall);
  const float u = IntoLeg(depth, n, wall) / s.radius;
  const float c = s.cosAngle;
  // This solves the chord distance at which depth u is reached, the inverse of ChordDepth; a
  // negative h gives 0.
  const float h = s.curvedOuter ? c * c + u * (u + 2) : c * c - u * (2 - u);
  const float l = h < 0 ? 0 : std::sqrt(h);
  const float b = s.curvedOuter ? l - c : c - l;
  const float leg = HalvedWhenGrazing(s);
  const float whole = static_cast<float>(n);
  return (Even(n) ? whole * leg + b : (whole + 1) * leg - b) * s.radius;
}
