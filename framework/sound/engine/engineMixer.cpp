#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/engine/engineInternal.h"

namespace audioEngine {
namespace {

// ---------------------------------------------------------------------------------------------
// The mixer (output thread).

// Hands a resampler back to the API thread; false when every slot is taken.
bool retire(Control& c, Resampler* r) {
  if (!r) return true;
  for (std::atomic<Resampler*>& slot : c.retired)
    if (!slot.load(std::memory_order_relaxed)) {
      slot.store(r, std::memory_order_release);
      return true;
    }
  return false;
}

int freeRetiredSlots(const Control& c) {
  int n = 0;
  for (const std::atomic<Resampler*>& slot : c.retired) n += slot.load(std::memory_order_relaxed) == nullptr;
  return n;
}

void endVoice(Control& c, Voice& v) {
  if (v.playing) c.endedGen.store(v.gen, std::memory_order_release);
  v.playing = false;
  v.sound = nullptr;
  v.queued = nullptr;
  v.switchFed = -1;
  if (retire(c, v.joining)) v.joining = nullptr;
  c.holding.store(nullptr, std::memory_order_release);
  c.holdingNext.store(nullptr, std::memory_order_seq_cst);
}

void restartAt(Voice& v, uint32_t frame) {
  v.switchFed = -1;
  v.pos = frame;
  v.blockOffset = 0;
  v.atEnd = false;
  v.fed = 0;
  v.anchorFed = 0;
  v.anchorFrame = frame;
  v.endFed = -1;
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
      if (repeat && end > 0 && v.pos != 0) {
        v.pos = 0;
        continue;
      }
      v.atEnd = true;
      break;
    }
    if (!ready) {  // not decoded yet
      s->hurry.store(true, std::memory_order_relaxed);
      break;
    }
    const uint64_t chunkEnd = std::min<uint64_t>(end, uint64_t(chunk + 1) * chunkFrames);
    const long k = std::min<long>(frames - got, chunkEnd - v.pos);
    const int16_t* src = s->pcm.get() + v.pos * s->channels;
    float* out = dst + got * 2;
    if (s->channels == 2) {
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
    const uint32_t read = s->ringRead.load(std::memory_order_relaxed);
    if (read == s->ringWrite.load(std::memory_order_acquire)) {
      if (s->dead.load(std::memory_order_acquire)) v.atEnd = true;
      break;  // the worker is behind
    }
    const RingBlock& b = s->ring[read % ringBlocks];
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

// Whether the queued sound can go on in the feed: it has the sound's rate, or its own resampler.
bool canFollow(const Voice& v) {
  return v.queued->rate == v.sound->rate || (v.joining && v.joining->queueGen == v.queuedGen);
}

// A queued sound of another rate is in the feed, its resampler not yet switched to.
bool switching(const Voice& v) {
  return v.switchFed >= 0 && v.joining && v.joining->queueGen == v.switchGen;
}

// The queued sound goes on in the feed where the sound ended; its generation takes over once the
// frame is heard (see mixVoice).
void followWith(Voice& v) {
  v.prevLength = v.sound->length;
  v.sound = v.queued;
  v.switchFed = v.fed;
  v.switchGen = v.queuedGen;
  v.takenQueueGen = v.queuedGen;
  v.queued = nullptr;
  v.pos = 0;
  v.blockOffset = 0;
  v.atEnd = false;
  if (v.sound->streamed)
    v.streamSerial = static_cast<uint32_t>(v.sound->request.load(std::memory_order_acquire) >> 32);
}

// Fetches the sound into the feed up to (not including) frame `upTo`; after the sound's end the
// feed goes on with silence, which a converter needs to finish. Returns the frames fed, fewer
// than asked when the decoder is behind.
int64_t fill(Voice& v, int64_t upTo, bool repeat) {
  while (v.fed < upTo) {
    float* dst = v.feed + (v.fed % feedFrames) * 2;
    const long room = static_cast<long>(std::min<int64_t>(upTo - v.fed, feedFrames - v.fed % feedFrames));
    if (v.endFed >= 0) {
      std::memset(dst, 0, sizeof(float) * 2 * room);
      v.fed += room;
      continue;
    }
    const long got = fetch(v, dst, room, repeat);
    if (got > 0) {
      v.fed += got;
      v.anchorFed = v.fed;
      v.anchorFrame = static_cast<uint32_t>(v.pos);
    }
    if (v.atEnd && v.queued && !repeat) {
      if (!canFollow(v)) break;  // its resampler is not taken up yet
      followWith(v);
      continue;
    }
    if (v.atEnd) {
      v.endFed = v.fed;
      continue;
    }
    if (got < room) break;
  }
  return v.fed;
}

// Frames [from, from + n) of the feed, where they lie in one piece in it; else null.
const float* feedAt(const Voice& v, int64_t from, int n) {
  if (from < 0 || from < v.fed - feedFrames || from + n > v.fed) return nullptr;
  if (from % feedFrames + n > feedFrames) return nullptr;
  return v.feed + (from % feedFrames) * 2;
}

// Copies frames [from, from + n) of the feed to dst: silence before the start, and where the
// feed has moved on.
void readFeed(const Voice& v, int64_t from, int n, float* dst) {
  if (const float* src = feedAt(v, from, n)) {
    std::memcpy(dst, src, sizeof(float) * 2 * n);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int64_t k = from + i;
    if (k < 0 || k < v.fed - feedFrames || k >= v.fed) {
      dst[2 * i] = dst[2 * i + 1] = 0;
    } else {
      dst[2 * i] = v.feed[(k % feedFrames) * 2];
      dst[2 * i + 1] = v.feed[(k % feedFrames) * 2 + 1];
    }
  }
}

// Input frame of the feed that a resampler's next output plays.
double heardFrame(const Resampler& r) { return r.origin + r.produced / r.ratio; }

// Output frames a resampler still makes before the sound's end (or before a queued sound of
// another rate); a large number before it is known.
int64_t framesLeft(const Voice& v, const Resampler& r) {
  const int64_t end = switching(v) ? v.switchFed : v.endFed;
  if (end < 0) return INT64_MAX;
  return static_cast<int64_t>(std::ceil((end - r.origin) * r.ratio - 1e-9)) - static_cast<int64_t>(r.produced);
}

// Puts a resampler's next output at input frame `frame` of the feed. It is fed from `lead` frames
// before that frame, so that its filter has the input before the frame too, and what it gives
// out before the frame (what it still holds of earlier input, or of its priming's silence) is
// dropped; so a used resampler starts over as a fresh one does.
void startAt(Resampler& r, double frame) {
  r.next = static_cast<int64_t>(std::llround(frame - r.lead));
  r.skip = r.soxr ? std::llround((r.fedTotal + frame - r.next) * r.ratio) - r.madeTotal : 0;
  r.origin = r.soxr ? frame : static_cast<double>(r.next);
  r.produced = 0;
  r.outStart = r.outCount = 0;
}

// Up to `frames` output frames from one resampler into dst; fewer when the decoder is behind or
// the sound ends.
int render(Voice& v, Resampler& r, float* dst, int frames, bool repeat) {
  int made = 0;
  while (made < frames) {
    const int64_t left = framesLeft(v, r);
    if (left <= 0) break;
    if (!r.soxr) {  // frames pass through
      const int want = static_cast<int>(std::min<int64_t>(frames - made, left));
      const int64_t have = fill(v, r.next + want, repeat) - r.next;
      // Filling may have found the join to a queued sound of another rate.
      const int k = static_cast<int>(std::min<int64_t>({want, have, framesLeft(v, r)}));
      if (k <= 0) break;
      readFeed(v, r.next, k, dst + made * 2);
      r.next += k;
      r.produced += k;
      made += k;
      continue;
    }
    if (r.outCount == 0) {
      if (fill(v, r.next + r.chunk, repeat) < r.next + r.chunk) break;
      const float* in = feedAt(v, r.next, r.chunk);
      if (!in) {
        readFeed(v, r.next, r.chunk, v.chunk);
        in = v.chunk;
      }
      float* __restrict inL = r.in;
      float* __restrict inR = r.in + r.chunk;
      for (int f = 0; f < r.chunk; ++f) {
        inL[f] = in[2 * f];
        inR[f] = in[2 * f + 1];
      }
      const float* ins[2] = {inL, inR};
      float* outs[2] = {r.out, r.out + r.outCapacity};
      size_t got = 0;
      soxr_process(r.soxr, ins, r.chunk, nullptr, outs, r.outCapacity, &got);
      r.next += r.chunk;
      r.fedTotal += r.chunk;
      r.madeTotal += static_cast<int64_t>(got);
      r.outStart = 0;
      r.outCount = static_cast<int>(got);
      continue;
    }
    if (r.skip > 0) {
      const int k = static_cast<int>(std::min<int64_t>(r.skip, r.outCount));
      r.outStart += k;
      r.outCount -= k;
      r.skip -= k;
      continue;
    }
    const int k = static_cast<int>(std::min<int64_t>(std::min(frames - made, r.outCount), left));
    const float* __restrict outL = r.out + r.outStart;
    const float* __restrict outR = r.out + r.outCapacity + r.outStart;
    float* __restrict to = dst + made * 2;
    for (int f = 0; f < k; ++f) {
      to[2 * f] = outL[f];
      to[2 * f + 1] = outR[f];
    }
    r.outStart += k;
    r.outCount -= k;
    r.produced += k;
    made += k;
  }
  return made;
}

// A start or seek: the voice starts over at `frame`, with the resampler published for a new rate
// at or before this seek if there is one, else with the one it has.
void restart(Control& c, Voice& v, uint32_t frame) {
  restartAt(v, frame);
  if (v.held && static_cast<int32_t>(v.held->seekSerial - v.seekSerial) <= 0) {
    retire(c, v.current);
    retire(c, v.fading);
    v.current = v.held;
    v.fading = v.held = nullptr;
  } else if (v.fading) {
    retire(c, v.fading);
    v.fading = nullptr;
  }
  if (v.current) startAt(*v.current, 0);
}

// The sound before a queued one of another rate has been heard to its end: the queued sound's
// resampler takes over from its first frame.
void join(Control& c, Voice& v) {
  retire(c, v.fading);
  retire(c, v.current);
  v.fading = nullptr;
  v.current = v.joining;
  v.joining = nullptr;
  startAt(*v.current, static_cast<double>(v.switchFed));
}

// The voice's output for this block: the current resampler, crossfaded from the one before while
// a change of rate is new, and switched at the join to a queued sound of another rate.
int produce(Control& c, Voice& v, int frames, bool repeat) {
  if (!v.current) return 0;
  int made = render(v, *v.current, v.out, frames, repeat);
  if (switching(v) && framesLeft(v, *v.current) <= 0) {
    join(c, v);
    made += render(v, *v.current, v.out + 2 * made, frames - made, repeat);
  }
  if (!v.fading) return made;
  const int k = std::min(made, fadeFrames - v.fadeDone);
  const int old = render(v, *v.fading, v.fadeOut, k, repeat);
  for (int f = 0; f < k; ++f) {
    const float w = static_cast<float>(v.fadeDone + f + 1) / (fadeFrames + 1);
    const float l = f < old ? v.fadeOut[2 * f] : 0, r = f < old ? v.fadeOut[2 * f + 1] : 0;
    v.out[2 * f] = v.out[2 * f] * w + l * (1 - w);
    v.out[2 * f + 1] = v.out[2 * f + 1] * w + r * (1 - w);
  }
  v.fadeDone += k;
  return made;
}

uint32_t publishedPosition(const Voice& v) {
  if (!v.current) return v.anchorFrame;
  const int64_t heard = static_cast<int64_t>(std::floor(heardFrame(*v.current) + 1e-9));
  if (v.switchFed >= 0 && heard < v.switchFed)  // the sound before a queued one is still heard
    return static_cast<uint32_t>(std::max<int64_t>(0, int64_t(v.prevLength) - (v.switchFed - heard)));
  int64_t p = static_cast<int64_t>(v.anchorFrame) - (v.anchorFed - heard);
  const int64_t length = v.sound->length;
  if (p < 0 && length > 0) p = (p % length + length) % length;  // the feed wraps round the loop point
  return static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(p, length)));
}

// Takes up a resampler the API thread published; it is used at its seek, or at once for a change
// of rate. Left for a later block while the slots to hand old ones back are short.
void takePending(Control& c, Voice& v) {
  if (!c.pending.load(std::memory_order_relaxed) || freeRetiredSlots(c) < 3) return;
  Resampler* r = c.pending.exchange(nullptr, std::memory_order_acq_rel);
  if (!r) return;
  retire(c, v.held);
  v.held = r;
}

// The queued sound is heard: its generation is the channel's now, the one before ended.
void finishSwitch(Control& c, Voice& v) {
  v.prevGen = v.gen;
  v.gen = v.switchGen;
  v.switchFed = -1;
  c.holding.store(v.sound, std::memory_order_release);
  c.seenGen.store(v.gen, std::memory_order_release);
  c.endedGen.store(v.prevGen, std::memory_order_release);
}

// Takes up the resampler published for the sound queued under `gen` (0: none), if any; lets go of
// one for a queue dropped since.
void takeJoining(Control& c, Voice& v, uint32_t gen) {
  if (v.joining && v.joining->queueGen != gen && !switching(v) && retire(c, v.joining)) v.joining = nullptr;
  Resampler* r = c.nextResampler.load(std::memory_order_acquire);
  if (!r || r->queueGen != gen || gen == 0 || freeRetiredSlots(c) < 3) return;
  if (!c.nextResampler.compare_exchange_strong(r, nullptr, std::memory_order_acq_rel)) return;
  retire(c, v.joining);
  v.joining = r;
}

// Takes in the sound queued to follow, if any, for this block. The sound is published as held
// before it is checked again, so the API thread, which clears the queue before it frees a sound,
// never frees one the mixer may still switch to.
void takeQueue(Control& c, Voice& v) {
  v.queued = nullptr;
  const uint32_t gen = c.nextGen.load(std::memory_order_acquire);
  takeJoining(c, v, gen);
  if (gen == 0 || gen == v.takenQueueGen || gen == v.gen) return;
  Sound* s = c.nextSound.load(std::memory_order_seq_cst);
  c.holdingNext.store(s, std::memory_order_seq_cst);
  if (!s || c.nextSound.load(std::memory_order_seq_cst) != s ||
      c.nextGen.load(std::memory_order_acquire) != gen)
    return;
  v.queued = s;
  v.queuedGen = gen;
}

// Adds `frames` stereo frames of src to mix, the gains moving in even steps from (fromL, fromR)
// to (toL, toR) at the last frame. Each frame's gain is worked out on its own rather than summed
// step by step, so that the loop has no chain from one frame to the next and can be vectorised.
void addGliding(float* __restrict mix, const float* __restrict src, int frames, float fromL, float fromR,
                float toL, float toR) {
  if (frames <= 0) return;
  if (fromL == toL && fromR == toR) {
    for (int f = 0; f < frames; ++f) {
      mix[2 * f] += src[2 * f] * toL;
      mix[2 * f + 1] += src[2 * f + 1] * toR;
    }
    return;
  }
  const float stepL = (toL - fromL) / frames, stepR = (toR - fromR) / frames;
  for (int f = 0; f < frames; ++f) {
    const float k = static_cast<float>(f + 1);
    mix[2 * f] += src[2 * f] * (fromL + stepL * k);
    mix[2 * f + 1] += src[2 * f + 1] * (fromR + stepR * k);
  }
}

void mixVoice(Engine& e, int i, float* mix, int frames) {
  Control& c = e.controls[i];
  Voice& v = e.voices[i];
  const uint32_t gen = c.gen.load(std::memory_order_acquire);
  if (gen != v.startGen) {
    endVoice(c, v);
    Sound* s = c.sound.load(std::memory_order_acquire);
    v.startGen = gen;
    v.gen = gen;
    v.prevGen = 0;
    v.sound = s;
    v.playing = s != nullptr;
    v.glide = false;  // a fresh channel starts at its gain
    c.holding.store(s, std::memory_order_release);
    c.seenGen.store(gen, std::memory_order_release);
    // The start's own seek to 0, or any later one: applied whatever the serial, since an
    // earlier channel of this slot may already have taken the serial in.
    const uint64_t seek = c.seek.load(std::memory_order_acquire);
    v.seekSerial = static_cast<uint32_t>(seek >> 32);
    takePending(c, v);
    if (s) restart(c, v, static_cast<uint32_t>(seek));
  }
  if (!v.playing) return;
  takePending(c, v);
  const uint32_t stop = c.stopGen.load(std::memory_order_acquire);
  if (stop == v.gen || (v.prevGen && stop == v.prevGen)) {  // a stop may name the sound before a queued one
    endVoice(c, v);
    return;
  }
  takeQueue(c, v);
  const uint64_t seek = c.seek.load(std::memory_order_acquire);
  const bool seeking = static_cast<uint32_t>(seek >> 32) != v.seekSerial;
  if (seeking) {
    if (switching(v)) join(c, v);
    if (v.switchFed >= 0) finishSwitch(c, v);  // the queued sound is already in the feed
    v.seekSerial = static_cast<uint32_t>(seek >> 32);
    restart(c, v, static_cast<uint32_t>(seek));
  }
  // A channel at a frequency of 0 or below stands still like a paused one: silent, its
  // position held, still playing. A change of rate waits until it moves again.
  const float asked = c.frequency.load(std::memory_order_relaxed);
  if (c.paused.load(std::memory_order_relaxed) || !(asked > 0)) {
    v.gainL = v.gainR = 0;
    c.position.store(publishedPosition(v), std::memory_order_relaxed);
    return;
  }
  if (!seeking && v.held && v.held->seekSerial == v.seekSerial && !v.fading && v.current) {
    // A change of rate: the new resampler starts where the old one is heard.
    v.fading = v.current;
    v.current = v.held;
    v.held = nullptr;
    v.fadeDone = 0;
    startAt(*v.current, heardFrame(*v.fading));
  }
  const int produced = produce(c, v, frames, c.repeat.load(std::memory_order_relaxed));
  if (v.switchFed >= 0) {
    c.holding.store(v.sound, std::memory_order_release);
    if (v.current && heardFrame(*v.current) >= v.switchFed) finishSwitch(c, v);
  }
  if (v.fading && v.fadeDone >= fadeFrames && retire(c, v.fading)) v.fading = nullptr;

  const float volume = c.volume.load(std::memory_order_relaxed);
  const float pan = std::max(0.0f, std::min(1.0f, c.pan.load(std::memory_order_relaxed)));
  const float targetL = volume * (pan <= 0.5f ? 1.0f : 2.0f * (1.0f - pan));
  const float targetR = volume * (pan >= 0.5f ? 1.0f : 2.0f * pan);
  // Gain changes glide over one block instead of clicking.
  if (!v.glide) {
    v.gainL = targetL;
    v.gainR = targetR;
    v.glide = true;
  }
  addGliding(mix, v.out, produced, v.gainL, v.gainR, targetL, targetR);
  v.gainL = targetL;
  v.gainR = targetR;
  c.position.store(publishedPosition(v), std::memory_order_relaxed);
  // Ended once a block has gone past the sound's last frame: one that ends right where this block
  // ends reads playing until the next, whether its end was known ahead (a resampler reads past
  // it) or found by fetching past it, so every rate ends at the same point of the mix.
  if (v.current && framesLeft(v, *v.current) <= 0 && produced < frames) endVoice(c, v);
}

}  // namespace

void mixBlock(Engine& e, float* out, int frames, bool heard) {
  e.historyReads.load(std::memory_order_acquire);
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int i = 0; i < e.channelCount; ++i) mixVoice(e, i, out, frames);
  const float volume = e.masterVolume.load(std::memory_order_relaxed);
  const uint64_t written = e.written.load(std::memory_order_relaxed);
  int lastSound = -1;
  for (int f = 0; f < frames; ++f) {
    out[2 * f] *= volume;
    out[2 * f + 1] *= volume;
    e.history[(written + f) & (historyFrames - 1)] = out[2 * f];
    if (out[2 * f] != 0 || out[2 * f + 1] != 0) lastSound = f;
  }
  if (lastSound >= 0) e.soundEnd.store(written + lastSound + 1, std::memory_order_release);
  e.written.store(written + frames, std::memory_order_release);
  // What is heard, after the spectrum's copy; the stepped output's mix is no one's to hear.
  if (!heard) return;
  // Until the first sound, a change of level has nothing to click on: the first sample heard is
  // at the level set.
  const float to = e.outputVolume.load(std::memory_order_relaxed);
  if (!e.sounded) e.outputGain = to;
  e.sounded = e.sounded || lastSound >= 0;
  const float from = e.outputGain;
  if (from != 1 || to != 1) {
    for (int f = 0; f < frames; ++f) {
      const float gain = from + (to - from) * static_cast<float>(f + 1) / static_cast<float>(frames);
      out[2 * f] *= gain;
      out[2 * f + 1] *= gain;
    }
  }
  e.outputGain = to;
}

void mix(Engine& e, float* out, int frames, bool heard) {
  while (frames > 0) {
    const int n = std::min(frames, blockFrames);
    mixBlock(e, out, n, heard);
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace audioEngine
