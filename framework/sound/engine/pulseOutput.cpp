#include "sound/engine/pulseOutput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>

#include "sound/engine/engine.h"
#include "utils/appName.h"

struct ofAudioPulseOutput {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  ofAudioRenderFunction render = nullptr;
  void* user = nullptr;
  std::atomic<uint64_t>* heard = nullptr;
  uint64_t written = 0;  // frames handed to the server; mainloop thread only
  bool timedOut = false;  // connecting or draining took too long; under the mainloop lock
  // Set on the mainloop thread when the connection or the stream fails after the fact (the
  // server went away); read by the engine on its own thread.
  std::atomic<bool> lost{false};
  std::atomic<int64_t> lostAt{0};  // steady-clock nanoseconds
  // Counted on the mainloop thread, which must not log; the engine says them on its own thread.
  std::atomic<uint32_t> underruns{0};
  std::atomic<uint64_t> latencyFrames{0};  // as the server last reported it
  bool drained = false;  // the drain asked for is done; under the mainloop lock
};

namespace {
constexpr size_t frameBytes = 2 * sizeof(float);

void signalState(void* user) {
  pa_threaded_mainloop_signal(static_cast<ofAudioPulseOutput*>(user)->loop, 0);
}
// How long connecting and opening the stream may take before the null output is used instead.
constexpr pa_usec_t connectTimeout = 3 * PA_USEC_PER_SEC;

void noteLoss(ofAudioPulseOutput* out) {
  if (out->lost.load(std::memory_order_relaxed)) return;
  out->lostAt.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                    std::memory_order_relaxed);
  out->lost.store(true, std::memory_order_release);
}

void contextState(pa_context* context, void* user) {
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) noteLoss(static_cast<ofAudioPulseOutput*>(user));
  signalState(user);
}
void streamState(pa_stream* stream, void* user) {
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) noteLoss(static_cast<ofAudioPulseOutput*>(user));
  signalState(user);
}
void underflow(pa_stream*, void* user) {
  static_cast<ofAudioPulseOutput*>(user)->underruns.fetch_add(1, std::memory_order_relaxed);
}
void drainDone(pa_stream*, int, void* user) {
  static_cast<ofAudioPulseOutput*>(user)->drained = true;
  signalState(user);
}
void timeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
  static_cast<ofAudioPulseOutput*>(user)->timedOut = true;
  signalState(user);
}

// Mixes straight into the server's buffer, then notes what is being heard now.
void writeRequest(pa_stream* stream, size_t bytes, void* user) {
  auto* out = static_cast<ofAudioPulseOutput*>(user);
  while (bytes >= frameBytes) {
    void* data = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) break;
    size = std::min(size, bytes) / frameBytes * frameBytes;
    if (size == 0) {
      pa_stream_cancel_write(stream);
      break;
    }
    out->render(out->user, static_cast<float*>(data), static_cast<int>(size / frameBytes));
    if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
    out->written += size / frameBytes;
    bytes -= size;
  }
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream, &latency, &negative) != 0) return;
  const uint64_t latencyFrames =
      negative ? 0 : static_cast<uint64_t>(latency) * OF_AUDIO_OUTPUT_RATE / 1000000;
  out->latencyFrames.store(latencyFrames, std::memory_order_relaxed);
  const uint64_t heard = out->written > latencyFrames ? out->written - latencyFrames : 0;
  if (heard > out->heard->load(std::memory_order_relaxed))
    out->heard->store(heard, std::memory_order_release);
}

// Waits (mainloop locked) until the context or stream is ready; false when it failed.
template <class State, class Get>
bool waitReady(ofAudioPulseOutput* out, Get get, State ready, bool (*good)(State)) {
  for (;;) {
    const State s = get();
    if (s == ready) return true;
    if (!good(s) || out->timedOut) return false;
    pa_threaded_mainloop_wait(out->loop);
  }
}
bool contextGood(pa_context_state_t s) { return PA_CONTEXT_IS_GOOD(s); }
bool streamGood(pa_stream_state_t s) { return PA_STREAM_IS_GOOD(s); }
}  // namespace

uint32_t ofAudioPulseUnderruns(const ofAudioPulseOutput* out) {
  return out ? out->underruns.load(std::memory_order_relaxed) : 0;
}

uint64_t ofAudioPulseLatency(const ofAudioPulseOutput* out) {
  return out ? out->latencyFrames.load(std::memory_order_relaxed) : 0;
}

bool ofAudioUnderrunBurstBegins(ofAudioUnderrunWatch& watch, uint32_t count, double now) {
  if (count == watch.seen) return false;
  watch.seen = count;
  const bool begins = now - watch.lastAt >= 1.0;
  watch.lastAt = now;
  return begins;
}

// The mixer is let go of first: a stream still fed would never run dry. The wait is bounded by a
// timer on the loop, as connecting is, so a server that stops answering cannot hold the exit.
void ofAudioPulseDrain(ofAudioPulseOutput* out) {
  if (!out || !out->stream || ofAudioPulseLost(out, nullptr)) return;
  pa_threaded_mainloop_lock(out->loop);
  pa_stream_set_write_callback(out->stream, nullptr, nullptr);
  const pa_usec_t latency = out->latencyFrames.load(std::memory_order_relaxed) * PA_USEC_PER_SEC / OF_AUDIO_OUTPUT_RATE;
  out->timedOut = false;
  out->drained = false;
  pa_time_event* deadline = pa_context_rttime_new(out->context, pa_rtclock_now() + latency + PA_USEC_PER_SEC / 10,
                                                  timeUp, out);
  pa_operation* drain = deadline ? pa_stream_drain(out->stream, drainDone, out) : nullptr;
  while (drain && !out->drained && !out->timedOut && pa_operation_get_state(drain) == PA_OPERATION_RUNNING)
    pa_threaded_mainloop_wait(out->loop);
  if (drain) {
    if (pa_operation_get_state(drain) == PA_OPERATION_RUNNING) pa_operation_cancel(drain);
    pa_operation_unref(drain);
  }
  if (deadline) pa_threaded_mainloop_get_api(out->loop)->time_free(deadline);
  pa_threaded_mainloop_unlock(out->loop);
}

bool ofAudioPulseLost(const ofAudioPulseOutput* out, int64_t* lostAt) {
  if (!out || !out->lost.load(std::memory_order_acquire)) return false;
  if (lostAt) *lostAt = out->lostAt.load(std::memory_order_relaxed);
  return true;
}

void ofAudioPulseTearDown(pa_threaded_mainloop* loop, pa_context* context, pa_stream* stream) {
  if (!loop) return;
  pa_threaded_mainloop_lock(loop);
  if (stream) {
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
  if (context) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_threaded_mainloop_unlock(loop);
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
}

void ofAudioPulseClose(ofAudioPulseOutput* out) {
  if (!out) return;
  ofAudioPulseTearDown(out->loop, out->context, out->stream);
  delete out;
}

pa_context* ofAudioPulseNewContext(pa_threaded_mainloop* loop) {
  pa_proplist* properties = pa_proplist_new();
  if (!properties) return nullptr;
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, ofGetAppName().c_str());
  pa_context* context =
      pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), ofGetAppName().c_str(), properties);
  pa_proplist_free(properties);
  return context;
}

ofAudioPulseOutput* ofAudioPulseOpen(ofAudioRenderFunction render, void* user,
                                     std::atomic<uint64_t>* heard, float latencyMs) {
  auto* out = new ofAudioPulseOutput;
  out->render = render;
  out->user = user;
  out->heard = heard;
  out->loop = pa_threaded_mainloop_new();
  if (!out->loop) {
    ofAudioPulseClose(out);
    return nullptr;
  }
  out->context = ofAudioPulseNewContext(out->loop);
  if (!out->context) {
    ofAudioPulseClose(out);
    return nullptr;
  }
  pa_context_set_state_callback(out->context, contextState, out);
  // No autospawn: where no server runs, connecting fails at once.
  if (pa_context_connect(out->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    ofAudioPulseClose(out);
    return nullptr;
  }
  // A server that accepts the connection and then never answers must not hold start-up.
  pa_time_event* deadline =
      pa_context_rttime_new(out->context, pa_rtclock_now() + connectTimeout, timeUp, out);
  pa_threaded_mainloop_lock(out->loop);
  bool ok = deadline && pa_threaded_mainloop_start(out->loop) >= 0 &&
            waitReady(out, [&] { return pa_context_get_state(out->context); }, PA_CONTEXT_READY,
                      contextGood);
  if (ok) {
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = OF_AUDIO_OUTPUT_RATE;
    spec.channels = 2;
    out->stream = pa_stream_new(out->context, ofGetAppName().c_str(), &spec, nullptr);
    ok = out->stream != nullptr;
    if (ok) {
      // `latencyMs` ahead of the device, asked for in 10 ms pieces.
      pa_buffer_attr attr;
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs * 1000), &spec));
      attr.prebuf = static_cast<uint32_t>(-1);
      attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(10000, &spec));
      attr.fragsize = static_cast<uint32_t>(-1);
      pa_stream_set_state_callback(out->stream, streamState, out);
      pa_stream_set_write_callback(out->stream, writeRequest, out);
      pa_stream_set_underflow_callback(out->stream, underflow, out);
      const auto flags = static_cast<pa_stream_flags_t>(
          PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
      ok = pa_stream_connect_playback(out->stream, nullptr, &attr, flags, nullptr, nullptr) >= 0 &&
           waitReady(out, [&] { return pa_stream_get_state(out->stream); }, PA_STREAM_READY,
                     streamGood);
    }
  }
  if (deadline) pa_threaded_mainloop_get_api(out->loop)->time_free(deadline);
  pa_threaded_mainloop_unlock(out->loop);
  if (!ok) {
    ofAudioPulseClose(out);
    return nullptr;
  }
  return out;
}
