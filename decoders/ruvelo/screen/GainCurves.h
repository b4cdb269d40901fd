#pragma once
// The gain the instrument varies along the sweep (time-corrected gain, TCG) and the gate
// thresholds that follow a curve: the per-sample TCG gain with its display curve, the
// curve table of the three curve kinds (by points, linear, by the DGS curve), the gate
// set-up with the three threshold levels of each gate, and the TCG point cells.
#include <cstdint>
#include <string>

// Rebuilds the TCG gain and display tables after the gain or a TCG setting changed.
void scr_tcg_rebuild();
// A flat gain (dB) over all samples.
void scr_flat_gain(int gain);
// The curve sample range of a curve from time b to e: (1, 0) when empty.
void scr_curve_range(float begin, float end, int& first, int& last);
void scr_points_curve();
void scr_linear_curve();
// Sets the gate sample ranges and peak windows, the reject level and the level tables.
void scr_gate_setup();
// The three levels of a level value n under a gate word.
void scr_three_levels(std::int32_t n, std::uint32_t word, std::int32_t& level1,
                      std::int32_t& level2, std::int32_t& level3);
// Samples a < b pass when b lies more than 4 µs and less than 18 µs after a.
bool scr_sample_pair(int a, int b);
void scr_gate_defaults();
// A cell of the TCG point table: column 0 point r's time, 1 its gain, any other the row
// number r + 1; a row below 0 asks for the column's caption. Answers 1.
int scr_tcg_point_cell(int row, int column, std::string& text);

// Gate word bits.
constexpr std::uint32_t kGateMarked = 0x80000000u;
constexpr std::uint32_t kGateLevel2 = 0x40000000u;
constexpr std::uint32_t kGateLevel3 = 0x20000000u;
