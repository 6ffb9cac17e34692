#include "sound/engine.h"

#include <kiss_fftr.h>
#include <samplerate.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sound/decoder.h"
#include "sound/pulseOutput.h"
#include "utils/log.h"

// Threads and what each one calls:
// - The API thread (the program's main thread) makes every ofAudio* call. It alone reads and
//   writes the engine's main-side tables (the sound table, the channel records, the retired
//   list), creates sounds and frees them. It tells the mixer what to do only through the atomics
//   of each channel's Control (start = sound then generation, stop, seek, parameters), and the
//   channel's resampler, made before its first start and published by that start.
// - The output thread (PulseAudio's mainloop thread, the null output's thread, or the API thread
//   itself inside ofAudioSystemStep) runs mix(). It alone touches the Voices and the spectrum
//   history, and reports back through atomics only: position, the generation it has picked up,
//   the sound it holds, the generation that ended, frames written and heard. It never
//   allocates, frees, blocks, does file I/O or logs.
// - Each memory sound has a decoding thread until it is decoded (a seek ahead of it moves it
//   there first; the mixer sets its `hurry` flag when it finds frames not yet decoded); each
//   stream has a thread for its whole life that fills its ring of blocks ahead of the mixer.
//   They publish their frames with release stores; the API thread joins them when the sound is
//   freed.
// A released sound is freed by the API thread only once every channel's mixer side has picked
// up its latest start and no longer holds the sound.
// When the PulseAudio server goes away, its mainloop thread only marks the output lost. The API
// thread notices at its next call, closes the output (joining that thread, so the mixer never
// runs on two threads), starts the null output where the mix stopped and logs the one warning.

namespace {

constexpr int periodFrames = 512;      // null output frames per wake-up
constexpr int blockFrames = 1024;      // frames the mixer works on at a time
constexpr int inputFrames = 4096;      // resampler input held per channel
constexpr int historyFrames = 131072;  // heard-spectrum history (power of two)
constexpr int ringBlocks = 16;         // stream ring: blocks ...
constexpr int ringFrames = 2048;       // ... of this many frames
constexpr int maxSpectrum = 8192;
constexpr uint32_t chunkFrames = 8192;  // memory sound: frames decoded and published at a time
constexpr int decodeHeadSeconds = 10;    // memory sound: decoded at full speed, the rest ...
constexpr int decodePace = 32;           // ... at this many times real time

struct RingBlock {
  uint32_t serial = 0;  // the seek the block belongs to
  uint32_t start = 0;   // frame of the sound at data[0]
  uint32_t frames = 0;
  bool last = false;  // the sound ends with this block
  float data[ringFrames * 2];
};

struct Sound {
  // Fixed at creation.
  bool streamed = false;
  int channels = 0;  // 1 or 2
  int rate = 0;
  uint32_t length = 0;
  std::unique_ptr<ofAudioDecoder> decoder;
  std::thread worker;
  std::atomic<bool> quit{false};
  std::mutex wakeLock;
  std::condition_variable wake;

  // Memory: PCM in chunks of chunkFrames, each published by its flag once decoded. Frames from
  // `end` on are never played: it moves back to where a read failed (damage). `want` (serial << 32
  // | chunk) is where playback needs frames next; `complete` once decoding stopped.
  std::unique_ptr<int16_t[]> pcm;
  std::unique_ptr<std::atomic<bool>[]> ready;
  uint32_t chunks = 0;
  std::atomic<uint32_t> end{0};
  std::atomic<uint64_t> want{0};
  std::atomic<bool> hurry{false};  // someone waits for frames: decode at full speed
  std::atomic<bool> complete{false};

  // Stream: blocks [ringRead, ringWrite) are filled; the worker writes, the mixer reads.
  std::unique_ptr<RingBlock[]> ring;
  std::atomic<uint32_t> ringWrite{0};
  std::atomic<uint32_t> ringRead{0};
  std::atomic<uint64_t> request{0};  // serial << 32 | frame the worker decodes from
  std::atomic<uint32_t> appliedSerial{0};
  std::atomic<bool> dead{false};  // nothing at all decodes

  // API thread only.
  uint32_t serial = 0;
  bool fresh = true;  // a stream not yet played: its ring already holds the start
  int streamSlot = -1;
};

// Per channel: written by the API thread and read by the mixer, or the other way round.
struct Control {
  std::atomic<uint32_t> gen{0};
  std::atomic<Sound*> sound{nullptr};
  std::atomic<uint32_t> stopGen{0};
  std::atomic<uint64_t> seek{0};  // serial << 32 | frame
  std::atomic<float> volume{1};
  std::atomic<float> pan{0.5f};
  std::atomic<float> frequency{0};
  std::atomic<bool> repeat{false};
  std::atomic<bool> paused{false};
  // Made by the API thread before the channel's first start, so that only channels in use pay
  // for one; the mixer takes it up with the start.
  SRC_STATE* resampler = nullptr;
  // Written by the mixer.
  std::atomic<uint32_t> seenGen{0};
  std::atomic<uint32_t> endedGen{0};
  std::atomic<Sound*> holding{nullptr};
  std::atomic<uint32_t> position{0};
};

// Per channel, API thread only.
struct Record {
  uint32_t gen = 0;
  bool active = false;
  Sound* sound = nullptr;
  uint64_t started = 0;
  uint32_t seekSerial = 0;
};

// Per channel, mixer only.
struct Voice {
  uint32_t gen = 0;
  Sound* sound = nullptr;
  bool playing = false;
  uint32_t seekSerial = 0;
  uint32_t streamSerial = 0;
  uint32_t blockOffset = 0;
  uint64_t pos = 0;  // next frame of the sound to fetch
  bool atEnd = false;
  float in[inputFrames * 2];
  int inStart = 0, inCount = 0;
  SRC_STATE* src = nullptr;
  bool srcPrimed = false;
  float gainL = 0, gainR = 0;
  bool glide = false;
  float out[blockFrames * 2];
};

struct SoundSlot {
  Sound* sound = nullptr;
  uint32_t gen = 0;
};

struct Engine {
  uint16_t serial = 0;
  bool initialised = false;
  int outputKind = OF_AUDIO_OUTPUT_NULL;
  int channelCount = OF_AUDIO_MAX_CHANNELS;

  // API thread.
  std::vector<SoundSlot> sounds;
  std::vector<Sound*> retired;
  Record records[OF_AUDIO_MAX_CHANNELS];
  uint64_t startCounter = 0;

  Control controls[OF_AUDIO_MAX_CHANNELS];
  std::atomic<float> masterVolume{1};

  // Mixer.
  Voice voices[OF_AUDIO_MAX_CHANNELS];
  float master[blockFrames * 2];
  std::unique_ptr<float[]> history;
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> heard{0};
  // Bumped (release) after every spectrum read of the history and taken in (acquire) before the
  // mixer writes it, so that the mixer's later overwrite of a slot read long before is ordered
  // after that read even when the API thread does nothing else but read.
  std::atomic<uint64_t> historyReads{0};

  // Outputs.
  ofAudioPulseOutput* pulse = nullptr;
  std::thread nullThread;
  std::atomic<bool> quit{false};

  // Spectrum, API thread: plans and windows cached per size (2^7 .. 2^14 values).
  kiss_fftr_cfg plans[15] = {};
  std::vector<float> windows[15];
  float fftIn[2 * maxSpectrum];
  kiss_fft_cpx fftOut[maxSpectrum + 1];
};

// Constant-initialised, so the exit path can reach it at any time.
struct {
  uint16_t serial = 0;
  Engine* engine = nullptr;
  int outputKind = OF_AUDIO_OUTPUT_AUTO;
} AUDIO;

// ---------------------------------------------------------------------------------------------
// Decoding threads.

// The first chunk from `from` on, round the end back to the start, that is not decoded yet and
// lies before `endChunk`; `endChunk` when there is none.
uint32_t firstUndecoded(const Sound* s, uint32_t from, uint32_t endChunk) {
  for (uint32_t k = 0; k < endChunk; ++k) {
    const uint32_t c = (from + k) % endChunk;
    if (!s->ready[c].load(std::memory_order_relaxed)) return c;
  }
  return endChunk;
}

// Decodes the sound chunk by chunk from the start. A seek ahead of the decoder moves it there
// first; the chunks it skipped are filled in afterwards.
// Decoding ahead is background work: at full speed and priority a long file would take a core
// from the program for seconds after loading, its first frames included. So past its first
// seconds a sound decodes at a few dozen times real time, at a lower priority, unless a channel
// or the stepped output is waiting for frames.
void decodeIntoMemory(Sound* s) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
  std::unique_ptr<float[]> buf(new float[static_cast<size_t>(chunkFrames) * s->channels]);
  const uint64_t headFrames = uint64_t(decodeHeadSeconds) * s->rate;
  const auto pause =
      std::chrono::microseconds(1000000ll * chunkFrames / (int64_t(s->rate) * decodePace));
  uint64_t decodedFrames = 0;
  uint32_t at = 0;         // the chunk the decoder is positioned at
  uint32_t wantSeen = 0;   // serial of the last seek taken in
  bool canSeek = true;
  while (!s->quit.load(std::memory_order_relaxed)) {
    if (decodedFrames > headFrames && !s->hurry.exchange(false, std::memory_order_relaxed)) {
      // A seek or the sound's release wakes it early.
      std::unique_lock<std::mutex> lock(s->wakeLock);
      s->wake.wait_for(lock, pause, [s, wantSeen] {
        return s->quit.load(std::memory_order_relaxed) ||
               static_cast<uint32_t>(s->want.load(std::memory_order_relaxed) >> 32) != wantSeen;
      });
      if (s->quit.load(std::memory_order_relaxed)) break;
    }
    const uint32_t end = s->end.load(std::memory_order_relaxed);
    const uint32_t endChunk = (end + chunkFrames - 1) / chunkFrames;
    uint32_t next = at;
    const uint64_t want = s->want.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(want >> 32) != wantSeen) {
      wantSeen = static_cast<uint32_t>(want >> 32);
      if (canSeek) next = static_cast<uint32_t>(want);
    }
    if (next >= endChunk || s->ready[next].load(std::memory_order_relaxed))
      next = canSeek ? firstUndecoded(s, next, endChunk) : next;
    if (next >= endChunk) {
      // All decoded, unless a failed seek left chunks behind: the sound ends at the first of them.
      const uint32_t gap = firstUndecoded(s, 0, endChunk);
      if (gap < endChunk) s->end.store(gap * chunkFrames, std::memory_order_release);
      break;
    }
    if (next != at && !s->decoder->seek(uint64_t(next) * chunkFrames)) {
      canSeek = false;  // carry on in file order
      next = at;
    }
    const uint32_t first = next * chunkFrames;
    const long frames = std::min<long>(chunkFrames, end - first);
    const long got = std::max(0L, s->decoder->read(buf.get(), frames));
    decodedFrames += static_cast<uint64_t>(got);
    at = next + 1;
    if (s->ready[next].load(std::memory_order_relaxed)) continue;  // passed over in file order
    int16_t* dst = s->pcm.get() + static_cast<size_t>(first) * s->channels;
    for (long i = 0; i < got * s->channels; ++i) {
      const float v = std::round(buf[i] * 32767.0f);
      dst[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
    }
    // A short read is damage the decoder could not get past: the sound ends there.
    if (got < frames) s->end.store(first + static_cast<uint32_t>(got), std::memory_order_release);
    s->ready[next].store(true, std::memory_order_release);
  }
  s->decoder.reset();
  s->complete.store(true, std::memory_order_release);
}

// Decodes the stream round and round (the block that ends the sound is marked), restarting
// wherever the API thread asks.
void decodeStream(Sound* s) {
  uint32_t serial = 0, pos = 0;
  uint32_t write = 0;
  while (!s->quit.load(std::memory_order_acquire)) {
    const uint64_t req = s->request.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(req >> 32) != serial) {
      serial = static_cast<uint32_t>(req >> 32);
      pos = static_cast<uint32_t>(req);
      if (pos >= s->length || !s->decoder->seek(pos)) pos = s->length;
      s->dead.store(false, std::memory_order_relaxed);
      s->appliedSerial.store(serial, std::memory_order_release);
    }
    const uint32_t read = s->ringRead.load(std::memory_order_acquire);
    if (write - read >= static_cast<uint32_t>(ringBlocks) || s->dead.load(std::memory_order_relaxed)) {
      std::unique_lock<std::mutex> lock(s->wakeLock);
      s->wake.wait_for(lock, std::chrono::milliseconds(4));
      continue;
    }
    RingBlock& b = s->ring[write % ringBlocks];
    long got = 0;
    if (pos < s->length) got = s->decoder->read(b.data, std::min<long>(ringFrames, s->length - pos));
    if (got < 0) got = 0;
    if (got == 0 && pos == 0) {
      s->dead.store(true, std::memory_order_release);  // nothing decodes: stop here
      continue;
    }
    b.serial = serial;
    b.start = pos;
    b.frames = static_cast<uint32_t>(got);
    b.last = got < ringFrames || pos + got >= s->length;
    pos = b.last ? 0 : pos + static_cast<uint32_t>(got);
    if (b.last) s->decoder->seek(0);
    ++write;
    s->ringWrite.store(write, std::memory_order_release);
  }
}

void wakeWorker(Sound* s) {
  std::lock_guard<std::mutex> lock(s->wakeLock);
  s->wake.notify_all();
}

void freeSound(Sound* s) {
  s->quit.store(true, std::memory_order_release);
  wakeWorker(s);
  if (s->worker.joinable()) s->worker.join();
  delete s;
}

// ---------------------------------------------------------------------------------------------
// The mixer (output thread).

void endVoice(Control& c, Voice& v) {
  if (v.playing) c.endedGen.store(v.gen, std::memory_order_release);
  v.playing = false;
  v.sound = nullptr;
  c.holding.store(nullptr, std::memory_order_release);
}

void restartAt(Voice& v, uint32_t frame) {
  v.pos = frame;
  v.inCount = 0;
  v.inStart = 0;
  v.blockOffset = 0;
  v.srcPrimed = false;
  v.atEnd = false;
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

// Fills v.out with up to `frames` frames at the channel's rate converted to the output rate.
int produce(Voice& v, int frames, double ratio, bool repeat) {
  int produced = 0;
  while (produced < frames) {
    if (v.inCount == 0) {
      if (v.atEnd) break;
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
    if (src_process(v.src, &data) != 0) break;
    v.inStart += static_cast<int>(data.input_frames_used);
    v.inCount -= static_cast<int>(data.input_frames_used);
    produced += static_cast<int>(data.output_frames_gen);
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
  }
  return produced;
}

uint32_t publishedPosition(const Voice& v) {
  int64_t p = static_cast<int64_t>(v.pos) - v.inCount;
  const uint32_t length = v.sound->length;
  if (p < 0 && length > 0) p += length;  // the held input wraps round the loop point
  return static_cast<uint32_t>(std::max<int64_t>(p, 0));
}

void mixVoice(Engine& e, int i, float* mix, int frames) {
  Control& c = e.controls[i];
  Voice& v = e.voices[i];
  const uint32_t gen = c.gen.load(std::memory_order_acquire);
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
  if (c.stopGen.load(std::memory_order_acquire) == v.gen) {
    endVoice(c, v);
    return;
  }
  const uint64_t seek = c.seek.load(std::memory_order_acquire);
  if (static_cast<uint32_t>(seek >> 32) != v.seekSerial) {
    v.seekSerial = static_cast<uint32_t>(seek >> 32);
    restartAt(v, static_cast<uint32_t>(seek));
  }
  if (c.paused.load(std::memory_order_relaxed)) {
    v.gainL = v.gainR = 0;
    c.position.store(publishedPosition(v), std::memory_order_relaxed);
    return;
  }
  const double lowest = OF_AUDIO_OUTPUT_RATE / 256.0, highest = OF_AUDIO_OUTPUT_RATE * 256.0;
  const double frequency = std::max(lowest, std::min(highest, double(c.frequency.load(std::memory_order_relaxed))));
  const double ratio = OF_AUDIO_OUTPUT_RATE / frequency;
  const int produced = produce(v, frames, ratio, c.repeat.load(std::memory_order_relaxed));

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
  if (v.atEnd && v.inCount == 0) endVoice(c, v);
}

void mixBlock(Engine& e, float* out, int frames) {
  e.historyReads.load(std::memory_order_acquire);
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int i = 0; i < e.channelCount; ++i) mixVoice(e, i, out, frames);
  const float volume = e.masterVolume.load(std::memory_order_relaxed);
  const uint64_t written = e.written.load(std::memory_order_relaxed);
  for (int f = 0; f < frames; ++f) {
    out[2 * f] *= volume;
    out[2 * f + 1] *= volume;
    e.history[(written + f) & (historyFrames - 1)] = out[2 * f];
  }
  e.written.store(written + frames, std::memory_order_release);
}

void mix(Engine& e, float* out, int frames) {
  while (frames > 0) {
    const int n = std::min(frames, blockFrames);
    mixBlock(e, out, n);
    out += 2 * n;
    frames -= n;
  }
}

void renderToOutput(void* user, float* out, int frames) { mix(*static_cast<Engine*>(user), out, frames); }

// Renders one period per wake-up against the monotonic clock from `start` on (a start in the
// recent past is caught up at once); the frames before the period being rendered count as heard.
void runNullOutput(Engine* e, std::chrono::steady_clock::time_point start) {
  using clock = std::chrono::steady_clock;
  std::unique_ptr<float[]> buf(new float[periodFrames * 2]);
  uint64_t frames = e->written.load(std::memory_order_acquire), sinceStart = 0;
  while (!e->quit.load(std::memory_order_acquire)) {
    e->heard.store(frames, std::memory_order_release);
    mix(*e, buf.get(), periodFrames);
    frames += periodFrames;
    sinceStart += periodFrames;
    const clock::time_point next =
        start + std::chrono::nanoseconds(sinceStart * 1000000000ull / OF_AUDIO_OUTPUT_RATE);
    const clock::time_point now = clock::now();
    if (now - next > std::chrono::seconds(1)) {  // far behind (machine suspended): start over
      start = now;
      sinceStart = 0;
      continue;
    }
    std::this_thread::sleep_until(next);
  }
}

// ---------------------------------------------------------------------------------------------
// API thread helpers.

uint16_t serialOf(uint64_t id) { return static_cast<uint16_t>(id >> 48); }
uint32_t slotOf(uint64_t id) { return static_cast<uint32_t>(id >> 32) & 0xFFFF; }
uint32_t genOf(uint64_t id) { return static_cast<uint32_t>(id); }
uint64_t makeId(uint16_t serial, uint32_t slot, uint32_t gen) {
  return (uint64_t(serial) << 48) | (uint64_t(slot & 0xFFFF) << 32) | gen;
}

Engine* engineOf(uint64_t id) {
  Engine* e = AUDIO.engine;
  if (!e || id == 0 || serialOf(id) != e->serial) return nullptr;
  return e;
}

// The server went away: the null output carries on from where the mix stopped, as if the music
// had gone on playing since the loss, and the loss is said once.
void fallBackToNull(Engine& e) {
  using clock = std::chrono::steady_clock;
  int64_t lostAt = 0;
  ofAudioPulseLost(e.pulse, &lostAt);
  ofAudioPulseClose(e.pulse);
  e.pulse = nullptr;
  e.outputKind = OF_AUDIO_OUTPUT_NULL;
  const clock::time_point now = clock::now();
  clock::time_point start{clock::duration(lostAt)};
  if (start > now || now - start > std::chrono::milliseconds(900)) start = now;
  e.nullThread = std::thread(runNullOutput, &e, start);
  ofLogMessage(OF_WARNING, "sound output lost: the PulseAudio server went away, playing on without sound");
}

// Every call but close checks the output first.
Engine* checkOutput(Engine* e) {
  if (e && e->pulse && ofAudioPulseLost(e->pulse, nullptr)) fallBackToNull(*e);
  return e;
}

Engine* liveEngine(uint64_t id) {
  Engine* e = checkOutput(engineOf(id));
  return e && e->initialised ? e : nullptr;
}

bool isSystemHandle(ofAudioSystem system) { return system.id == makeId(serialOf(system.id), 0, 0); }

// The system handle is the serial alone; the group handle the serial with the top slot.
Engine* systemEngine(ofAudioSystem system) {
  return isSystemHandle(system) ? checkOutput(engineOf(system.id)) : nullptr;
}

Sound* soundOf(ofAudioSound handle, Engine** engine = nullptr) {
  Engine* e = liveEngine(handle.id);
  if (!e || genOf(handle.id) == 0) return nullptr;
  const uint32_t slot = slotOf(handle.id);
  if (slot >= e->sounds.size() || e->sounds[slot].gen != genOf(handle.id)) return nullptr;
  if (engine) *engine = e;
  return e->sounds[slot].sound;
}

bool alive(Engine& e, int slot) {
  Record& r = e.records[slot];
  if (r.active && e.controls[slot].endedGen.load(std::memory_order_acquire) == r.gen) r.active = false;
  return r.active;
}

// The channel's slot when the handle names a channel still playing (paused or not), else -1.
int channelOf(ofAudioChannel handle, Engine** engine) {
  Engine* e = liveEngine(handle.id);
  if (!e || genOf(handle.id) == 0) return -1;
  const int slot = static_cast<int>(slotOf(handle.id));
  if (slot >= e->channelCount || e->records[slot].gen != genOf(handle.id) || !alive(*e, slot))
    return -1;
  *engine = e;
  return slot;
}

void stopSlot(Engine& e, int slot) {
  Record& r = e.records[slot];
  e.controls[slot].stopGen.store(r.gen, std::memory_order_release);
  r.active = false;
}

void freeRetired(Engine& e) {
  for (size_t k = 0; k < e.retired.size();) {
    Sound* s = e.retired[k];
    bool held = false;
    for (int i = 0; i < OF_AUDIO_MAX_CHANNELS && !held; ++i) {
      const Control& c = e.controls[i];
      held = c.seenGen.load(std::memory_order_acquire) != e.records[i].gen ||
             c.holding.load(std::memory_order_acquire) == s;
    }
    if (held) {
      ++k;
      continue;
    }
    freeSound(s);
    e.retired[k] = e.retired.back();
    e.retired.pop_back();
  }
}

// A memory sound's decoder moves to `frame` next unless it is decoded already.
void wantFrames(Sound* s, uint32_t frame) {
  const uint32_t serial = static_cast<uint32_t>(s->want.load(std::memory_order_relaxed) >> 32) + 1;
  s->want.store((uint64_t(serial) << 32) | (frame / chunkFrames), std::memory_order_release);
  wakeWorker(s);
}

// A stream's next frames come from `frame` on, under a new serial.
void requestStream(Sound* s, uint32_t frame) {
  ++s->serial;
  s->request.store((uint64_t(s->serial) << 32) | frame, std::memory_order_release);
  wakeWorker(s);
}

void seekSlot(Engine& e, int slot, uint32_t frame) {
  Record& r = e.records[slot];
  ++r.seekSerial;
  e.controls[slot].seek.store((uint64_t(r.seekSerial) << 32) | frame, std::memory_order_release);
  e.controls[slot].position.store(frame, std::memory_order_relaxed);
}

// Stepped output: waits until what the next block can need is decoded.
void waitForDecoders(Engine& e) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const SoundSlot& slot : e.sounds) {
    Sound* s = slot.sound;
    if (!s) continue;
    for (;;) {
      bool ready;
      if (!s->streamed) {
        ready = s->complete.load(std::memory_order_acquire);
        s->hurry.store(true, std::memory_order_relaxed);
      } else {
        const uint32_t want = static_cast<uint32_t>(s->request.load(std::memory_order_acquire) >> 32);
        // Blocks of an earlier seek are dropped here, as the mixer would.
        uint32_t read = s->ringRead.load(std::memory_order_relaxed);
        const uint32_t write = s->ringWrite.load(std::memory_order_acquire);
        while (read != write && s->ring[read % ringBlocks].serial != want) ++read;
        s->ringRead.store(read, std::memory_order_release);
        ready = s->dead.load(std::memory_order_acquire) ||
                (s->appliedSerial.load(std::memory_order_acquire) == want &&
                 write - read >= static_cast<uint32_t>(ringBlocks));
      }
      if (ready || std::chrono::steady_clock::now() > deadline) break;
      if (s->streamed) wakeWorker(s);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

int outputKindFromEnvironment() {
  const char* v = std::getenv("LUMETRA_AUDIO_OUTPUT");
  const std::string kind = v ? v : "";
  if (kind == "pulse") return OF_AUDIO_OUTPUT_PULSE;
  if (kind == "null") return OF_AUDIO_OUTPUT_NULL;
  if (kind == "stepped") return OF_AUDIO_OUTPUT_STEPPED;
  return OF_AUDIO_OUTPUT_AUTO;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine.

void ofAudioSetOutputKind(int kind) { AUDIO.outputKind = kind; }

ofAudioResult ofAudioSystemCreate(ofAudioSystem* system) {
  if (!system) return OF_AUDIO_ERR_ARGUMENT;
  system->id = 0;
  if (AUDIO.engine) return OF_AUDIO_ERR_BUSY;
  Engine* e = new (std::nothrow) Engine;
  if (!e) return OF_AUDIO_ERR_MEMORY;
  if (++AUDIO.serial == 0) AUDIO.serial = 1;
  e->serial = AUDIO.serial;
  AUDIO.engine = e;
  system->id = makeId(e->serial, 0, 0);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemInit(ofAudioSystem system, int channels, int, void*) {
  Engine* e = systemEngine(system);
  if (!e || e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (channels < 1 || channels > OF_AUDIO_MAX_CHANNELS) return OF_AUDIO_ERR_ARGUMENT;
  e->channelCount = channels;
  e->history.reset(new float[historyFrames]());
  int kind = AUDIO.outputKind == OF_AUDIO_OUTPUT_AUTO ? outputKindFromEnvironment() : AUDIO.outputKind;
  if (kind == OF_AUDIO_OUTPUT_AUTO || kind == OF_AUDIO_OUTPUT_PULSE) {
    e->pulse = ofAudioPulseOpen(renderToOutput, e, &e->heard);
    kind = e->pulse ? OF_AUDIO_OUTPUT_PULSE : OF_AUDIO_OUTPUT_NULL;
  }
  e->outputKind = kind;
  if (kind == OF_AUDIO_OUTPUT_NULL)
    e->nullThread = std::thread(runNullOutput, e, std::chrono::steady_clock::now());
  e->initialised = true;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetMasterGroup(ofAudioSystem system, ofAudioGroup* group) {
  if (!group) return OF_AUDIO_ERR_ARGUMENT;
  Engine* e = systemEngine(system);
  group->id = e ? makeId(e->serial, 0xFFFF, 0) : 0;
  return e ? OF_AUDIO_OK : OF_AUDIO_ERR_HANDLE;
}

ofAudioResult ofAudioSystemUpdate(ofAudioSystem system) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  for (int i = 0; i < e->channelCount; ++i) alive(*e, i);
  freeRetired(*e);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemClose(ofAudioSystem system) {
  Engine* e = isSystemHandle(system) ? engineOf(system.id) : nullptr;
  if (!e) return OF_AUDIO_ERR_HANDLE;
  ofAudioPulseClose(e->pulse);
  e->pulse = nullptr;
  e->quit.store(true, std::memory_order_release);
  if (e->nullThread.joinable()) e->nullThread.join();
  for (SoundSlot& slot : e->sounds)
    if (slot.sound) freeSound(slot.sound);
  for (Sound* s : e->retired) freeSound(s);
  for (Control& c : e->controls)
    if (c.resampler) src_delete(c.resampler);
  for (kiss_fftr_cfg plan : e->plans) kiss_fftr_free(plan);
  AUDIO.engine = nullptr;
  delete e;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetOutputKind(ofAudioSystem system, int* kind) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !kind) return OF_AUDIO_ERR_HANDLE;
  *kind = e->outputKind;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetHeardFrames(ofAudioSystem system, uint64_t* frames) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !frames) return OF_AUDIO_ERR_HANDLE;
  *frames = e->heard.load(std::memory_order_acquire);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetChannelsPlaying(ofAudioSystem system, int* channels) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !channels) return OF_AUDIO_ERR_HANDLE;
  *channels = 0;
  for (int i = 0; i < e->channelCount; ++i) *channels += alive(*e, i);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemStep(ofAudioSystem system, float* out, int frames) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (e->outputKind != OF_AUDIO_OUTPUT_STEPPED || frames < 0) return OF_AUDIO_ERR_ARGUMENT;
  float* buf = e->master;
  while (frames > 0) {
    const int n = std::min(frames, blockFrames);
    waitForDecoders(*e);
    mix(*e, out ? out : buf, n);
    e->heard.store(e->written.load(std::memory_order_relaxed), std::memory_order_release);
    if (out) out += 2 * n;
    frames -= n;
  }
  return OF_AUDIO_OK;
}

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

// ---------------------------------------------------------------------------------------------
// Sounds.

ofAudioResult ofAudioSoundCreate(ofAudioSystem system, const char* path, int mode, ofAudioSound* sound) {
  if (!sound) return OF_AUDIO_ERR_ARGUMENT;
  sound->id = 0;
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (!path) return OF_AUDIO_ERR_ARGUMENT;
  std::unique_ptr<ofAudioDecoder> decoder = ofAudioOpenDecoder(path);
  if (!decoder) return OF_AUDIO_ERR_FILE;
  std::unique_ptr<Sound> s(new (std::nothrow) Sound);
  if (!s) return OF_AUDIO_ERR_MEMORY;
  s->streamed = (mode & OF_AUDIO_SOUND_STREAM) != 0;
  s->channels = decoder->channels;
  s->rate = decoder->rate;
  s->length = static_cast<uint32_t>(std::min<uint64_t>(decoder->length, 0xFFFFFFFFu));
  s->decoder = std::move(decoder);
  try {
    if (s->streamed) {
      s->ring.reset(new RingBlock[ringBlocks]);
      s->worker = std::thread(decodeStream, s.get());
    } else {
      s->chunks = static_cast<uint32_t>((uint64_t(s->length) + chunkFrames - 1) / chunkFrames);
      s->end.store(s->length, std::memory_order_relaxed);
      s->pcm.reset(new (std::nothrow) int16_t[static_cast<size_t>(s->length) * s->channels]);
      s->ready.reset(new (std::nothrow) std::atomic<bool>[s->chunks]());
      if (!s->pcm || !s->ready) return OF_AUDIO_ERR_MEMORY;
      s->worker = std::thread(decodeIntoMemory, s.get());
    }
  } catch (const std::exception&) {
    return OF_AUDIO_ERR_MEMORY;
  }
  size_t slot = 0;
  while (slot < e->sounds.size() && e->sounds[slot].sound) ++slot;
  if (slot == 0xFFFF) {
    freeSound(s.release());
    return OF_AUDIO_ERR_MEMORY;
  }
  if (slot == e->sounds.size()) e->sounds.emplace_back();
  SoundSlot& entry = e->sounds[slot];
  if (++entry.gen == 0) entry.gen = 1;
  entry.sound = s.release();
  sound->id = makeId(e->serial, static_cast<uint32_t>(slot), entry.gen);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSoundGetLength(ofAudioSound sound, unsigned* length, int unit) {
  Sound* s = soundOf(sound);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  if (!length || unit != OF_AUDIO_UNIT_FRAMES) return OF_AUDIO_ERR_ARGUMENT;
  *length = s->length;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSoundGetRate(ofAudioSound sound, float* rate) {
  Sound* s = soundOf(sound);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  if (!rate) return OF_AUDIO_ERR_ARGUMENT;
  *rate = static_cast<float>(s->rate);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSoundRelease(ofAudioSound sound) {
  Engine* e = nullptr;
  Sound* s = soundOf(sound, &e);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  for (int i = 0; i < e->channelCount; ++i)
    if (e->records[i].sound == s && alive(*e, i)) stopSlot(*e, i);
  for (Record& r : e->records)
    if (r.sound == s) r.sound = nullptr;
  e->sounds[slotOf(sound.id)].sound = nullptr;
  e->retired.push_back(s);
  freeRetired(*e);
  return OF_AUDIO_OK;
}

// ---------------------------------------------------------------------------------------------
// Channels.

ofAudioResult ofAudioSystemPlaySound(ofAudioSystem system, int channelIndex, ofAudioSound sound,
                                     bool paused, ofAudioChannel* channel) {
  if (channel) channel->id = 0;
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  Engine* owner = nullptr;
  Sound* s = soundOf(sound, &owner);
  if (!s || owner != e) return OF_AUDIO_ERR_HANDLE;
  if (channelIndex != OF_AUDIO_ANY_CHANNEL && (channelIndex < 0 || channelIndex >= e->channelCount))
    return OF_AUDIO_ERR_ARGUMENT;
  freeRetired(*e);

  if (s->streamed) {
    // A stream plays on one channel at a time: playing it again restarts it.
    if (s->streamSlot >= 0 && e->records[s->streamSlot].sound == s && alive(*e, s->streamSlot))
      stopSlot(*e, s->streamSlot);
    if (!s->fresh) requestStream(s, 0);
    s->fresh = false;
  } else {
    wantFrames(s, 0);
  }

  int slot = channelIndex;
  if (slot == OF_AUDIO_ANY_CHANNEL) {
    for (int i = 0; i < e->channelCount && slot < 0; ++i)
      if (!alive(*e, i)) slot = i;
    if (slot < 0) {  // all busy: the one started longest ago makes way
      slot = 0;
      for (int i = 1; i < e->channelCount; ++i)
        if (e->records[i].started < e->records[slot].started) slot = i;
    }
  }
  Record& r = e->records[slot];
  Control& c = e->controls[slot];
  if (!c.resampler) {
    int error = 0;
    c.resampler = src_new(SRC_SINC_FASTEST, 2, &error);
    if (!c.resampler) return OF_AUDIO_ERR_MEMORY;
  }
  c.volume.store(1.0f, std::memory_order_relaxed);
  c.pan.store(0.5f, std::memory_order_relaxed);
  c.frequency.store(static_cast<float>(s->rate), std::memory_order_relaxed);
  c.repeat.store(false, std::memory_order_relaxed);
  c.paused.store(paused, std::memory_order_relaxed);
  c.sound.store(s, std::memory_order_relaxed);
  seekSlot(*e, slot, 0);
  if (++r.gen == 0) r.gen = 1;
  c.gen.store(r.gen, std::memory_order_release);
  r.active = true;
  r.sound = s;
  r.started = ++e->startCounter;
  if (s->streamed) s->streamSlot = slot;
  if (channel) channel->id = makeId(e->serial, static_cast<uint32_t>(slot), r.gen);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelGetFrequency(ofAudioChannel channel, float* frequency) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (!frequency) return OF_AUDIO_ERR_ARGUMENT;
  *frequency = e->controls[slot].frequency.load(std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelSetVolume(ofAudioChannel channel, float volume) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (!std::isfinite(volume)) return OF_AUDIO_ERR_ARGUMENT;
  e->controls[slot].volume.store(volume, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelSetPan(ofAudioChannel channel, float pan) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (!std::isfinite(pan)) return OF_AUDIO_ERR_ARGUMENT;
  e->controls[slot].pan.store(pan, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelSetFrequency(ofAudioChannel channel, float frequency) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (!std::isfinite(frequency)) return OF_AUDIO_ERR_ARGUMENT;
  e->controls[slot].frequency.store(frequency, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelSetMode(ofAudioChannel channel, int mode) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (mode != OF_AUDIO_REPEAT_ON && mode != OF_AUDIO_REPEAT_OFF) return OF_AUDIO_ERR_ARGUMENT;
  e->controls[slot].repeat.store(mode == OF_AUDIO_REPEAT_ON, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelSetPaused(ofAudioChannel channel, bool paused) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  e->controls[slot].paused.store(paused, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelIsPlaying(ofAudioChannel channel, int* playing) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (playing) *playing = slot >= 0 ? 1 : 0;
  return slot >= 0 ? OF_AUDIO_OK : OF_AUDIO_ERR_HANDLE;
}

ofAudioResult ofAudioChannelGetPosition(ofAudioChannel channel, unsigned* position, int unit) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (!position || unit != OF_AUDIO_UNIT_FRAMES) return OF_AUDIO_ERR_ARGUMENT;
  *position = e->controls[slot].position.load(std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelSetPosition(ofAudioChannel channel, unsigned position, int unit) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  if (unit != OF_AUDIO_UNIT_FRAMES) return OF_AUDIO_ERR_ARGUMENT;
  Sound* s = e->records[slot].sound;
  if (s && s->streamed) requestStream(s, position);
  if (s && !s->streamed) wantFrames(s, position);
  seekSlot(*e, slot, position);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelStop(ofAudioChannel channel) {
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  stopSlot(*e, slot);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioGroupSetVolume(ofAudioGroup group, float volume) {
  Engine* e = liveEngine(group.id);
  if (!e || group.id != makeId(e->serial, 0xFFFF, 0)) return OF_AUDIO_ERR_HANDLE;
  if (!std::isfinite(volume)) return OF_AUDIO_ERR_ARGUMENT;
  e->masterVolume.store(volume, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioGroupStop(ofAudioGroup group) {
  Engine* e = liveEngine(group.id);
  if (!e || group.id != makeId(e->serial, 0xFFFF, 0)) return OF_AUDIO_ERR_HANDLE;
  for (int i = 0; i < e->channelCount; ++i)
    if (alive(*e, i)) stopSlot(*e, i);
  return OF_AUDIO_OK;
}
