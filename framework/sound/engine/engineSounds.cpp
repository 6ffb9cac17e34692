#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "sound/engine/engineInternal.h"
#include "utils/log.h"

namespace audioEngine {
namespace {

// ---------------------------------------------------------------------------------------------
// Decoding threads.

// The first of: damage the decoder passed over, or its end at `endedAt` (-1: not ended) before the
// sound's length.
void publishDamage(Sound* s, int64_t endedAt) {
  if (s->damagedAt.load(std::memory_order_relaxed) >= 0) return;
  if (s->decoder->damage >= 0) {
    s->damagedAt.store(s->decoder->damage, std::memory_order_release);
  } else if (endedAt >= 0 && endedAt < s->length) {
    s->endsEarly.store(true, std::memory_order_relaxed);
    s->damagedAt.store(endedAt, std::memory_order_release);
  }
}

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
    publishDamage(s, got < frames ? int64_t(first) + got : -1);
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
    const long want = std::min<long>(ringFrames, s->length - std::min(pos, s->length));
    if (want > 0) got = std::max(0L, s->decoder->read(b.data, want));
    if (got > 0 || pos > 0) publishDamage(s, got < want ? int64_t(pos) + got : -1);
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

}  // namespace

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

void freeRetired(Engine& e) {
  for (size_t k = 0; k < e.retired.size();) {
    Sound* s = e.retired[k];
    bool held = false;
    for (int i = 0; i < OF_AUDIO_MAX_CHANNELS && !held; ++i) {
      const Control& c = e.controls[i];
      held = c.seenGen.load(std::memory_order_acquire) != e.records[i].gen ||
             c.holding.load(std::memory_order_acquire) == s ||
             c.holdingNext.load(std::memory_order_seq_cst) == s;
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

namespace {

// A frame's time as minutes and seconds to a tenth: 0:12.5.
std::string minutesAndSeconds(int64_t frame, int rate) {
  const double seconds = static_cast<double>(frame) / rate;
  const int minutes = static_cast<int>(seconds / 60);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60);
  return text;
}

}  // namespace

void reportDamage(Engine& e) {
  for (const SoundSlot& slot : e.sounds) {
    Sound* s = slot.sound;
    if (!s || s->damageReported) continue;
    const int64_t frame = s->damagedAt.load(std::memory_order_acquire);
    if (frame < 0) continue;
    s->damageReported = true;
    if (s->endsEarly.load(std::memory_order_relaxed))
      ofLogMessage(OF_WARNING, "%s: damaged at %s, ends there instead of at %s", s->path.c_str(),
                   minutesAndSeconds(frame, s->rate).c_str(), minutesAndSeconds(s->length, s->rate).c_str());
    else
      ofLogMessage(OF_WARNING, "%s: damaged at %s, played on past the damage", s->path.c_str(),
                   minutesAndSeconds(frame, s->rate).c_str());
  }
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

}  // namespace audioEngine

using namespace audioEngine;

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
  s->path = path;
  s->title = decoder->title;
  s->artist = decoder->artist;
  s->album = decoder->album;
  s->titled = decoder->titled;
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
  stockResampler(*e, entry.sound->rate);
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

ofAudioResult ofAudioSoundGetTag(ofAudioSound sound, int tag, std::string* text) {
  Sound* s = soundOf(sound);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  if (!text) return OF_AUDIO_ERR_ARGUMENT;
  switch (tag) {
    case OF_AUDIO_TAG_TITLE: *text = s->title; break;
    case OF_AUDIO_TAG_ARTIST: *text = s->artist; break;
    case OF_AUDIO_TAG_ALBUM: *text = s->album; break;
    default: return OF_AUDIO_ERR_ARGUMENT;
  }
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSoundHasTitleTag(ofAudioSound sound, bool* tagged) {
  Sound* s = soundOf(sound);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  if (!tagged) return OF_AUDIO_ERR_ARGUMENT;
  *tagged = s->titled;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSoundGetPath(ofAudioSound sound, std::string* path) {
  Sound* s = soundOf(sound);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  if (!path) return OF_AUDIO_ERR_ARGUMENT;
  *path = s->path;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSoundRelease(ofAudioSound sound) {
  Engine* e = nullptr;
  Sound* s = soundOf(sound, &e);
  if (!s) return OF_AUDIO_ERR_HANDLE;
  for (int i = 0; i < e->channelCount; ++i)
    if (e->records[i].sound == s && alive(*e, i)) stopSlot(*e, i);
  for (int i = 0; i < e->channelCount; ++i)
    if (e->records[i].queuedSound == s) cancelQueue(*e, i);
  for (Record& r : e->records)
    if (r.sound == s) r.sound = nullptr;
  e->sounds[slotOf(sound.id)].sound = nullptr;
  e->retired.push_back(s);
  freeRetired(*e);
  return OF_AUDIO_OK;
}
