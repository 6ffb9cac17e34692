#pragma once
// Spectrum analysis: the engine's spectrum of what is heard, as level bands.

// The most bands (and values) a spectrum holds.
constexpr int OF_SOUND_SPECTRUM_MAX = 8192;

// nBands levels of what is heard, band 0 first (at most 8192; all zero and a log line when
// nBands < 1). The array is static: the next call overwrites it.
float* ofSoundGetSpectrum(int nBands);

// The arithmetic behind ofSoundGetSpectrum, fed with raw spectrum values: writes valueCount
// levels 20 x log10(1 + raw) and, in bands[0 .. nBands), the levels themselves when valueCount ==
// nBands, otherwise the levels folded into nBands bands, each divided by the band width and
// capped at 1. valueCount >= nBands >= 1.
void ofSoundBandsFromRaw(const float* raw, int valueCount, int nBands, float* levels, float* bands);

// The latest count frames of what is heard (its left channel, or what is captured), oldest
// first, into out; count is 1..16384 (otherwise one OF_ERROR line and 0). Returns count.
int ofSoundGetWave(float* out, int count);
