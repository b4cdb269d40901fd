#pragma once
// The settings the instrument derives from what its operator chose: the defaults of the
// current DeviceSettings, the recomputation after a record was read (velocity for the
// wave type, angle, leg time, sweep window, measuring scheme, the reference reflector),
// gain changes, the trace stretching and compression of the screens, and the
// availability tests of the settings items.
#include <array>
#include <cstdint>
#include <span>

#include "decoders/ruvelo/screen/DeviceSettings.h"

// The material velocity table (index = material code): longitudinal and transverse
// velocity in m/s; a transverse velocity of 9999 means the material carries none.
struct MaterialVelocity {
  float longitudinal;
  float transverse;
};
constexpr int kMaterialCount = 17;
const std::array<MaterialVelocity, kMaterialCount>& scr_material_table();
// Probe frequencies (MHz) by frequency index; index 100 is the frequency entered.
constexpr int kFrequencyCount = 11;
constexpr std::int32_t kUserFrequency = 100;
const std::array<float, kFrequencyCount>& scr_frequency_table();

// Reference reflector presets by code 1 (0 to 11).
struct ReflectorPreset {
  float angleLow, angleHigh;
  std::uint32_t reflectorType;
  float diameter;  // 0 keeps the current one
  float d2;
};
constexpr int kReflectorPresets = 12;
constexpr std::uint32_t kFreeSetup = 12;  // code 1 of a set-up entered freely
const std::array<ReflectorPreset, kReflectorPresets>& scr_reflector_presets();

void scr_reset_device_settings();
int scr_recalc_settings();
void scr_recalc_tail();
void scr_recalc_angle();
void scr_setup_sweep();
void scr_setup_legs();
void scr_reset_probe();
void scr_setup_frequency();
void scr_reset_object();
void scr_reset_dgs_in_force();
void scr_setup_dgs_in_force();
void scr_reflector_time();
void scr_gain_step_down();
void scr_set_gain(int gain);
// Refreshes a DGS set-up from the settings: velocity, attenuation in dB and nepers,
// material code and text; code 1 becomes 12 and text 1 a single blank.
void scr_fill_dgs_input(DgsSetup& setup);
// Copies the sample count values of a trace for display, stretched when the sweep is
// expanded; gives the index of the last source sample used.
int scr_stretch_trace(std::span<const std::int32_t> source, std::span<std::int32_t> destination);
// Reduces 320 values to 213 columns, keeping each column's peak.
void scr_compress_trace(std::span<std::int32_t, 213> destination,
                        std::span<const std::int32_t, kSamples> source);
// asin(transverse / longitudinal) in degrees, or -1000000 when the ratio exceeds 1 (or
// the material index lies outside the table).
float scr_critical_angle(int material);
// The velocity (m/s) a material gives at an input angle (its sine and degrees): the
// transverse wave when the sine reaches T / L (the display state bit set), the surface
// wave at exactly 90°, else the longitudinal wave (the bit cleared); with the TOFD bit the
// longitudinal wave always.
float scr_choose_velocity(const MaterialVelocity& m, float sine, float angle, std::uint32_t bit);
// The velocity of a surface wave from the longitudinal and transverse velocities.
float scr_surface_wave_velocity(float longitudinal, float transverse);
// Gate 2 is in use: not single-gate mode, measuring scheme 2 or 4, begin below end.
bool scr_gate2_in_use();

// Availability tests of the settings items: non-zero when the item does not apply.
int scr_test_never();
int scr_test_not_single_gate();
int scr_test_curved();
int scr_test_flat();
int scr_test_flat_or_outer();
int scr_test_flat_outer_or_touching();
int scr_test_no_dgs_evaluation();
int scr_test_dgs_own_probe();
int scr_test_not_dgs_own_probe();
int scr_test_not_own_or_shape2();
int scr_test_not_own_or_round();
