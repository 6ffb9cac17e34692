#include <algorithm>
#include <cmath>

#include "sound/engine/engineInternal.h"

using namespace audioEngine;

namespace {

bool spectrumArgumentsOk(const float* out, int count) {
  return out && count >= 64 && count <= maxSpectrum && (count & (count - 1)) == 0;
}

// What the spectrum reads: what is captured while capture runs, else the mix as far as it has
// been heard.
HeardHistory heardHistory(Engine& e) {
  HeardHistory h;
  if (capturedHistory(e, &h)) return h;
  const uint64_t written = e.written.load(std::memory_order_acquire);
  return {e.history.get(), std::min(written, e.heard.load(std::memory_order_acquire)), &e.historyReads};
}

// The n frames of h before `end` into out, silence before the first frame; then the read is
// counted (see Engine::historyReads).
void copyHeard(const HeardHistory& h, float* out, int n, uint64_t end) {
  for (int j = 0; j < n; ++j) {
    const int64_t index = static_cast<int64_t>(end) - n + j;
    out[j] = index < 0 ? 0.0f : h.frames[index & (historyFrames - 1)];
  }
  h.reads->fetch_add(1, std::memory_order_release);
}

// count amplitudes of the 2 x count frames of h before `end`, Hann window; before the first
// frame, silence.
void spectrumEndingAt(Engine& e, const HeardHistory& h, float* out, int count, uint64_t end) {
  const int n = 2 * count;
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  if (!e.plans[bits]) {
    e.plans[bits] = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    e.windows[bits].resize(n);
    for (int j = 0; j < n; ++j) e.windows[bits][j] = float(0.5 - 0.5 * std::cos(2 * M_PI * j / n));
  }
  copyHeard(h, e.fftIn, n, end);
  const float* w = e.windows[bits].data();
  for (int j = 0; j < n; ++j) e.fftIn[j] *= w[j];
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
  const HeardHistory h = heardHistory(*e);
  spectrumEndingAt(*e, h, out, count, h.end);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetSpectrumAt(ofAudioSystem system, float* out, int count, uint64_t end) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (!spectrumArgumentsOk(out, count)) return OF_AUDIO_ERR_ARGUMENT;
  const HeardHistory h = heardHistory(*e);
  // What the output holds ahead of what is heard is there to read too.
  HeardHistory mixed = h;
  if (!capturedHistory(*e, &mixed)) mixed.end = e->written.load(std::memory_order_acquire);
  end = std::min(end, mixed.end);
  // Older frames may already be overwritten by the mixer.
  if (end + spectrumReach < h.end + 2 * static_cast<uint64_t>(count)) return OF_AUDIO_ERR_ARGUMENT;
  spectrumEndingAt(*e, h, out, count, end);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetWave(ofAudioSystem system, float* out, int count) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (!out || count < 1 || count > 2 * maxSpectrum) return OF_AUDIO_ERR_ARGUMENT;
  const HeardHistory h = heardHistory(*e);
  copyHeard(h, out, count, h.end);
  return OF_AUDIO_OK;
}
