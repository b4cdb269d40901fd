#pragma once
// Availability tests of the flaw-detector, DGS, TCG, gate, thickness and eddy-current
// items: each answers 1 when its item does not apply to the current settings (the
// parameter built from it then has no caption, value or unit) and 0 when it applies.
#include <vector>

#include "decoders/ruvelo/screen/ScreenItems.h"

int scr_test_dgs_off();
int scr_test_gain_control_off();
int scr_test_immersion_zone();
int scr_test_not_t_unit();
int scr_test_not_r_unit();
int scr_test_not_y_unit();
int scr_test_dgs_result();
int scr_test_gate_result();
int scr_test_strip_mode();
int scr_test_band_off();
int scr_test_thickness_gain_block();
int scr_test_no_nominal();
int scr_test_no_lower_limit();
int scr_test_no_upper_limit();
int scr_test_no_limits();
int scr_test_depth_not_by_hand();
int scr_test_no_variant();
int scr_test_no_variant_2();
// Switches the value texts of the TCG method item by the TCG type before it answers.
int scr_test_tcg_off_texts();
int scr_test_tcg_on_not_points();
int scr_test_tcg_linear();
int scr_test_tcg_points();
int scr_test_tcg_on();
int scr_test_single_gate_method();
int scr_test_gate1_threshold2_off();
int scr_test_gate1_threshold3_off();
int scr_test_no_gate2();
int scr_test_gate2_threshold2_off();
int scr_test_gate2_threshold3_off();
int scr_test_plane_view();
int scr_test_not_plane_view();
int scr_test_no_plane_no_rotated();
int scr_test_probe_kind_1_or_3();
int scr_test_probe_kind_1();
int scr_test_eddy_sweep_value();
int scr_test_no_eddy_variant();

// Gives the settings items of the list their tests (called once, when the list is made).
void scr_bind_item_tests(std::vector<SettingsItemRow>& rows);
