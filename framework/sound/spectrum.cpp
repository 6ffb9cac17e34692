/*
 * Turns the engine's raw spectrum into level bands. ofSoundGetSpectrum clamps the band count and
 * picks a power-of-two value count. It has the engine fill SPECTRUM.raw, then ofSoundBandsFromRaw
 * converts those values to levels and folds them into bands. All three arrays are file-static, so
 * each call overwrites the last result. ofSoundGetWave hands the caller's buffer straight to the
 * engine.
 */
#include "sound/spectrum.h"

#include <cmath>
#include <cstring>

#include "sound/soundEngine.h"
#include "utils/log.h"
#include "utils/random.h"

namespace {
struct {
  float raw[OF_SOUND_SPECTRUM_MAX];
  float levels[OF_SOUND_SPECTRUM_MAX];
  float bands[OF_SOUND_SPECTRUM_MAX];
} SPECTRUM;
}  // namespace

void ofSoundBandsFromRaw(const float* raw, int valueCount, int nBands, float* levels, float* bands) {
  for (int i = 0; i < valueCount; ++i) {
    const float sum = 1.0f + raw[i];
    // 20 x log10(1 + raw) keeps levels at 0 or above for non-negative input: raw 0 gives 0, raw 9
    // gives 20.
    levels[i] = static_cast<float>(10.0 * std::log10(static_cast<double>(sum)) * 2.0);
  }
  if (valueCount == nBands) {
    std::memcpy(bands, levels, sizeof(float) * valueCount);
    return;
  }
  // Level i covers [i - 1, i) on a scale where band b covers [b x step, (b + 1) x step); it is
  // shared between the bands its interval straddles.
  for (int k = 0; k < nBands; ++k) bands[k] = 0;
  const double step = static_cast<double>(valueCount) / nBands;
  int band = 0;
  double sum = bands[0];
  for (int i = 0; i < valueCount; ++i) {
    const double bandEnd = step * (band + 1);
    if (i < bandEnd) {
      sum += levels[i];
      bands[band] = static_cast<float>(sum);
    } else {
      // With 64 values in 48 bands, step is 4/3. Levels 0 and 1 go whole to band 0. At i = 2,
      // share = 4/3 - 1 = 1/3 of level 2 closes band 0, and the other 2/3 opens band 1.
      const double share = bandEnd - (i - 1);
      bands[band] = static_cast<float>(sum + levels[i] * share);
      sum = bands[band + 1] + levels[i] * (1.0 - share);
      bands[band + 1] = static_cast<float>(sum);
      ++band;
    }
  }
  for (int k = 0; k < nBands; ++k) {
    const float q = static_cast<float>(bands[k] / step);
    bands[k] = q > 1 ? 1.0f : q;
  }
}

float* ofSoundGetSpectrum(int nBands) {
  ofSoundStartEngine();
  // Cleared first, so that a rejected count returns zeros and bands past nBands hold no earlier
  // result.
  std::memset(SPECTRUM.bands, 0, sizeof SPECTRUM.bands);
  if (nBands > OF_SOUND_SPECTRUM_MAX) {
    ofLogMessage(OF_ERROR,
                 "error in ofSoundGetSpectrum, the maximum number of bands is 8192 - you asked for "
                 "%i we will return 8192",
                 nBands);
    nBands = OF_SOUND_SPECTRUM_MAX;
  } else if (nBands < 1) {
    ofLogMessage(OF_ERROR, "error in ofSoundSpectrum, you've asked for %i bands, minimum is 1", nBands);
    return SPECTRUM.bands;
  }
  // At least nBands values and never fewer than 64: 100 bands read 128 values, 10 bands read 64.
  int valueCount = ofNextPowerOfTwo(nBands);
  if (valueCount < 64) valueCount = 64;
  ofAudioSystemGetSpectrum(soundEngine.system, SPECTRUM.raw, valueCount, 0, OF_AUDIO_WINDOW_HANN);
  ofSoundBandsFromRaw(SPECTRUM.raw, valueCount, nBands, SPECTRUM.levels, SPECTRUM.bands);
  return SPECTRUM.bands;
}

int ofSoundGetWave(float* out, int count) {
  ofSoundStartEngine();
  if (!out || ofAudioSystemGetWave(soundEngine.system, out, count) != OF_AUDIO_OK) {
    ofLogMessage(OF_ERROR, "ofSoundGetWave: %d frames asked for (1 to 16384)", count);
    return 0;
  }
  return count;
}
