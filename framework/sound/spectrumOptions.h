#pragma once
// Spectrum bands shaped for display: log-spaced bands, decibels, and smoothing that runs in heard
// audio time, so that it looks the same at any frame rate and in a rendered video.
#include "sound/spectrum.h"

// What ofSoundGetSpectrum(options) computes; the defaults give exactly ofSoundGetSpectrum(128).
struct ofSpectrumOptions {
  int bands = 128;
  bool logFrequency = false;  // false: the bands of ofSoundGetSpectrum(bands); true: log-spaced from minHz to maxHz
  float minHz = 30.0f, maxHz = 16000.0f;
  bool decibels = false;      // false: the levels of ofSoundGetSpectrum; true: 0..1 from floorDb to ceilingDb
  float floorDb = -70.0f, ceilingDb = -10.0f;  // dB relative to a full-scale sine
  float attackMs = 0.0f, releaseMs = 0.0f;     // smoothing time constants, in heard audio time
};

// options.bands values of what is heard, band 0 lowest. The array belongs to these options (the
// next call with equal options rewrites it). Bad options: one OF_ERROR line and all zeros.
const float* ofSoundGetSpectrum(const ofSpectrumOptions& options);
