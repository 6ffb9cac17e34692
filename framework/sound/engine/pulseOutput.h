#pragma once
// Internal to the audio engine: the PulseAudio output, 48000 Hz stereo float through the
// asynchronous API. `render` runs on PulseAudio's mainloop thread whenever the server wants data.
#include <atomic>
#include <cstdint>

struct ofAudioPulseOutput;
typedef void (*ofAudioRenderFunction)(void* user, float* out, int frames);

// Connects to the server and starts playing; null, and quietly, when no server answers (at once
// where none listens, after a few seconds where one accepts the connection but never replies).
// `heard` is kept at the number of frames the device has played (frames written minus latency).
ofAudioPulseOutput* ofAudioPulseOpen(ofAudioRenderFunction render, void* user,
                                     std::atomic<uint64_t>* heard);
// True once the server has gone away (or dropped the stream) after the output was open; lostAt
// then holds the steady-clock time of the loss in nanoseconds. Safe from any thread.
bool ofAudioPulseLost(const ofAudioPulseOutput* output, int64_t* lostAt);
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
