#pragma once
// The DGS method (distance, gain, size) of the flaw detectors: the diagram of echo
// amplitudes by reflector size and distance, rebuilt for the current settings' probe when
// a record's settings are recomputed; the DGS curve value at a time, the equivalent
// reflector of a gate result, and the material velocities the calculation uses.
#include <cstdint>

#include "decoders/ruvelo/screen/DeviceSettings.h"

// What the calculation driver did: done, off (the DGS bit clear), or why it refused.
enum class DgsOutcome : int {
  Done,
  Off,
  OwnProbeScheme,    // an own probe with a probe scheme other than 0
  ListProbeScheme,   // the probe scheme differs from the probe list's
  Attenuation,       // attenuation in nepers outside its limits
  Velocity,          // velocity outside its limits
  Frequency,         // the frequency differs from the calculation's
  Angle,             // angle outside its limits
  Material,          // a material code above 18
  MeasuringScheme,   // not 1, 2 or 4
  GateThresholds,    // scheme 2 with different gate thresholds
  GainControl,       // automatic gain control on
  RadioOrDetection,  // radio-frequency signal or detection 1
  ElementShape,      // element shape 2
  TcgMethod,         // TCG on without the DGS curve method
  StraightBeam,      // an own probe at exactly 90°
  NoVelocityOrFrequency,
  WedgePath,
  Diameter,          // effective diameter or near field 0 (or not a number)
  ListWedgePath,
  MaximumDistance,
};

void scr_dgs_recompute();
void scr_dgs_select_reflector();
DgsOutcome scr_dgs_driver();
DgsOutcome scr_dgs_compute();
void scr_dgs_interpolate_row();
void scr_dgs_range_values();
// The DGS curve value (dB) at a time (µs).
float scr_dgs_curve_value(float time);
// Sizes a gate result as an equivalent reflector from its detection-rate factor K (dB)
// and its path; fills its DGS status, area and diameter.
void scr_dgs_equivalent_reflector(EchoResult& result, float factor);
// The sound velocity (m/s) of a material for the current angle: codes 0 to 15 by the
// material table, 16 to 18 the liquids; false for any other code.
bool scr_dgs_material_velocity(std::uint32_t material, float& velocity);
// The DGS defaults; the full form also sets the limits and the reference reflector list.
void scr_dgs_defaults(bool full);

// The default amplitude table (dB) by reflector size ratio and distance in near fields.
const std::array<std::array<float, kDgsColumns>, kDgsRows>& scr_dgs_default_table();
