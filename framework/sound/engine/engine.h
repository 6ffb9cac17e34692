#pragma once
// The audio engine: sounds decoded from files, 32 mixed channels, one output and a spectrum of
// what is heard. Every call returns an ofAudioResult, 0 (OF_AUDIO_OK) on success; a call with an
// empty, stale or foreign handle does nothing and returns non-zero.
//
// Choices the engine makes:
// - Output: 48000 Hz, stereo, float, through a PulseAudio server. Where none can be reached the
//   engine plays into a null output that renders 512 frames per wake-up against the monotonic
//   clock, so positions advance and channels end as with a device, and nothing is logged. A
//   stepped null output renders only when ofAudioSystemStep asks (for tests and renders), the mix
//   as it is before the output volume.
// - Sounds: a memory sound is decoded on a background thread into 16-bit PCM; creation returns as
//   soon as the exact length is known, and playback never runs past the decoded frames. A stream
//   is decoded on its own thread into a ring ahead of the mixer and plays on one channel at a
//   time (playing it again restarts it). More than two channels are mixed down to stereo
//   (ITU-R BS.775 gains by the file's layout). A sound can be queued to follow another on its
//   channel without a gap (ofAudioChannelQueueSound).
// - Channels: 32. Asking for any channel takes an idle one, or stops and reuses the one started
//   longest ago. A channel is resampled from its frequency to the output rate with libsoxr
//   (skipped at a ratio of exactly 1).
// - Pan is a balance from 0 to 1: 0.5 leaves both sides at full gain; toward 0 the right side
//   fades to silence, toward 1 the left side does.
// - Spectrum: the left channel of the mix, the most recent 2 x count frames heard, Hann window;
//   a full-scale sine centred on bin i reads 1.0 at i (bin i is centred at i x 48000 / (2 x count)
//   Hz).
// - Capture: a PulseAudio source can stand in for the mix as what is heard (see
//   ofAudioSystemStartCapture).
// - Close stops the capture and the output, joins every thread and frees every sound; the next
//   create builds a fresh engine. Only one engine lives at a time.
// All calls are made from one thread (the program's main thread).
#include <cstdint>
#include <string>

typedef int ofAudioResult;

enum {
  OF_AUDIO_OK = 0,
  OF_AUDIO_ERR_HANDLE = 1,    // empty, stale or closed handle, or an ended channel
  OF_AUDIO_ERR_ARGUMENT = 2,  // a value the call cannot use
  OF_AUDIO_ERR_FILE = 3,      // the file cannot be opened or holds no decodable audio
  OF_AUDIO_ERR_MEMORY = 4,    // the decoded sound does not fit in memory
  OF_AUDIO_ERR_BUSY = 5,      // an engine is already running
  OF_AUDIO_ERR_SERVER = 6,    // no PulseAudio server answers
  OF_AUDIO_ERR_SOURCE = 7     // no such capture source
};

// Modes, units and flags.
enum {
  OF_AUDIO_INIT_DEFAULT = 0,     // engine init flags
  OF_AUDIO_SOUND_MEMORY = 0x40,  // sound mode: decoded into memory
  OF_AUDIO_SOUND_STREAM = 0x80,  // sound mode bit: decoded while it plays
  OF_AUDIO_UNIT_FRAMES = 2,      // positions and lengths in PCM frames
  OF_AUDIO_ANY_CHANNEL = -1,     // play on a free channel
  OF_AUDIO_REPEAT_OFF = 1,       // channel mode: play once
  OF_AUDIO_REPEAT_ON = 2,        // channel mode: loop seamlessly
  OF_AUDIO_WINDOW_HANN = 3       // spectrum window
};

// Tags a sound file can name.
enum {
  OF_AUDIO_TAG_TITLE = 0,  // the track's title
  OF_AUDIO_TAG_ARTIST = 1,  // its artist
  OF_AUDIO_TAG_ALBUM = 2    // the album it is from
};

// Output kinds.
enum {
  OF_AUDIO_OUTPUT_AUTO = 0,    // PulseAudio when a server answers, else the clocked null output
  OF_AUDIO_OUTPUT_PULSE = 1,   // a PulseAudio server
  OF_AUDIO_OUTPUT_NULL = 2,    // the null output paced by the monotonic clock
  OF_AUDIO_OUTPUT_STEPPED = 3  // the null output, rendering only in ofAudioSystemStep
};

// The output rate of the mix in Hz.
constexpr int OF_AUDIO_OUTPUT_RATE = 48000;
// Channels an engine mixes at most.
constexpr int OF_AUDIO_MAX_CHANNELS = 32;
// How far back from the latest frame heard ofAudioSystemGetSpectrumAt can read, in frames.
constexpr int OF_AUDIO_SPECTRUM_REACH = 65536;

// Handles are plain values; zero is empty.
struct ofAudioSystem {
  uint64_t id = 0;
};
struct ofAudioSound {
  uint64_t id = 0;
};
struct ofAudioChannel {
  uint64_t id = 0;
};
struct ofAudioGroup {
  uint64_t id = 0;
};

// Chooses the output kind of engines initialised later (the environment variable
// LUMETRA_AUDIO_OUTPUT = pulse, null or stepped chooses it when this is AUTO).
void ofAudioSetOutputKind(int kind);
// The latency asked of a sound server by engines initialised later, in milliseconds (20..2000;
// 0 or less: the environment variable LUMETRA_AUDIO_LATENCY's, else the default, 40): how far
// ahead of the device the mix is written. A larger one rides out a busy machine without
// dropouts; what is heard follows the mix that much later.
void ofAudioSetOutputLatency(float ms);

// Creates an engine; it plays nothing before ofAudioSystemInit.
ofAudioResult ofAudioSystemCreate(ofAudioSystem* system);
// Opens the output and makes the engine ready to load and play; channels is at most 32.
ofAudioResult ofAudioSystemInit(ofAudioSystem system, int channels, int flags, void* driverData);
// The master group, through which every channel passes.
ofAudioResult ofAudioSystemGetMasterGroup(ofAudioSystem system, ofAudioGroup* group);
// Runs the engine's periodic work on the calling thread: frees released sounds no longer mixed.
ofAudioResult ofAudioSystemUpdate(ofAudioSystem system);
// Stops the output, joins every thread and frees every sound; every handle goes stale.
ofAudioResult ofAudioSystemClose(ofAudioSystem system);
// Writes count (64..8192, a power of two) spectrum amplitudes of what is heard into out.
ofAudioResult ofAudioSystemGetSpectrum(ofAudioSystem system, float* out, int count,
                                       int channelOffset, int window);
// The same, of the 2 x count frames before frame `end` (a count of ofAudioSystemGetHeardFrames,
// at most the latest mixed, ofAudioSystemGetMixedFrames; the window begins within
// OF_AUDIO_SPECTRUM_REACH frames of the latest heard).
ofAudioResult ofAudioSystemGetSpectrumAt(ofAudioSystem system, float* out, int count, uint64_t end);
// Writes the latest `count` frames heard (1..16384; the first channel, or what is captured while
// capture runs) into out, oldest first; before the first frame, silence.
ofAudioResult ofAudioSystemGetWave(ofAudioSystem system, float* out, int count);
// The output kind in use (after init).
ofAudioResult ofAudioSystemGetOutputKind(ofAudioSystem system, int* kind);
// Moves the running engine to the null or the stepped output (another kind: OF_AUDIO_ERR_ARGUMENT)
// from where its mix stands: the output it played through is closed and its thread joined, and
// what was mixed counts as heard.
ofAudioResult ofAudioSystemSetOutputKind(ofAudioSystem system, int kind);
// Frames of the mix heard so far (played by the device or passed by the null output's clock);
// while capture runs, the frames captured since it started.
ofAudioResult ofAudioSystemGetHeardFrames(ofAudioSystem system, uint64_t* frames);
// Frames of the mix mixed so far: the frames heard and those the output holds ahead of them;
// while capture runs, the frames captured since it started.
ofAudioResult ofAudioSystemGetMixedFrames(ofAudioSystem system, uint64_t* frames);
// Frames mixed that the output has not played yet (what the server holds, or the null output's
// period being played; on the stepped output what ofAudioSystemStepAhead keeps ahead): how far
// channel positions run ahead of what is heard.
ofAudioResult ofAudioSystemGetUnheardFrames(ofAudioSystem system, uint64_t* frames);
// How far behind the mix what is heard is, in milliseconds: the sound server's latency as it last
// reported it, or the null output's period (0 for the stepped output).
ofAudioResult ofAudioSystemGetOutputLatency(ofAudioSystem system, float* ms);
// Underruns (dropouts: the device found nothing to play) since the output opened; each new burst
// of them is logged once.
ofAudioResult ofAudioSystemGetUnderruns(ofAudioSystem system, unsigned* count);
// How many channels are playing (paused ones included).
ofAudioResult ofAudioSystemGetChannelsPlaying(ofAudioSystem system, int* channels);
// Stepped output only: waits until every sound has decoded what the step needs, mixes `frames`
// frames (stereo, interleaved, into out when out is not null; before the output volume) and
// counts them as heard.
ofAudioResult ofAudioSystemStep(ofAudioSystem system, float* out, int frames);
// The same, but the latest `ahead` frames mixed are not heard yet: heard time trails the mix by
// them, as a device's latency makes it (heard time never goes back), so that what is about to be
// heard can be read ahead (a render's rhythm).
ofAudioResult ofAudioSystemStepAhead(ofAudioSystem system, float* out, int frames, int ahead);

// Captures a PulseAudio source (48000 Hz float, its own 1 or 2 channels, 10 ms fragments) and
// from then on the spectrum reads what it captures (its first channel) instead of the mix; the
// mix still plays. source: a source name (the server's "@DEFAULT_SOURCE@" included), or null or
// "" for the default output's monitor. Stops an earlier capture first.
ofAudioResult ofAudioSystemStartCapture(ofAudioSystem system, const char* source);
// Stops capturing and joins the capture's thread; the spectrum reads the mix again.
ofAudioResult ofAudioSystemStopCapture(ofAudioSystem system);
// The running capture's source name, description and channels; the strings live until capture
// stops. Non-zero when no capture runs (also after its server or source went away).
ofAudioResult ofAudioSystemGetCaptureSource(ofAudioSystem system, const char** name,
                                            const char** description, int* channels);
// The frames captured since the previous take, interleaved (at most one second: later frames
// that found no room were dropped); *samples lives until the next take. Non-zero when no capture
// runs.
ofAudioResult ofAudioSystemTakeCaptured(ofAudioSystem system, float** samples, int* frames);

// Opens a sound file (mode OF_AUDIO_SOUND_MEMORY, optionally | OF_AUDIO_SOUND_STREAM).
ofAudioResult ofAudioSoundCreate(ofAudioSystem system, const char* path, int mode,
                                 ofAudioSound* sound);
// The sound's length (unit OF_AUDIO_UNIT_FRAMES).
ofAudioResult ofAudioSoundGetLength(ofAudioSound sound, unsigned* length, int unit);
// The sound's native sample rate in Hz.
ofAudioResult ofAudioSoundGetRate(ofAudioSound sound, float* rate);
// One of the file's tags (OF_AUDIO_TAG_...) in UTF-8: ID3 for MPEG audio, the format's own
// strings otherwise; empty when the file has none.
ofAudioResult ofAudioSoundGetTag(ofAudioSound sound, int tag, std::string* text);
// Whether the file has a title tag at all, an empty one included (an ID3v1 tag always has one).
ofAudioResult ofAudioSoundHasTitleTag(ofAudioSound sound, bool* tagged);
// The path of the file the sound was created from.
ofAudioResult ofAudioSoundGetPath(ofAudioSound sound, std::string* path);
// Stops the channels playing the sound and frees it.
ofAudioResult ofAudioSoundRelease(ofAudioSound sound);

// Starts a sound on a channel (OF_AUDIO_ANY_CHANNEL), paused or not.
ofAudioResult ofAudioSystemPlaySound(ofAudioSystem system, int channelIndex, ofAudioSound sound,
                                     bool paused, ofAudioChannel* channel);
// Queues a sound to follow the channel's sound without a gap: the moment that sound ends (not
// stopped), the queued one goes on from its first frame on the same channel, its first frame
// heard right after the last frame of the one before, with the channel's volume, pan, frequency,
// pause and loop mode. *next receives its handle, which plays (and answers calls) from then on;
// the channel's handle ends there. A sound of another rate plays at the same speed (its rate
// times the channel's frequency over the rate of the one before) through a resampler of its own,
// switched to at the join. A sound queued again, stopping the channel or releasing the queued
// sound drops the queue. A looping channel never ends, so nothing follows it.
ofAudioResult ofAudioChannelQueueSound(ofAudioChannel channel, ofAudioSound sound, ofAudioChannel* next);
// The channel's frequency in Hz (the sound's native rate when freshly started).
ofAudioResult ofAudioChannelGetFrequency(ofAudioChannel channel, float* frequency);
// Linear gain.
ofAudioResult ofAudioChannelSetVolume(ofAudioChannel channel, float volume);
// Balance pan on a 0..1 scale.
ofAudioResult ofAudioChannelSetPan(ofAudioChannel channel, float pan);
// Playback rate in Hz (twice the native rate plays an octave up and twice as fast; 0 or below
// holds the channel silent where it is).
ofAudioResult ofAudioChannelSetFrequency(ofAudioChannel channel, float frequency);
// OF_AUDIO_REPEAT_ON or OF_AUDIO_REPEAT_OFF, at any time.
ofAudioResult ofAudioChannelSetMode(ofAudioChannel channel, int mode);
// Pauses (true) or resumes (false).
ofAudioResult ofAudioChannelSetPaused(ofAudioChannel channel, bool paused);
// Writes 1 while the channel plays, paused or not; 0 and non-zero result otherwise.
ofAudioResult ofAudioChannelIsPlaying(ofAudioChannel channel, int* playing);
// The position in PCM frames of the sound.
ofAudioResult ofAudioChannelGetPosition(ofAudioChannel channel, unsigned* position, int unit);
// Moves to a position in PCM frames of the sound (past the end: the channel ends; from 2^31
// on, a negative count made unsigned: the start).
ofAudioResult ofAudioChannelSetPosition(ofAudioChannel channel, unsigned position, int unit);
// Stops the channel.
ofAudioResult ofAudioChannelStop(ofAudioChannel channel);

// Volume over the whole mix.
ofAudioResult ofAudioGroupSetVolume(ofAudioGroup group, float volume);
// The level heard (0..1), applied after the spectrum has read the mix, so the spectrum still
// follows the music as it is; a change glides over one block. The stepped output, which no one
// hears, gives the mix before it.
ofAudioResult ofAudioSystemSetOutputVolume(ofAudioSystem system, float volume);
// Stops every channel.
ofAudioResult ofAudioGroupStop(ofAudioGroup group);
