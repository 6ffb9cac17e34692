#include <algorithm>
#include <cmath>

#include "sound/engineInternal.h"

using namespace audioEngine;

ofAudioResult ofAudioSystemGetSpectrum(ofAudioSystem system, float* out, int count, int channelOffset,
                                       int window) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (!out || count < 64 || count > maxSpectrum || (count & (count - 1)) != 0 || channelOffset != 0 ||
      window != OF_AUDIO_WINDOW_HANN)
    return OF_AUDIO_ERR_ARGUMENT;
  const int n = 2 * count;
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  if (!e->plans[bits]) {
    e->plans[bits] = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    e->windows[bits].resize(n);
    for (int j = 0; j < n; ++j) e->windows[bits][j] = float(0.5 - 0.5 * std::cos(2 * M_PI * j / n));
  }
  const float* w = e->windows[bits].data();
  // The most recent 2 x count frames heard; before the first frame, silence.
  const uint64_t written = e->written.load(std::memory_order_acquire);
  const uint64_t end = std::min(written, e->heard.load(std::memory_order_acquire));
  for (int j = 0; j < n; ++j) {
    const int64_t index = static_cast<int64_t>(end) - n + j;
    e->fftIn[j] = index < 0 ? 0.0f : e->history[index & (historyFrames - 1)] * w[j];
  }
  e->historyReads.fetch_add(1, std::memory_order_release);
  kiss_fftr(e->plans[bits], e->fftIn, e->fftOut);
  // A Hann window sums to n / 2; a sine of amplitude a centred on a bin gives a x n / 4 there.
  const float scale = 4.0f / n;
  for (int i = 0; i < count; ++i)
    out[i] = std::sqrt(e->fftOut[i].r * e->fftOut[i].r + e->fftOut[i].i * e->fftOut[i].i) * scale;
  return OF_AUDIO_OK;
}
