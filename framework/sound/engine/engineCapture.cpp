/*
 * Captures a PulseAudio source on a threaded mainloop of its own and feeds each captured frame
 * both to a history the spectrum reads and to a ring the API thread drains. Starting runs on the
 * API thread: open creates the loop and context, connects and arms a deadline, then record waits
 * under the mainloop lock for the context, a source lookup and the recording stream in turn. Once
 * recording, readable on the mainloop thread passes each fragment to keep. The state callbacks
 * only raise flags; checkCapture, on the API thread, logs and closes a lost capture. The Engine
 * holds at most one Capture, replaced on each start.
 */
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/engine/engineInternal.h"
#include "utils/appName.h"
#include "utils/log.h"

namespace audioEngine {

// Frames the API thread has not taken beyond this one second are dropped by keep.
constexpr int captureRingFrames = OF_AUDIO_OUTPUT_RATE;  // one second waiting for the API thread
// Asked as the fragment size: 10 ms at 48000 Hz is 480 frames, 3840 bytes in stereo float.
constexpr pa_usec_t captureFragment = 10000;            // the server hands over 10 ms at a time
// Covers connecting, the source lookup and the stream becoming ready; the deadline is freed once
// record returns.
constexpr pa_usec_t captureConnectTimeout = 3 * PA_USEC_PER_SEC;
// Longer source names and descriptions are cut short by snprintf.
constexpr size_t captureTextSize = 256;

struct Capture {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;

  // Under the mainloop lock while capture starts.
  bool timedOut = false;
  // queried is set when the lookup ends; found only when it delivered a source.
  bool queried = false;
  bool found = false;
  char name[captureTextSize] = {};
  char description[captureTextSize] = {};
  // A source with more than two channels is recorded as stereo.
  int channels = 0;  // 1 or 2

  // Written by the mainloop thread, read by the API thread.
  std::unique_ptr<float[]> history;  // the first channel, as the mixer keeps its own
  // Total frames put into history; the slot is this count masked by historyFrames - 1, so
  // historyFrames must be a power of two.
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> historyReads{0};  // as Engine::historyReads
  // Indices grow without wrapping: the fill is ringWrite - ringRead, at most captureRingFrames,
  // and a slot is an index modulo captureRingFrames.
  std::unique_ptr<float[]> ring;          // captureRingFrames x channels, interleaved
  std::atomic<uint64_t> ringWrite{0};
  std::atomic<uint64_t> ringRead{0};
  // lost is raised when the context or the stream leaves a good state; serverGone tells the log
  // which one.
  std::atomic<bool> lost{false};
  std::atomic<bool> serverGone{false};

  // API thread: what the latest take handed out.
  std::unique_ptr<float[]> taken;
};

namespace {

// ---------------------------------------------------------------------------------------------
// The mainloop thread.

void wakeStarter(void* user) { pa_threaded_mainloop_signal(static_cast<Capture*>(user)->loop, 0); }

// serverGone is stored before lost's release, so a reader that acquires lost also sees serverGone.
// Every change wakes a waitFor so it checks again.
void contextChanged(pa_context* context, void* user) {
  auto* c = static_cast<Capture*>(user);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
    c->serverGone.store(true, std::memory_order_relaxed);
    c->lost.store(true, std::memory_order_release);
  }
  wakeStarter(user);
}

void streamChanged(pa_stream* stream, void* user) {
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
    static_cast<Capture*>(user)->lost.store(true, std::memory_order_release);
  wakeStarter(user);
}

// Runs on the mainloop thread; waitFor reads timedOut under the same loop lock.
void connectTookTooLong(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
  static_cast<Capture*>(user)->timedOut = true;
  wakeStarter(user);
}

// Only the first source delivered is kept, and an empty description falls back to the name. A
// lookup ends with a non-zero last, with no info when no source matched, so found stays false.
void sourceFound(pa_context*, const pa_source_info* info, int last, void* user) {
  auto* c = static_cast<Capture*>(user);
  if (info && !c->found) {
    c->found = true;
    std::snprintf(c->name, sizeof c->name, "%s", info->name ? info->name : "");
    std::snprintf(c->description, sizeof c->description, "%s",
                  info->description && *info->description ? info->description : c->name);
    c->channels = info->sample_spec.channels >= 2 ? 2 : 1;
  }
  if (last) {
    c->queried = true;
    wakeStarter(user);
  }
}

// Keeps `frames` captured frames (null: a hole in the capture, kept as silence): the first
// channel in the spectrum's history, all of them in the ring for the API thread, as far as it
// has room (the rest is dropped).
void keep(Capture& c, const float* data, uint64_t frames) {
  const int channels = c.channels;
  c.historyReads.load(std::memory_order_acquire);
  const uint64_t written = c.written.load(std::memory_order_relaxed);
  for (uint64_t f = 0; f < frames; ++f)
    c.history[(written + f) & (historyFrames - 1)] = data ? data[f * channels] : 0.0f;
  c.written.store(written + frames, std::memory_order_release);

  const uint64_t write = c.ringWrite.load(std::memory_order_relaxed);
  // For example, with write at 50000 and read at 10000 the fill is 40000 and room 8000, so a
  // 480-frame fragment fits; one second untaken leaves no room.
  const uint64_t room = captureRingFrames - (write - c.ringRead.load(std::memory_order_acquire));
  const uint64_t n = std::min(frames, room);
  for (uint64_t f = 0; f < n; ++f) {
    float* to = &c.ring[((write + f) % captureRingFrames) * channels];
    for (int k = 0; k < channels; ++k) to[k] = data ? data[f * channels + k] : 0.0f;
  }
  // The release store publishes the copied frames before TakeCaptured can see the new end.
  c.ringWrite.store(write + n, std::memory_order_release);
}

// Drains every fragment waiting. A peek giving bytes with no data is a hole: keep writes silence
// for it, and it still has to be dropped.
void readable(pa_stream* stream, size_t, void* user) {
  auto* c = static_cast<Capture*>(user);
  const size_t frameBytes = sizeof(float) * c->channels;
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    keep(*c, static_cast<const float*>(data), bytes / frameBytes);
    pa_stream_drop(stream);
  }
}

// ---------------------------------------------------------------------------------------------
// The API thread.

// Waits, the mainloop locked, until `state` says done (1) or failed (-1); false also when the
// server went away or took too long.
template <class State>
bool waitFor(Capture& c, State state) {
  // Because the caller holds the loop lock, the state is tested before waiting, so a signal sent
  // in between cannot be missed.
  for (;;) {
    const int s = state();
    if (s != 0) return s > 0;
    if (c.timedOut || !PA_CONTEXT_IS_GOOD(pa_context_get_state(c.context))) return false;
    pa_threaded_mainloop_wait(c.loop);
  }
}

// Used both after a failed open and to stop a running capture.
void release(Capture* c) {
  ofAudioPulseTearDown(c->loop, c->context, c->stream);
  delete c;
}

// Finds the source and starts recording it, the mainloop locked.
ofAudioResult record(Capture& c, const char* source) {
  if (!waitFor(c, [&] { return pa_context_get_state(c.context) == PA_CONTEXT_READY ? 1 : 0; }))
    return OF_AUDIO_ERR_SERVER;
  // c.name receives the resolved name (for "@DEFAULT_MONITOR@" the real monitor), and the stream
  // connects to that name.
  pa_operation* query = pa_context_get_source_info_by_name(c.context, source, sourceFound, &c);
  if (!query) return OF_AUDIO_ERR_SERVER;
  // The operation is unreferenced whether or not it answered.
  const bool answered = waitFor(c, [&] { return c.queried ? 1 : 0; });
  pa_operation_unref(query);
  if (!answered) return OF_AUDIO_ERR_SERVER;
  if (!c.found) return OF_AUDIO_ERR_SOURCE;

  // History is zero-filled so that reads before the first frames give silence; ring and taken are
  // only read where frames were written.
  c.history.reset(new (std::nothrow) float[historyFrames]());
  c.ring.reset(new (std::nothrow) float[size_t(captureRingFrames) * c.channels]);
  c.taken.reset(new (std::nothrow) float[size_t(captureRingFrames) * c.channels]);
  if (!c.history || !c.ring || !c.taken) return OF_AUDIO_ERR_MEMORY;

  pa_sample_spec spec;
  spec.format = PA_SAMPLE_FLOAT32LE;
  spec.rate = OF_AUDIO_OUTPUT_RATE;
  spec.channels = static_cast<uint8_t>(c.channels);
  c.stream = pa_stream_new(c.context, (ofGetAppName() + " capture").c_str(), &spec, nullptr);
  if (!c.stream) return OF_AUDIO_ERR_SOURCE;
  pa_buffer_attr attr;
  // -1 leaves these sizes to the server; only the fragment size is asked for.
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(captureFragment, &spec));
  pa_stream_set_state_callback(c.stream, streamChanged, &c);
  pa_stream_set_read_callback(c.stream, readable, &c);
  // A source asked for by name is that source: when it goes, the capture is lost rather than
  // moved to whatever source the server picks.
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (source[0] == '@' ? 0 : PA_STREAM_DONT_MOVE));
  if (pa_stream_connect_record(c.stream, c.name, &attr, flags) < 0)
    return OF_AUDIO_ERR_SOURCE;
  const bool ready = waitFor(c, [&] {
    const pa_stream_state_t s = pa_stream_get_state(c.stream);
    return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
  });
  // With the server still good and no timeout, the stream itself failed, so the source is to
  // blame.
  if (!ready)
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(c.context)) && !c.timedOut ? OF_AUDIO_ERR_SOURCE
                                                                              : OF_AUDIO_ERR_SERVER;
  return OF_AUDIO_OK;
}

ofAudioResult open(Capture& c, const char* source) {
  c.loop = pa_threaded_mainloop_new();
  if (!c.loop) return OF_AUDIO_ERR_MEMORY;
  c.context = ofAudioPulseNewContext(c.loop);
  if (!c.context) return OF_AUDIO_ERR_MEMORY;
  pa_context_set_state_callback(c.context, contextChanged, &c);
  // No autospawn: where no server runs, connecting fails at once.
  if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return OF_AUDIO_ERR_SERVER;
  // A server that accepts the connection and never answers must not hold the caller.
  pa_time_event* deadline = pa_context_rttime_new(
      c.context, pa_rtclock_now() + captureConnectTimeout, connectTookTooLong, &c);
  // The lock is taken before the loop starts and is held through record, so no callback runs until
  // waitFor releases it to wait.
  pa_threaded_mainloop_lock(c.loop);
  ofAudioResult result = OF_AUDIO_ERR_SERVER;
  if (deadline && pa_threaded_mainloop_start(c.loop) >= 0) result = record(c, source);
  // Freed under the lock, after record, so the deadline cannot fire while it is being freed.
  if (deadline) pa_threaded_mainloop_get_api(c.loop)->time_free(deadline);
  pa_threaded_mainloop_unlock(c.loop);
  return result;
}

Capture* runningCapture(ofAudioSystem system) {
  Engine* e = systemEngine(system);
  return e && e->initialised ? e->capture : nullptr;
}

}  // namespace

// Later calls see no capture, so capturedHistory fails and the spectrum reads the mix again.
void closeCapture(Engine& e) {
  if (!e.capture) return;
  release(e.capture);
  e.capture = nullptr;
}

void checkCapture(Engine& e) {
  Capture* c = e.capture;
  if (!c || !c->lost.load(std::memory_order_acquire)) return;
  if (c->serverGone.load(std::memory_order_relaxed))
    ofLogMessage(OF_WARNING, "sound capture lost: the PulseAudio server went away, going on in silence");
  else
    ofLogMessage(OF_WARNING, "sound capture lost: the source %s went away, going on in silence", c->name);
  closeCapture(e);
}

// Hands the spectrum reader the captured first channel, how far it is written and the read
// counter; false while no capture runs.
bool capturedHistory(Engine& e, HeardHistory* heard) {
  Capture* c = e.capture;
  if (!c) return false;
  heard->frames = c->history.get();
  heard->end = c->written.load(std::memory_order_acquire);
  heard->reads = &c->historyReads;
  return true;
}

}  // namespace audioEngine

using namespace audioEngine;

ofAudioResult ofAudioSystemStartCapture(ofAudioSystem system, const char* source) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  // An earlier capture is closed even when the new one then fails, leaving none.
  closeCapture(*e);
  Capture* c = new (std::nothrow) Capture;
  if (!c) return OF_AUDIO_ERR_MEMORY;
  // A null or empty source means the default output's monitor.
  const ofAudioResult result = open(*c, source && *source ? source : "@DEFAULT_MONITOR@");
  if (result != OF_AUDIO_OK) {
    release(c);
    return result;
  }
  e->capture = c;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemStopCapture(ofAudioSystem system) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !e->capture) return OF_AUDIO_ERR_HANDLE;
  closeCapture(*e);
  return OF_AUDIO_OK;
}

// The strings live inside the Capture, so they stay valid until closeCapture deletes it.
ofAudioResult ofAudioSystemGetCaptureSource(ofAudioSystem system, const char** name,
                                            const char** description, int* channels) {
  Capture* c = runningCapture(system);
  if (!c) return OF_AUDIO_ERR_HANDLE;
  if (name) *name = c->name;
  if (description) *description = c->description;
  if (channels) *channels = c->channels;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemTakeCaptured(ofAudioSystem system, float** samples, int* frames) {
  Capture* c = runningCapture(system);
  if (!c) return OF_AUDIO_ERR_HANDLE;
  // Taking everything written drains the ring completely, so a take returns at most
  // captureRingFrames frames.
  const uint64_t read = c->ringRead.load(std::memory_order_relaxed);
  const uint64_t n = c->ringWrite.load(std::memory_order_acquire) - read;
  // The frames up to the ring's end, then those from its start.
  const uint64_t from = read % captureRingFrames, first = std::min<uint64_t>(n, captureRingFrames - from);
  const size_t channels = static_cast<size_t>(c->channels);
  std::memcpy(c->taken.get(), &c->ring[from * channels], sizeof(float) * first * channels);
  std::memcpy(&c->taken[first * channels], c->ring.get(), sizeof(float) * (n - first) * channels);
  // Moved forward only after the copy, so keep cannot refill these slots while they are being
  // copied.
  c->ringRead.store(read + n, std::memory_order_release);
  if (samples) *samples = c->taken.get();
  if (frames) *frames = static_cast<int>(n);
  return OF_AUDIO_OK;
}
