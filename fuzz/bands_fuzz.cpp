// Band folding with any band count, any value count the fold accepts and any raw values, and
// the spectrum call itself with any band count (on the stepped null output, which stays silent).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/engine/engine.h"
#include "sound/player.h"
#include "sound/spectrum.h"
#include "utils/log.h"

namespace {
constexpr int maxValues = OF_SOUND_SPECTRUM_MAX;
constexpr float guard = 12345.0f;  // written past the requested bands, must stay untouched
float raw[maxValues], levels[maxValues], bands[maxValues + 1];

void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ofSetLogThreshold(OF_FATAL_ERROR + 1);
  ofAudioSetOutputKind(OF_AUDIO_OUTPUT_STEPPED);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int nBands = in.ConsumeIntegralInRange<int>(1, maxValues);
  int valueCount = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(nBands, maxValues) : 64;
  while (valueCount < nBands) valueCount *= 2;
  const bool sane = in.ConsumeBool();  // raw values as an engine gives them: 0 or more, finite
  for (int i = 0; i < valueCount; ++i) {
    float v = in.remaining_bytes() >= sizeof(float) ? in.ConsumeFloatingPoint<float>() : 0.0f;
    if (sane) v = std::isfinite(v) ? std::fabs(v) : 0.0f;
    raw[i] = v;
  }
  bands[nBands] = guard;
  ofSoundBandsFromRaw(raw, valueCount, nBands, levels, bands);
  check(bands[nBands] == guard);
  if (sane)
    for (int k = 0; k < nBands; ++k) {
      check(bands[k] >= 0);
      if (valueCount != nBands) check(bands[k] <= 1.0f);
    }

  // The whole call, with any count: always the same array, zero beyond the bands.
  const int asked = in.ConsumeIntegral<int>();
  const float* spectrum = ofSoundGetSpectrum(asked);
  const int filled = asked < 1 ? 0 : asked > maxValues ? maxValues : asked;
  for (int k = filled; k < maxValues; ++k) check(spectrum[k] == 0.0f);
  check(spectrum == ofSoundGetSpectrum(1));
  return 0;
}
