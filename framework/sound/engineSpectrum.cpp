#include <algorithm>
#include <cmath>

#include "sound/engineInternal.h"

using namespace audioEngine;

namespace {

bool spectrumArgumentsOk(const float* out, int count) {
  return out && count >= 64 && count <= maxSpectrum && (count & (count - 1)) == 0;
}

// The last frame heard whose samples the history holds.
uint64_t latestHeard(const Engine& e) {
  return std::min(e.written.load(std::memory_order_acquire), e.heard.load(std::memory_order_acquire));
}

// count amplitudes of the 2 x count frames before `end`, Hann window; before the first frame,
// silence.
void spectrumEndingAt(Engine& e, float* out, int count, uint64_t end) {
  const int n = 2 * count;
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  if (!e.plans[bits]) {
    e.plans[bits] = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    e.windows[bits].resize(n);
    for (int j = 0; j < n; ++j) e.windows[bits][j] = float(0.5 - 0.5 * std::cos(2 * M_PI * j / n));
  }
  const float* w = e.windows[bits].data();
  for (int j = 0; j < n; ++j) {
    const int64_t index = static_cast<int64_t>(end) - n + j;
    e.fftIn[j] = index < 0 ? 0.0f : e.history[index & (historyFrames - 1)] * w[j];
  }
  e.historyReads.fetch_add(1, std::memory_order_release);
  kiss_fftr(e.plans[bits], e.fftIn, e.fftOut);
  // A Hann window sums to n / 2; a sine of amplitude a centred on a bin gives a x n / 4 there.
  const float scale = 4.0f / n;
  for (int i = 0; i < count; ++i)
    out[i] = std::sqrt(e.fftOut[i].r * e.fftOut[i].r + e.fftOut[i].i * e.fftOut[i].i) * scale;
}

}  // namespace

ofAudioResult ofAudioSystemGetSpectrum(ofAudioSystem system, float* out, int count, int channelOffset,
                                       int window) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (!spectrumArgumentsOk(out, count) || channelOffset != 0 || window != OF_AUDIO_WINDOW_HANN)
    return OF_AUDIO_ERR_ARGUMENT;
  spectrumEndingAt(*e, out, count, latestHeard(*e));
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetSpectrumAt(ofAudioSystem system, float* out, int count, uint64_t end) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (!spectrumArgumentsOk(out, count)) return OF_AUDIO_ERR_ARGUMENT;
  const uint64_t latest = latestHeard(*e);
  end = std::min(end, latest);
  // Older frames may already be overwritten by the mixer.
  if (end + spectrumReach < latest + 2 * static_cast<uint64_t>(count)) return OF_AUDIO_ERR_ARGUMENT;
  spectrumEndingAt(*e, out, count, end);
  return OF_AUDIO_OK;
}
