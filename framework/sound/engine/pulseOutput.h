#pragma once
// Internal to the audio engine: the PulseAudio output, 48000 Hz stereo float through the
// asynchronous API. `render` runs on PulseAudio's mainloop thread whenever the server wants data.
#include <atomic>
#include <cstdint>

struct ofAudioPulseOutput;
typedef void (*ofAudioRenderFunction)(void* user, float* out, int frames);

// The latency asked of the server when none is set: about 40 ms ahead of the device.
constexpr float OF_AUDIO_PULSE_DEFAULT_LATENCY_MS = 40;

// Connects to the server and starts playing, `latencyMs` ahead of the device (the server's buffer
// target); null, and quietly, when no server answers (at once where none listens, after a few
// seconds where one accepts the connection but never replies). `heard` is kept at the number of
// frames the device has played (frames written minus latency).
ofAudioPulseOutput* ofAudioPulseOpen(ofAudioRenderFunction render, void* user,
                                     std::atomic<uint64_t>* heard, float latencyMs);
// True once the server has gone away (or dropped the stream) after the output was open; lostAt
// then holds the steady-clock time of the loss in nanoseconds. Safe from any thread.
bool ofAudioPulseLost(const ofAudioPulseOutput* output, int64_t* lostAt);
// Underruns so far: the times the device found the stream's buffer empty. Safe from any thread.
uint32_t ofAudioPulseUnderruns(const ofAudioPulseOutput* output);
// The stream's latency as the server last reported it, in frames. Safe from any thread.
uint64_t ofAudioPulseLatency(const ofAudioPulseOutput* output);
// Stops feeding the stream and waits until the device has played what it was given, at most the
// stream's latency and a tenth of a second more. The output is then only fit to close.
void ofAudioPulseDrain(ofAudioPulseOutput* output);
// Stops the stream, disconnects and joins the mainloop thread.
void ofAudioPulseClose(ofAudioPulseOutput* output);

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
// A context of the loop named for the application (ofGetAppName), as the server's clients list
// and a volume mixer show it; null when it cannot be made.
pa_context* ofAudioPulseNewContext(pa_threaded_mainloop* loop);
// Detaches the stream's and the context's callbacks, disconnects both and stops and frees the
// mainloop, joining its thread (for the output and for capture); any of them may be null.
void ofAudioPulseTearDown(pa_threaded_mainloop* loop, pa_context* context, pa_stream* stream);

// Says underruns once per burst: a burst is underruns less than a second apart. `seen` is the
// count looked at last, `lastAt` the time of the last new underrun (seconds, any clock).
struct ofAudioUnderrunWatch {
  uint32_t seen = 0;
  double lastAt = -1e9;
};
// Takes in the underrun count at `now`; true when it begins a new burst (the one warning is due).
bool ofAudioUnderrunBurstBegins(ofAudioUnderrunWatch& watch, uint32_t count, double now);
