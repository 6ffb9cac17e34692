#include <algorithm>
#include <cmath>
#include <new>

#include "sound/engine/engineInternal.h"

namespace audioEngine {

namespace {

// soxr's buffers grow while it works until they reach their working size. A primed resampler has
// been through one call of primeBurst chunks of silence, which grows them past what the mixer's
// calls of one chunk ever need, and a few ordinary calls; converting afterwards allocates nothing.
constexpr int primeBurst = 64;
constexpr int primeChunks = 16;
constexpr int outputChunk = 1024;  // output frames a chunk of input makes, about
constexpr int smallestChunk = 64;

}  // namespace

double clampFrequency(double frequency) {
  const double lowest = OF_AUDIO_OUTPUT_RATE / 256.0, highest = OF_AUDIO_OUTPUT_RATE * 256.0;
  return std::max(lowest, std::min(highest, frequency));
}

Resampler* makeResampler(double frequency, uint32_t seekSerial) {
  frequency = clampFrequency(frequency);
  Resampler* r = new (std::nothrow) Resampler;
  if (!r) return nullptr;
  r->ratio = OF_AUDIO_OUTPUT_RATE / frequency;
  r->seekSerial = seekSerial;
  if (r->ratio == 1.0) return r;
  // 20-bit quality: a residual below -100 dB and no image within the output's band.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  r->soxr = soxr_create(frequency, OF_AUDIO_OUTPUT_RATE, 2, &error, &io, &quality, &runtime);
  r->chunk = std::max(smallestChunk, std::min(feedFrames / 4, static_cast<int>(std::ceil(outputChunk / r->ratio))));
  r->outCapacity = static_cast<int>(std::ceil(r->chunk * r->ratio)) * 4 + 8192;
  r->in = new (std::nothrow) float[static_cast<size_t>(r->chunk) * 2];
  r->out = new (std::nothrow) float[static_cast<size_t>(r->outCapacity) * 2];
  const size_t burst = static_cast<size_t>(r->chunk) * primeBurst;
  float* silence = new (std::nothrow) float[burst * 2]();
  if (error || !r->soxr || !r->in || !r->out || !silence) {
    delete[] silence;
    freeResampler(r);
    return nullptr;
  }
  const float* silent[2] = {silence, silence + burst};
  float* outs[2] = {r->out, r->out + r->outCapacity};
  uint64_t consumed = 0, produced = 0;
  for (int i = 0; i <= primeChunks; ++i) {
    const int frames = i == 0 ? r->chunk * primeBurst : r->chunk;
    size_t made = 0;
    soxr_process(r->soxr, silent, frames, nullptr, outs, r->outCapacity, &made);
    consumed += frames;
    produced += made;
    while (made == static_cast<size_t>(r->outCapacity)) {  // what the burst left inside
      soxr_process(r->soxr, silent, 0, nullptr, outs, r->outCapacity, &made);
      produced += made;
    }
  }
  delete[] silence;
  r->fedTotal = static_cast<int64_t>(consumed);
  r->madeTotal = static_cast<int64_t>(produced);
  r->lead = consumed - produced / r->ratio;
  return r;
}

void freeResampler(Resampler* r) {
  if (!r) return;
  if (r->soxr) soxr_delete(r->soxr);
  delete[] r->in;
  delete[] r->out;
  delete r;
}

Resampler* takeResampler(Engine& e, double frequency, uint32_t seekSerial) {
  const double ratio = OF_AUDIO_OUTPUT_RATE / clampFrequency(frequency);
  for (size_t i = 0; i < e.spares.size(); ++i)
    if (e.spares[i]->ratio == ratio) {
      Resampler* r = e.spares[i];
      e.spares.erase(e.spares.begin() + static_cast<long>(i));
      r->seekSerial = seekSerial;
      return r;
    }
  return makeResampler(frequency, seekSerial);
}

void stockResampler(Engine& e, int rate) {
  const double ratio = OF_AUDIO_OUTPUT_RATE / clampFrequency(rate);
  for (Resampler* r : e.spares)
    if (r->ratio == ratio) return;
  if (Resampler* r = makeResampler(rate, 0)) e.spares.push_back(r);
}

void publishResampler(Engine& e, int slot, Resampler* r) {
  freeRetiredResamplers(e);
  freeResampler(e.controls[slot].pending.exchange(r, std::memory_order_acq_rel));
}

void freeRetiredResamplers(Engine& e) {
  for (int i = 0; i < e.channelCount; ++i)
    for (std::atomic<Resampler*>& slot : e.controls[i].retired)
      if (slot.load(std::memory_order_relaxed)) freeResampler(slot.exchange(nullptr, std::memory_order_acquire));
}

}  // namespace audioEngine
