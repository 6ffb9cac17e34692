#pragma once
// Internal to the audio engine: the records its files share (sounds, channels, the engine) and
// the helpers they call across files. Nothing here is part of the framework's interface.
//
// Threads and what each one calls:
// - The API thread (the program's main thread) makes every ofAudio* call. It alone reads and
//   writes the engine's main-side tables (the sound table, the channel records, the retired
//   list), creates sounds and frees them. It tells the mixer what to do only through the atomics
//   of each channel's Control (start = sound then generation, stop, seek, parameters) and through
//   the channel's `pending` resampler: a fresh one, made on this thread whenever the channel is
//   to play at another rate than its resampler's, and published before the start or seek it
//   belongs to. The resamplers the mixer has let go of come back through `retired`; this thread
//   frees them.
//   A sound queued to follow a channel's sound is handed over the same way (nextSound, then
//   nextGen); the mixer continues the channel's feed with it where the sound ends and publishes
//   the hand-over through seenGen and endedGen once the join is heard. A queued sound of another
//   rate than the sound before plays through a resampler of its own: made on this thread like
//   `pending`, published in `nextResampler` before nextGen (again whenever the channel's
//   frequency changes), taken up by the mixer with the queue and switched to where the sound
//   before has been heard to its last frame; the mixer does not go on into a sound of another
//   rate before it holds its resampler. One it has not taken up is freed here when the queue is
//   dropped or has been followed. Before the API thread frees a sound it clears any queue holding
//   it; the mixer marks the queued sound it may use in `holdingNext` before checking the queue
//   again, so a sound is freed only when neither `holding` nor `holdingNext` names it.
// - The output thread (PulseAudio's mainloop thread, the null output's thread, or the API thread
//   itself inside ofAudioSystemStep) runs mix(). It alone touches the Voices, the resamplers it
//   has taken up and the spectrum history, and reports back through atomics only: position, the generation it has picked up,
//   the sound it holds, the generation that ended, frames written and heard. It never
//   allocates, frees, blocks, does file I/O or logs.
// - Each memory sound has a decoding thread until it is decoded (a seek ahead of it moves it
//   there first; the mixer sets its `hurry` flag when it finds frames not yet decoded); each
//   stream has a thread for its whole life that fills its ring of blocks ahead of the mixer.
//   Damage a decoder passes over, or an end it reaches before the sound's length, is published
//   through the sound's `damagedAt` and logged by the API thread at its next call.
//   They publish their frames with release stores; the API thread joins them when the sound is
//   freed.
// A released sound is freed by the API thread only once every channel's mixer side has picked
// up its latest start and no longer holds the sound.
// When the PulseAudio server goes away, its mainloop thread only marks the output lost. The API
// thread notices at its next call, closes the output (joining that thread, so the mixer never
// runs on two threads), starts the null output where the mix stopped and logs the one warning.
// ofAudioSystemSetOutputKind (render mode) moves the engine to another output the same way.
// An underrun (the device found the stream's buffer empty: a dropout) is only counted there too;
// the API thread says a new burst of them in one warning at its next call. At close the API
// thread takes the mixer off the stream under the mainloop lock and waits, bounded, for the
// server to play what it holds, so that the end of the music is heard.
// - While capture runs, a second PulseAudio mainloop thread (the capture thread) copies each
//   captured fragment into the capture's own heard history (first channel, read by the spectrum
//   instead of the mix's) and into a ring of one second that the API thread empties once per
//   frame (ofAudioSystemTakeCaptured); what does not fit is dropped. Both are preallocated and
//   published through atomics, as the mixer does; the capture thread never allocates, frees,
//   blocks, does file I/O or logs. A lost server or source is only marked there; the API thread
//   notices at its next call, closes the capture (joining its thread) and logs the one warning.
//   Close closes the capture first.
//
// Files: engine.cpp (engine lifecycle, handles, channels), engineSounds.cpp (sounds and their
// decoding threads), engineMixer.cpp (the mixer), engineResampler.cpp (the channels' rate
// converters, made and freed on the API thread), engineOutputs.cpp (null, stepped and PulseAudio
// outputs), engineSpectrum.cpp (the spectrum of what is heard), engineCapture.cpp (capture from a
// PulseAudio source).
#include <kiss_fftr.h>
#include <soxr.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/engine/decoder.h"
#include "sound/engine/engine.h"
#include "sound/engine/pulseOutput.h"

namespace audioEngine {

constexpr int periodFrames = 512;      // null output frames per wake-up
constexpr int blockFrames = 1024;      // frames the mixer works on at a time
constexpr int feedFrames = 8192;       // input frames held per channel, the latest ones kept
                                       // for a new resampler to start from what is heard
constexpr int fadeFrames = 256;        // crossfade from the old resampler to a new one
constexpr int retiredSlots = 8;        // resamplers let go of by the mixer, not yet freed
constexpr int historyFrames = 131072;  // heard-spectrum history (power of two)
// Spectra reach half the history back, well clear of the blocks the mixer writes ahead.
constexpr uint64_t spectrumReach = OF_AUDIO_SPECTRUM_REACH;
static_assert(historyFrames >= 2 * OF_AUDIO_SPECTRUM_REACH, "spectra read only what the history holds");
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
  std::string title, artist, album;  // from the file's tags
  bool titled = false;        // the file has a title tag, perhaps empty
  std::string path;
  // The first frame where the decoder passed over damage, or where it stopped short of the length
  // (`endsEarly`, stored first) when it met none before (-1: neither), published by the decoding
  // thread; the API thread reports it once.
  std::atomic<int64_t> damagedAt{-1};
  std::atomic<bool> endsEarly{false};
  bool damageReported = false;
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

// A converter from one channel rate to the output rate at a fixed ratio. Made and primed on the
// API thread (so that converting allocates nothing), then used by the mixer alone until it lets
// go of it. At a ratio of exactly 1 there is no converter: frames pass through.
struct Resampler {
  double ratio = 1;     // output frames per input frame
  soxr_t soxr = nullptr;
  int chunk = 0;        // input frames fed at a time (the priming's pattern)
  double lead = 0;      // input frames the converter holds, once primed
  uint32_t seekSerial = 0;  // the start or seek it was made for
  uint32_t queueGen = 0;    // else: the generation of the queued sound it was made for
  int64_t fedTotal = 0;    // input frames the converter has been given, priming included
  int64_t madeTotal = 0;   // output frames it has given back
  // Mixer.
  int64_t next = 0;        // next input frame to feed, counted in the voice's feed
  double origin = 0;       // input frame of the first output
  int64_t skip = 0;        // output frames to drop before the first one taken
  uint64_t produced = 0;   // output frames taken
  // The converter works on separate left and right buffers, which costs it much less than
  // interleaved frames: in holds a chunk's left then right samples; out holds outCapacity left
  // then outCapacity right, those not yet taken at [outStart, outStart + outCount).
  float* in = nullptr;
  float* out = nullptr;
  int outCapacity = 0, outStart = 0, outCount = 0;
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
  std::atomic<Resampler*> pending{nullptr};
  // The sound queued to follow the channel's sound the moment it ends, and the generation it
  // plays under (0: none). Set by ofAudioChannelQueueSound: gen cleared, sound, then gen.
  std::atomic<uint32_t> nextGen{0};
  std::atomic<Sound*> nextSound{nullptr};
  std::atomic<Resampler*> nextResampler{nullptr};  // the queued sound's, when of another rate
  // Written by the mixer, emptied by the API thread.
  std::atomic<Resampler*> retired[retiredSlots] = {};
  // Written by the mixer.
  std::atomic<uint32_t> seenGen{0};
  std::atomic<uint32_t> endedGen{0};
  std::atomic<Sound*> holding{nullptr};
  std::atomic<Sound*> holdingNext{nullptr};  // the queued sound this block may switch to
  std::atomic<uint32_t> position{0};
};

// Per channel, API thread only.
struct Record {
  uint32_t gen = 0;
  uint32_t issued = 0;  // the latest generation handed out on this slot
  bool active = false;
  Sound* sound = nullptr;
  uint64_t started = 0;
  uint32_t seekSerial = 0;
  double ratio = 0;  // of the latest resampler published
  // A sound queued to follow, its generation, the frequency it plays at and the ratio of its own
  // resampler (0: it goes on through the channel's).
  uint32_t queuedGen = 0;
  Sound* queuedSound = nullptr;
  double queuedFrequency = 0;
  double queuedRatio = 0;
};

// Per channel, mixer only.
struct Voice {
  uint32_t startGen = 0;  // the latest start taken in (Control::gen)
  uint32_t gen = 0;       // the generation playing: the start's, or a queued sound's
  uint32_t prevGen = 0;   // the one before the latest switch to a queued sound
  Sound* sound = nullptr;
  // The sound queued after this one, as this block found it, and its generation. When the sound
  // ends in the feed the queued one goes on in it from `switchFed`, through the same resampler;
  // its generation takes over once that frame is heard.
  Sound* queued = nullptr;
  uint32_t queuedGen = 0;
  uint32_t takenQueueGen = 0;
  int64_t switchFed = -1;
  uint32_t switchGen = 0;
  uint32_t prevLength = 0;
  bool playing = false;
  uint32_t seekSerial = 0;
  uint32_t streamSerial = 0;
  uint32_t blockOffset = 0;
  uint64_t pos = 0;  // next frame of the sound to fetch
  bool atEnd = false;
  // The input since the last start or seek, frame k of it at feed[k % feedFrames]: `fed` frames
  // so far; frame `anchorFed` is the sound's frame `anchorFrame`; the sound ends at `endFed`.
  float feed[feedFrames * 2];
  int64_t fed = 0;
  int64_t anchorFed = 0;
  uint32_t anchorFrame = 0;
  int64_t endFed = -1;
  float chunk[feedFrames / 4 * 2];  // the input a converter is fed at a time
  Resampler* current = nullptr;
  Resampler* fading = nullptr;  // the one before, faded out over fadeFrames
  Resampler* held = nullptr;    // taken up early: made for a seek not yet seen
  Resampler* joining = nullptr;  // the queued sound's own, taken up with the queue
  int fadeDone = 0;
  float gainL = 0, gainR = 0;
  bool glide = false;
  float out[blockFrames * 2];
  float fadeOut[blockFrames * 2];
};

struct Capture;  // engineCapture.cpp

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
  std::vector<Resampler*> spares;  // primed, never used: made when a sound is created
  Record records[OF_AUDIO_MAX_CHANNELS];
  uint64_t startCounter = 0;

  Control controls[OF_AUDIO_MAX_CHANNELS];
  std::atomic<float> masterVolume{1};
  std::atomic<float> outputVolume{1};

  // Mixer.
  Voice voices[OF_AUDIO_MAX_CHANNELS];
  float master[blockFrames * 2];
  float outputGain = 1;  // the output volume the latest block ended at
  bool sounded = false;  // a block with sound in it was mixed: output volume changes glide from then on
  // Written by the mixer: the frame count just past the latest sample with sound in it (what a
  // drain at close waits to be heard).
  std::atomic<uint64_t> soundEnd{0};
  std::unique_ptr<float[]> history;
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> heard{0};
  // Bumped (release) after every spectrum read of the history and taken in (acquire) before the
  // mixer writes it, so that the mixer's later overwrite of a slot read long before is ordered
  // after that read even when the API thread does nothing else but read.
  std::atomic<uint64_t> historyReads{0};

  // Outputs.
  ofAudioPulseOutput* pulse = nullptr;
  Capture* capture = nullptr;  // API thread: the running capture, if any
  ofAudioUnderrunWatch underruns;  // API thread: the output's underruns said so far
  std::thread nullThread;
  std::atomic<bool> quit{false};

  // Spectrum, API thread: plans and windows cached per size (2^7 .. 2^14 values).
  kiss_fftr_cfg plans[15] = {};
  std::vector<float> windows[15];
  float fftIn[2 * maxSpectrum];
  kiss_fft_cpx fftOut[maxSpectrum + 1];
};

// The one engine, if any. Constant-initialised, so the exit path can reach it at any time.
struct AudioState {
  uint16_t serial = 0;
  Engine* engine = nullptr;
  int outputKind = OF_AUDIO_OUTPUT_AUTO;
  float outputLatencyMs = 0;  // asked of a sound server by ofAudioSetOutputLatency (0: not asked)
};
extern AudioState AUDIO;

// Handles (engine.cpp): serial << 48 | slot << 32 | generation.
uint16_t serialOf(uint64_t id);
uint32_t slotOf(uint64_t id);
uint32_t genOf(uint64_t id);
uint64_t makeId(uint16_t serial, uint32_t slot, uint32_t gen);
// The engine a handle belongs to, its output checked; null when stale or not initialised.
Engine* liveEngine(uint64_t id);
// The engine of a system handle, its output checked; null when stale.
Engine* systemEngine(ofAudioSystem system);
// The sound a handle names, null when stale; `engine` receives its engine.
Sound* soundOf(ofAudioSound handle, Engine** engine = nullptr);
// Whether the channel slot still plays (paused or not); notices a channel the mixer ended.
bool alive(Engine& e, int slot);
// Stops the channel slot; nothing queued after it plays.
void stopSlot(Engine& e, int slot);
// Drops the sound queued after the channel slot's sound, if any.
void cancelQueue(Engine& e, int slot);
// A new generation for a channel slot.
uint32_t newGen(Record& r);

// Sounds (engineSounds.cpp), API thread.
void wakeWorker(Sound* s);
// Asks a sound's thread to quit, joins it and frees the sound.
void freeSound(Sound* s);
// Frees the released sounds that no channel's mixer side holds any more.
void freeRetired(Engine& e);
// A memory sound's decoder moves to `frame` next unless it is decoded already.
void wantFrames(Sound* s, uint32_t frame);
// A stream's next frames come from `frame` on, under a new serial.
void requestStream(Sound* s, uint32_t frame);
// Stepped output: waits until what the next block can need is decoded.
void waitForDecoders(Engine& e);
// Logs one warning for each sound whose decoder has passed over damage since the last call.
void reportDamage(Engine& e);

// Resamplers (engineResampler.cpp), API thread.
// A primed resampler from `frequency` to the output rate, for the start or seek `seekSerial`;
// null when out of memory.
Resampler* makeResampler(double frequency, uint32_t seekSerial);
void freeResampler(Resampler* r);
// Publishes a resampler for the channel slot; one published before and not yet taken is freed.
void publishResampler(Engine& e, int slot, Resampler* r);
// A primed resampler from `frequency`: a spare when one is at hand, else a new one.
Resampler* takeResampler(Engine& e, double frequency, uint32_t seekSerial);
// Keeps a spare resampler for sounds of this rate, so that starting one takes no time.
void stockResampler(Engine& e, int rate);
// Frees the resamplers the mixer has let go of.
void freeRetiredResamplers(Engine& e);
// The frequency the mixer plays a channel at: clamped to 1/256 .. 256 times the output rate.
double clampFrequency(double frequency);

// Mixer (engineMixer.cpp), output thread: mixes `frames` stereo frames into out and keeps them
// in the heard history; at the output volume when `heard` (a device's or the null output's),
// before it otherwise (the stepped output's: a render's sound track, the tests' exact frames).
void mix(Engine& e, float* out, int frames, bool heard);

// Outputs (engineOutputs.cpp), API thread.
// Opens the output the engine is asked for (or that the environment names).
void openOutput(Engine& e);
// Before close: lets the device play the sound it was given (a sound server's buffer).
void drainOutput(Engine& e);
// Stops the output and joins its thread.
void closeOutput(Engine& e);
// Every call but close checks the output first: a lost server falls back to the null output
// (and a lost capture is closed), and a new burst of underruns is said in one warning.
Engine* checkOutput(Engine* e);

// Capture (engineCapture.cpp), API thread.
// Stops the capture, if one runs, and joins its thread.
void closeCapture(Engine& e);
// A capture whose server or source went away is closed, with the one warning.
void checkCapture(Engine& e);
// A history of heard frames (first channel), `end` frames long, and the counter its reader bumps
// after reading (see Engine::historyReads).
struct HeardHistory {
  const float* frames = nullptr;
  uint64_t end = 0;
  std::atomic<uint64_t>* reads = nullptr;
};
// While capture runs: the captured history, which the spectrum reads instead of the mix's.
bool capturedHistory(Engine& e, HeardHistory* heard);

}  // namespace audioEngine
