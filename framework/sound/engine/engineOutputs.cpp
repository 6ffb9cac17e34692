#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sound/engine/engineInternal.h"
#include "utils/log.h"

namespace audioEngine {
namespace {
// The range of latencies a sound server is asked for.
constexpr float minOutputLatencyMs = 20, maxOutputLatencyMs = 2000;

void renderToOutput(void* user, float* out, int frames) { mix(*static_cast<Engine*>(user), out, frames, true); }

// Renders one period per wake-up against the monotonic clock from `start` on (a start in the
// recent past is caught up at once); the frames before the period being rendered count as heard.
void runNullOutput(Engine* e, std::chrono::steady_clock::time_point start) {
  using clock = std::chrono::steady_clock;
  std::unique_ptr<float[]> buf(new float[periodFrames * 2]);
  uint64_t frames = e->written.load(std::memory_order_acquire), sinceStart = 0;
  while (!e->quit.load(std::memory_order_acquire)) {
    e->heard.store(frames, std::memory_order_release);
    mix(*e, buf.get(), periodFrames, true);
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

// Closes the output (joining its thread, so that the mixer never runs on two threads) and goes on
// in the null output, its clock from `start`, or in the stepped one, from where the mix stands:
// what was mixed counts as heard.
void moveOutput(Engine& e, int kind, std::chrono::steady_clock::time_point start) {
  closeOutput(e);
  e.quit.store(false, std::memory_order_relaxed);
  e.outputKind = kind;
  if (kind == OF_AUDIO_OUTPUT_NULL)
    e.nullThread = std::thread(runNullOutput, &e, start);
  else
    e.heard.store(e.written.load(std::memory_order_relaxed), std::memory_order_release);
}

// The server went away: the null output carries on from where the mix stopped, as if the music
// had gone on playing since the loss, and the loss is said once.
void fallBackToNull(Engine& e) {
  using clock = std::chrono::steady_clock;
  int64_t lostAt = 0;
  ofAudioPulseLost(e.pulse, &lostAt);
  const clock::time_point now = clock::now();
  clock::time_point start{clock::duration(lostAt)};
  if (start > now || now - start > std::chrono::milliseconds(900)) start = now;
  moveOutput(e, OF_AUDIO_OUTPUT_NULL, start);
  ofLogMessage(OF_WARNING, "sound output lost: the PulseAudio server went away, playing on without sound");
}

// A new burst of underruns since the last call is said once.
void reportUnderruns(Engine& e) {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (ofAudioUnderrunBurstBegins(e.underruns, ofAudioPulseUnderruns(e.pulse), now))
    ofLogMessage(OF_WARNING, "sound output: dropout: the sound server ran out of sound to play "
                             "(a larger output latency may help)");
}

const char* outputName(int kind) {
  return kind == OF_AUDIO_OUTPUT_PULSE ? "the PulseAudio output"
         : kind == OF_AUDIO_OUTPUT_STEPPED ? "the stepped output"
                                           : "the null output";
}

// The kind the environment asks for; AUTO when it asks for none. An unknown value asks for
// none and is kept in `unknown` to be reported.
int outputKindFromEnvironment(std::string& unknown) {
  const char* v = std::getenv("LUMETRA_AUDIO_OUTPUT");
  const std::string kind = v ? v : "";
  if (kind == "pulse") return OF_AUDIO_OUTPUT_PULSE;
  if (kind == "null") return OF_AUDIO_OUTPUT_NULL;
  if (kind == "stepped") return OF_AUDIO_OUTPUT_STEPPED;
  unknown = kind;
  return OF_AUDIO_OUTPUT_AUTO;
}

// The latency to ask a server for: the call's, else the environment's (LUMETRA_AUDIO_LATENCY, in
// milliseconds), else the default; within the range. A value in the environment that is not a
// number of milliseconds is said in one line.
float outputLatency() {
  float ms = AUDIO.outputLatencyMs;
  const char* v = std::getenv("LUMETRA_AUDIO_LATENCY");
  if (ms <= 0 && v && *v) {
    char* end = nullptr;
    const double asked = std::strtod(v, &end);
    if (*end == 0 && std::isfinite(asked) && asked > 0)
      ms = static_cast<float>(asked);
    else
      ofLogMessage(OF_WARNING, "sound output: LUMETRA_AUDIO_LATENCY=%s is not a number of milliseconds; using %g",
                   v, static_cast<double>(OF_AUDIO_PULSE_DEFAULT_LATENCY_MS));
  }
  return ms > 0 ? std::clamp(ms, minOutputLatencyMs, maxOutputLatencyMs) : OF_AUDIO_PULSE_DEFAULT_LATENCY_MS;
}

}  // namespace

// Without a request PulseAudio is tried and the null output quietly takes its place. A request
// that cannot be honoured (no server for pulse, an unknown value) is said in one line.
void openOutput(Engine& e) {
  std::string unknown;
  const int asked = AUDIO.outputKind == OF_AUDIO_OUTPUT_AUTO ? outputKindFromEnvironment(unknown) : AUDIO.outputKind;
  int kind = asked;
  if (kind == OF_AUDIO_OUTPUT_AUTO || kind == OF_AUDIO_OUTPUT_PULSE) {
    e.pulse = ofAudioPulseOpen(renderToOutput, &e, &e.heard, outputLatency());
    kind = e.pulse ? OF_AUDIO_OUTPUT_PULSE : OF_AUDIO_OUTPUT_NULL;
  }
  e.outputKind = kind;
  if (kind == OF_AUDIO_OUTPUT_NULL)
    e.nullThread = std::thread(runNullOutput, &e, std::chrono::steady_clock::now());
  if (!unknown.empty())
    ofLogMessage(OF_WARNING, "sound output: LUMETRA_AUDIO_OUTPUT=%s is not pulse, null or stepped; using %s",
                 unknown.c_str(), outputName(kind));
  else if (asked == OF_AUDIO_OUTPUT_PULSE && kind != OF_AUDIO_OUTPUT_PULSE)
    ofLogMessage(OF_WARNING, "sound output: pulse was asked for but no PulseAudio server answered; using %s",
                 outputName(kind));
}

void closeOutput(Engine& e) {
  ofAudioPulseClose(e.pulse);
  e.pulse = nullptr;
  e.quit.store(true, std::memory_order_release);
  if (e.nullThread.joinable()) e.nullThread.join();
}

// Only sound the server may still hold is waited for: what was written within its latency (and
// a tenth of a second more, as the latency it reports can lag on a busy machine). A close after
// longer silence does not wait.
void drainOutput(Engine& e) {
  if (!e.pulse) return;
  const uint64_t soundEnd = e.soundEnd.load(std::memory_order_acquire);
  const uint64_t written = e.written.load(std::memory_order_acquire);
  if (soundEnd > 0 && soundEnd + ofAudioPulseLatency(e.pulse) + OF_AUDIO_OUTPUT_RATE / 10 > written)
    ofAudioPulseDrain(e.pulse);
}

// Every call but close checks the output first.
Engine* checkOutput(Engine* e) {
  if (e && e->pulse && ofAudioPulseLost(e->pulse, nullptr)) fallBackToNull(*e);
  if (e && e->pulse) reportUnderruns(*e);
  if (e) checkCapture(*e);
  return e;
}

}  // namespace audioEngine

using namespace audioEngine;

ofAudioResult ofAudioSystemSetOutputKind(ofAudioSystem system, int kind) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (kind != OF_AUDIO_OUTPUT_NULL && kind != OF_AUDIO_OUTPUT_STEPPED) return OF_AUDIO_ERR_ARGUMENT;
  if (kind != e->outputKind) moveOutput(*e, kind, std::chrono::steady_clock::now());
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemStep(ofAudioSystem system, float* out, int frames) {
  return ofAudioSystemStepAhead(system, out, frames, 0);
}

ofAudioResult ofAudioSystemStepAhead(ofAudioSystem system, float* out, int frames, int ahead) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (e->outputKind != OF_AUDIO_OUTPUT_STEPPED || frames < 0 || ahead < 0) return OF_AUDIO_ERR_ARGUMENT;
  float* buf = e->master;
  const uint64_t end = e->written.load(std::memory_order_relaxed) + frames;
  const uint64_t heardAtEnd = end > static_cast<uint64_t>(ahead) ? end - ahead : 0;
  while (frames > 0) {
    const int n = std::min(frames, blockFrames);
    waitForDecoders(*e);
    mix(*e, out ? out : buf, n, false);
    const uint64_t heard = std::min(e->written.load(std::memory_order_relaxed), heardAtEnd);
    if (heard > e->heard.load(std::memory_order_relaxed)) e->heard.store(heard, std::memory_order_release);
    if (out) out += 2 * n;
    frames -= n;
  }
  return OF_AUDIO_OK;
}

void ofAudioSetOutputLatency(float ms) { AUDIO.outputLatencyMs = std::isfinite(ms) && ms > 0 ? ms : 0; }

ofAudioResult ofAudioSystemGetOutputLatency(ofAudioSystem system, float* ms) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !ms) return OF_AUDIO_ERR_HANDLE;
  // Heard first: it never passes what was written before it.
  const uint64_t heard = e->heard.load(std::memory_order_acquire);
  const uint64_t frames = e->pulse ? ofAudioPulseLatency(e->pulse) : e->written.load(std::memory_order_acquire) - heard;
  *ms = static_cast<float>(frames) * 1000.0f / OF_AUDIO_OUTPUT_RATE;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetUnderruns(ofAudioSystem system, unsigned* count) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !count) return OF_AUDIO_ERR_HANDLE;
  *count = ofAudioPulseUnderruns(e->pulse);
  return OF_AUDIO_OK;
}
