#pragma once
// Settings of a plain sweep for the measurement and gain-curve tests: the renderer reset,
// one sample per µs from 0 to 320 µs, gain 40 dB, measuring scheme 1.
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"

inline DeviceSettings& PlainSweepSettings() {
  scr_reset_state();
  DeviceSettings& s = Screen().settings;
  s.sampleCount = 320;
  s.sweepStart = 0;
  s.sweepStep = 60;
  s.sweepEnd = 320;
  s.sweepLength = 320;
  s.compression = 0;
  s.gain = 40;
  s.measuringScheme = 1;
  return s;
}
