#pragma once
// The A-scan measurement the instrument makes after each sweep: the peak-hold envelope,
// the highest echo in the gates and over the trace with its time, path, depth, surface
// distance and decibel values, the rating of the signal against the level curves by the
// measuring scheme; and the conversions between sample index, time and path that all
// A-scan code shares, with the gate ranges in samples.
#include <cstdint>

#include "decoders/ruvelo/screen/DeviceSettings.h"

// The sweep's compression factor of a compression value (0 → 1, 1 → 0.5, 2 → 0.25,
// 4 → 1.5, 5 → 0.75, 6 → 0.375; any other value 1).
float scr_compression_factor(std::int32_t compression);
// Sample index of a time (µs), rounded half away from zero.
int scr_sample_of_time(float time);
float scr_time_of_sample(int index);
float scr_path_of_time(float time);
float scr_time_of_path(float path);

// The samples first to last of a gate from begin to end (µs); (1, 0) when empty.
void scr_gate_range(float begin, float end, bool skip, int& first, int& last);
// The same, setting the peak record's window; a lower limit of -7000 stands for the
// sweep start.
void scr_gate_range_peak(float begin, float end, bool skip, float lowerLimit, PeakRecord& peak,
                         int& first, int& last);
// The peak record's window from two sample indices.
void scr_peak_window(int a, int b, PeakRecord& peak);
void scr_trace_search_setup();
void scr_validate_peak(PeakRecord& peak);

// An amplitude in decibels: 20 log10(1 + A / 2) from the instrument's table; a negative
// amplitude gives 0.
float scr_amplitude_db(std::int32_t amplitude);

void scr_update_gate_results();
// True when the signal is radio-frequency or detection is 1: no evaluation.
bool scr_eval_off();
// The state in which a measured value is printed: 3 dashes, 2 ">", 1 "<", 0 plain; the
// second form (of the sensitivity and the equivalent reflector items) gives the gate
// result's DGS status in place of 0.
int scr_value_state();
int scr_value_state_dgs();
