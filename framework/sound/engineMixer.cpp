/*
 * The output thread's mixer. mix cuts a request into blocks, and mixBlock zeroes each block, adds
 * every slot's voice and applies the master volume and the history. mixVoice brings the
 * mixer-owned Voice in line with its Control's atomics (generation, stop, seek, pause). produce
 * then pulls source frames through fetch, from decoded memory chunks or a streaming ring,
 * resamples them to the output rate, and adds them with a gliding stereo gain.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/engineInternal.h"

namespace audioEngine {
namespace {

// ---------------------------------------------------------------------------------------------
// The mixer (output thread).

void endVoice(Control& c, Voice& v) {
  // endedGen is published only for a voice that was playing, so an idle slot reports no end for
  // its generation.
  if (v.playing) c.endedGen.store(v.gen, std::memory_order_release);
  v.playing = false;
  v.sound = nullptr;
  c.holding.store(nullptr, std::memory_order_release);
}

// Drops everything buffered for the old position (held input, the ring block offset, the
// resampler's priming), so the next fetch starts at `frame`.
void restartAt(Voice& v, uint32_t frame) {
  v.pos = frame;
  v.inCount = 0;
  v.inStart = 0;
  v.blockOffset = 0;
  v.srcPrimed = false;
  v.atEnd = false;
  // Ring blocks whose serial differs from the one taken here are skipped by fetchStream. A memory
  // sound seeked at or past its length ends at once.
  if (v.sound->streamed)
    v.streamSerial = static_cast<uint32_t>(v.sound->request.load(std::memory_order_acquire) >> 32);
  else if (frame >= v.sound->length)
    v.atEnd = true;
}

void toStereo(const Sound* s, const float* src, float* dst, long frames) {
  if (s->channels == 2) {
    std::memcpy(dst, src, sizeof(float) * 2 * frames);
  } else {
    for (long i = 0; i < frames; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
  }
}

// Up to `frames` stereo frames from a memory sound; fewer when the decoder is behind or at the end.
long fetchMemory(Voice& v, float* dst, long frames, bool repeat) {
  Sound* s = v.sound;
  long got = 0;
  while (got < frames) {
    // The chunk's flag first: an end moved back by damage is stored before the flag.
    const uint32_t chunk = static_cast<uint32_t>(v.pos / chunkFrames);
    const bool ready = chunk < s->chunks && s->ready[chunk].load(std::memory_order_acquire);
    const uint32_t end = s->end.load(std::memory_order_acquire);
    if (v.pos >= end) {
      // The position wraps to 0 and filling goes on, so one call can cross the loop point. `end >
      // 0` keeps an empty sound from looping forever.
      if (repeat && end > 0 && v.pos != 0) {
        v.pos = 0;
        continue;
      }
      v.atEnd = true;
      break;
    }
    if (!ready) {  // not decoded yet
      // Not an end: atEnd stays false, the decoder is asked to hurry, and the next block tries
      // again.
      s->hurry.store(true, std::memory_order_relaxed);
      break;
    }
    const uint64_t chunkEnd = std::min<uint64_t>(end, uint64_t(chunk + 1) * chunkFrames);
    const long k = std::min<long>(frames - got, chunkEnd - v.pos);
    const int16_t* src = s->pcm.get() + v.pos * s->channels;
    float* out = dst + got * 2;
    if (s->channels == 2) {
      // 32767 becomes about 0.99997, and -32768 becomes exactly -1.
      for (long i = 0; i < 2 * k; ++i) out[i] = src[i] * (1.0f / 32768.0f);
    } else {
      for (long i = 0; i < k; ++i) out[2 * i] = out[2 * i + 1] = src[i] * (1.0f / 32768.0f);
    }
    v.pos += k;
    got += k;
  }
  return got;
}

long fetchStream(Voice& v, float* dst, long frames, bool repeat) {
  Sound* s = v.sound;
  long got = 0;
  while (got < frames) {
    // Only the mixer moves ringRead, so a relaxed load is enough. The acquire on ringWrite makes
    // the worker's block contents visible.
    const uint32_t read = s->ringRead.load(std::memory_order_relaxed);
    if (read == s->ringWrite.load(std::memory_order_acquire)) {
      if (s->dead.load(std::memory_order_acquire)) v.atEnd = true;
      break;  // the worker is behind
    }
    const RingBlock& b = s->ring[read % ringBlocks];
    // Retires a block from before the last seek, or one fully read. The release store hands its
    // slot back to the writer.
    if (b.serial != v.streamSerial || v.blockOffset >= b.frames) {
      const bool ends = b.serial == v.streamSerial && b.last;
      s->ringRead.store(read + 1, std::memory_order_release);
      v.blockOffset = 0;
      if (ends && !repeat) {
        v.atEnd = true;
        break;
      }
      continue;
    }
    const long k = std::min<long>(frames - got, b.frames - v.blockOffset);
    toStereo(s, b.data + static_cast<size_t>(v.blockOffset) * s->channels, dst + got * 2, k);
    v.blockOffset += static_cast<uint32_t>(k);
    v.pos = b.start + v.blockOffset;
    got += k;
  }
  return got;
}

long fetch(Voice& v, float* dst, long frames, bool repeat) {
  return v.sound->streamed ? fetchStream(v, dst, frames, repeat) : fetchMemory(v, dst, frames, repeat);
}

// Fills v.out with up to `frames` frames at the channel's rate converted to the output rate.
int produce(Voice& v, int frames, double ratio, bool repeat) {
  int produced = 0;
  while (produced < frames) {
    if (v.inCount == 0) {
      if (v.atEnd) break;
      // For example, a 44100 Hz channel gives a ratio of about 1.0884. 256 output frames still
      // wanted then ask for ceil(235.2) + 8 = 244 input frames, capped at inputFrames.
      long want = ratio == 1.0 ? frames - produced
                               : static_cast<long>(std::ceil((frames - produced) / ratio)) + 8;
      want = std::min<long>(want, inputFrames);
      v.inStart = 0;
      v.inCount = static_cast<int>(fetch(v, v.in, want, repeat));
      if (v.inCount == 0) break;
    }
    if (ratio == 1.0) {
      const int k = std::min(v.inCount, frames - produced);
      std::memcpy(v.out + produced * 2, v.in + v.inStart * 2, sizeof(float) * 2 * k);
      v.inStart += k;
      v.inCount -= k;
      produced += k;
      // The next resampled stretch then starts from a reset converter, not from stale state.
      v.srcPrimed = false;
      continue;
    }
    if (!v.srcPrimed) {
      src_reset(v.src);
      v.srcPrimed = true;
    }
    SRC_DATA data;
    data.data_in = v.in + v.inStart * 2;
    data.input_frames = v.inCount;
    data.data_out = v.out + produced * 2;
    data.output_frames = frames - produced;
    data.end_of_input = 0;
    data.src_ratio = ratio;
    // An error, or a call that neither used input nor made output, ends the block instead of
    // spinning.
    if (src_process(v.src, &data) != 0) break;
    v.inStart += static_cast<int>(data.input_frames_used);
    v.inCount -= static_cast<int>(data.input_frames_used);
    produced += static_cast<int>(data.output_frames_gen);
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
  }
  return produced;
}

uint32_t publishedPosition(const Voice& v) {
  // Frames still held in v.in are not played yet. If the loop has wrapped, e.g. length 1000, pos
  // 10 and inCount 30, p = -20 becomes 980.
  int64_t p = static_cast<int64_t>(v.pos) - v.inCount;
  const uint32_t length = v.sound->length;
  if (p < 0 && length > 0) p += length;  // the held input wraps round the loop point
  return static_cast<uint32_t>(std::max<int64_t>(p, 0));
}

void mixVoice(Engine& e, int i, float* mix, int frames) {
  Control& c = e.controls[i];
  Voice& v = e.voices[i];
  const uint32_t gen = c.gen.load(std::memory_order_acquire);
  // A new generation means a new channel in this slot. The old voice ends, and holding and seenGen
  // tell the control side what the mixer now uses.
  if (gen != v.gen) {
    endVoice(c, v);
    Sound* s = c.sound.load(std::memory_order_acquire);
    v.gen = gen;
    v.sound = s;
    v.src = c.resampler;
    v.playing = s != nullptr;
    v.glide = false;  // a fresh channel starts at its gain
    c.holding.store(s, std::memory_order_release);
    c.seenGen.store(gen, std::memory_order_release);
    // The start's own seek to 0, or any later one: applied whatever the serial, since an
    // earlier channel of this slot may already have taken the serial in.
    const uint64_t seek = c.seek.load(std::memory_order_acquire);
    v.seekSerial = static_cast<uint32_t>(seek >> 32);
    if (s) restartAt(v, static_cast<uint32_t>(seek));
  }
  if (!v.playing) return;
  // Only a stop aimed at this generation counts.
  if (c.stopGen.load(std::memory_order_acquire) == v.gen) {
    endVoice(c, v);
    return;
  }
  const uint64_t seek = c.seek.load(std::memory_order_acquire);
  // The upper 32 bits of the seek word are a serial, the lower 32 bits the target frame.
  if (static_cast<uint32_t>(seek >> 32) != v.seekSerial) {
    v.seekSerial = static_cast<uint32_t>(seek >> 32);
    restartAt(v, static_cast<uint32_t>(seek));
  }
  if (c.paused.load(std::memory_order_relaxed)) {
    // Zero gains make the first block after unpausing glide up from silence.
    v.gainL = v.gainR = 0;
    c.position.store(publishedPosition(v), std::memory_order_relaxed);
    return;
  }
  // Keeps the ratio within 1/256..256 (187.5 Hz to 12.288 MHz); a frequency of 0 or below plays at
  // the lowest rate.
  const double lowest = OF_AUDIO_OUTPUT_RATE / 256.0, highest = OF_AUDIO_OUTPUT_RATE * 256.0;
  const double frequency = std::max(lowest, std::min(highest, double(c.frequency.load(std::memory_order_relaxed))));
  const double ratio = OF_AUDIO_OUTPUT_RATE / frequency;
  const int produced = produce(v, frames, ratio, c.repeat.load(std::memory_order_relaxed));

  const float volume = c.volume.load(std::memory_order_relaxed);
  const float pan = std::max(0.0f, std::min(1.0f, c.pan.load(std::memory_order_relaxed)));
  // At centre both sides are at full volume, and off centre only the far side drops, e.g. pan 0.75
  // gives L 0.5 and R 1.
  const float targetL = volume * (pan <= 0.5f ? 1.0f : 2.0f * (1.0f - pan));
  const float targetR = volume * (pan >= 0.5f ? 1.0f : 2.0f * pan);
  // Gain changes glide over one block instead of clicking.
  if (!v.glide) {
    // A fresh channel starts at its target rather than gliding from the previous channel's gain.
    v.gainL = targetL;
    v.gainR = targetR;
    v.glide = true;
  }
  // The change is spread evenly over the produced frames. With nothing produced, the gain jumps to
  // its target.
  const float stepL = produced ? (targetL - v.gainL) / produced : 0;
  const float stepR = produced ? (targetR - v.gainR) / produced : 0;
  for (int f = 0; f < produced; ++f) {
    v.gainL += stepL;
    v.gainR += stepR;
    mix[2 * f] += v.out[2 * f] * v.gainL;
    mix[2 * f + 1] += v.out[2 * f + 1] * v.gainR;
  }
  v.gainL = targetL;
  v.gainR = targetR;
  c.position.store(publishedPosition(v), std::memory_order_relaxed);
  // Ends only once the source is exhausted and no fetched input is left unconverted.
  if (v.atEnd && v.inCount == 0) endVoice(c, v);
}

}  // namespace

void mixBlock(Engine& e, float* out, int frames) {
  // Pairs with the spectrum reader's release increment, so a finished history read comes before
  // this block overwrites it.
  e.historyReads.load(std::memory_order_acquire);
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int i = 0; i < e.channelCount; ++i) mixVoice(e, i, out, frames);
  const float volume = e.masterVolume.load(std::memory_order_relaxed);
  const uint64_t written = e.written.load(std::memory_order_relaxed);
  for (int f = 0; f < frames; ++f) {
    out[2 * f] *= volume;
    out[2 * f + 1] *= volume;
    // History keeps only the left channel, after master volume. The mask needs historyFrames to be
    // a power of two.
    e.history[(written + f) & (historyFrames - 1)] = out[2 * f];
  }
  // Readers that see the new count also see its history.
  e.written.store(written + frames, std::memory_order_release);
}

void mix(Engine& e, float* out, int frames) {
  while (frames > 0) {
    // produce writes up to `frames` frames into v.out, so blocks cap that at blockFrames.
    const int n = std::min(frames, blockFrames);
    mixBlock(e, out, n);
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace audioEngine
