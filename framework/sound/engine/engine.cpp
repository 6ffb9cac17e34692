/*
 * Implements the public audio API over the one engine held in AUDIO: creating, initialising,
 * updating and closing it, starting and queuing sounds on channels, and setting each channel's
 * controls. Every handle is a 64-bit id packing the engine's serial, a slot and a generation, and
 * each call checks all three, so a handle from a closed engine or a replaced channel fails with
 * OF_AUDIO_ERR_HANDLE. The calling thread keeps a Record per channel and posts requests to the
 * mixer through the atomics of the matching Control. The mixer's reports back (seenGen, endedGen)
 * reach the Record only when alive runs. SystemCreate must come first and SystemInit before any
 * channel call.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "sound/engine/engineInternal.h"

namespace audioEngine {

AudioState AUDIO;

// Ids are laid out as serial in the top 16 bits, slot in the next 16 and generation in the low 32:
// serial 3, slot 5, generation 7 give 0x0003000500000007.
uint16_t serialOf(uint64_t id) { return static_cast<uint16_t>(id >> 48); }
uint32_t slotOf(uint64_t id) { return static_cast<uint32_t>(id >> 32) & 0xFFFF; }
uint32_t genOf(uint64_t id) { return static_cast<uint32_t>(id); }
uint64_t makeId(uint16_t serial, uint32_t slot, uint32_t gen) {
  // The slot is masked to 16 bits, so slot 0xFFFF is the largest a handle can carry.
  return (uint64_t(serial) << 48) | (uint64_t(slot & 0xFFFF) << 32) | gen;
}

namespace {

// Null when there is no engine, the id is 0, or the id's serial belongs to an engine created
// before the current one.
Engine* engineOf(uint64_t id) {
  Engine* e = AUDIO.engine;
  if (!e || id == 0 || serialOf(id) != e->serial) return nullptr;
  return e;
}

// True only when slot and generation are both 0; a group handle carries slot 0xFFFF and so fails
// here.
bool isSystemHandle(ofAudioSystem system) { return system.id == makeId(serialOf(system.id), 0, 0); }

}  // namespace

// Null until SystemInit has run; damage is reported only for an initialised engine.
Engine* liveEngine(uint64_t id) {
  Engine* e = checkOutput(engineOf(id));
  if (e && e->initialised) reportDamage(*e);
  return e && e->initialised ? e : nullptr;
}

// The system handle is the serial alone; the group handle the serial with the top slot.
Engine* systemEngine(ofAudioSystem system) {
  return isSystemHandle(system) ? checkOutput(engineOf(system.id)) : nullptr;
}

// Generation 0 is never issued, so a zero generation always fails; *engine is written only on
// success.
Sound* soundOf(ofAudioSound handle, Engine** engine) {
  Engine* e = liveEngine(handle.id);
  if (!e || genOf(handle.id) == 0) return nullptr;
  const uint32_t slot = slotOf(handle.id);
  if (slot >= e->sounds.size() || e->sounds[slot].gen != genOf(handle.id)) return nullptr;
  if (engine) *engine = e;
  return e->sounds[slot].sound;
}

bool alive(Engine& e, int slot) {
  Record& r = e.records[slot];
  Control& c = e.controls[slot];
  // A nonzero queuedGen that the mixer reports as seen means the mixer has switched the channel to
  // the queued sound.
  if (r.active && r.queuedGen && c.seenGen.load(std::memory_order_acquire) == r.queuedGen) {
    // The queued sound has taken over: its generation, frequency and resampler are the channel's
    // now.
    r.gen = r.queuedGen;
    r.sound = r.queuedSound;
    r.started = ++e.startCounter;
    c.frequency.store(static_cast<float>(r.queuedFrequency), std::memory_order_relaxed);
    if (r.queuedRatio) r.ratio = r.queuedRatio;
    r.queuedGen = 0;
    r.queuedSound = nullptr;
    // Clearing the next fields keeps the mixer from starting the same queued sound a second time.
    c.nextGen.store(0, std::memory_order_release);
    c.nextSound.store(nullptr, std::memory_order_seq_cst);
    freeResampler(c.nextResampler.exchange(nullptr, std::memory_order_seq_cst));
  }
  // This runs after the takeover, so an end is tested against the new sound's generation, not the
  // one it replaced.
  if (r.active && c.endedGen.load(std::memory_order_acquire) == r.gen) {
    r.active = false;
    cancelQueue(e, slot);
  }
  return r.active;
}

// Generation 0 means "none" (no queue, no handle), so the counter skips it: issued 0xFFFFFFFF
// wraps to 0 and becomes 1.
uint32_t newGen(Record& r) {
  if (++r.issued == 0) r.issued = 1;
  return r.issued;
}

// Does nothing when no sound is queued; nextGen is cleared before nextSound so the mixer never
// pairs a live generation with a cleared sound.
void cancelQueue(Engine& e, int slot) {
  Record& r = e.records[slot];
  if (!r.queuedGen) return;
  Control& c = e.controls[slot];
  c.nextGen.store(0, std::memory_order_release);
  c.nextSound.store(nullptr, std::memory_order_seq_cst);
  freeResampler(c.nextResampler.exchange(nullptr, std::memory_order_seq_cst));
  r.queuedGen = 0;
  r.queuedSound = nullptr;
}

namespace {

// The queued sound plays at the channel's speed: its own rate times the channel's frequency over
// the rate of the sound before. One of another rate than that sound gets a resampler of its own,
// which the mixer switches to at the join.
bool prepareQueuedRate(Engine& e, int slot) {
  Record& r = e.records[slot];
  Control& c = e.controls[slot];
  // Example: a channel at 44100 Hz playing a 44100 Hz sound, followed by a 22050 Hz one, gives a
  // queued frequency of 22050.
  r.queuedFrequency = double(c.frequency.load(std::memory_order_relaxed)) * r.queuedSound->rate / r.sound->rate;
  if (r.queuedSound->rate == r.sound->rate) {
    // A queued ratio of 0 means the queued sound shares the channel's current resampler.
    r.queuedRatio = 0;
    return true;
  }
  const double ratio = OF_AUDIO_OUTPUT_RATE / clampFrequency(r.queuedFrequency);
  // An identical ratio already prepared needs no new resampler.
  if (ratio == r.queuedRatio) return true;
  freeRetiredResamplers(e);
  Resampler* own = takeResampler(e, r.queuedFrequency, 0);
  if (!own) return false;
  // The queue generation tags the resampler so the mixer switches to it only at that sound's join.
  own->queueGen = r.queuedGen;
  freeResampler(c.nextResampler.exchange(own, std::memory_order_seq_cst));
  r.queuedRatio = ratio;
  return true;
}

// The channel's slot when the handle names a channel still playing (paused or not), else -1.
int channelOf(ofAudioChannel handle, Engine** engine) {
  // A handle from QueueSound matches only once alive has recorded its takeover, since the
  // generation is checked before alive runs.
  Engine* e = liveEngine(handle.id);
  if (!e || genOf(handle.id) == 0) return -1;
  const int slot = static_cast<int>(slotOf(handle.id));
  if (slot >= e->channelCount || e->records[slot].gen != genOf(handle.id) || !alive(*e, slot))
    return -1;
  *engine = e;
  return slot;
}

// A start or seek. The mixer starts the channel's resampler over; one for another rate is
// published first.
bool seekSlot(Engine& e, int slot, uint32_t frame) {
  Record& r = e.records[slot];
  Control& c = e.controls[slot];
  const double frequency = c.frequency.load(std::memory_order_relaxed);
  // The replacement is tagged with the seek serial about to be posted, so the mixer matches it to
  // this seek.
  if (OF_AUDIO_OUTPUT_RATE / clampFrequency(frequency) != r.ratio) {
    Resampler* fresh = takeResampler(e, frequency, r.seekSerial + 1);
    // Fails only when no resampler can be had; the seek is then not posted.
    if (!fresh) return false;
    publishResampler(e, slot, fresh);
    r.ratio = fresh->ratio;
  }
  ++r.seekSerial;
  // The seek word packs the serial above the frame: serial 4, frame 1000 gives (4 << 32) | 1000.
  c.seek.store((uint64_t(r.seekSerial) << 32) | frame, std::memory_order_release);
  // Position is set at once so GetPosition reports the new frame before the mixer reaches it.
  c.position.store(frame, std::memory_order_relaxed);
  return true;
}

// A sound about to start or follow another starts from its beginning: a stream that played
// before is restarted (a stream plays on one channel at a time), a memory sound's decoder moves
// to its start.
void prepareStart(Engine& e, Sound* s) {
  // A stream already playing or queued elsewhere is taken off that channel first, since it has a
  // single ring.
  if (s->streamed) {
    if (s->streamSlot >= 0 && e.records[s->streamSlot].sound == s && alive(e, s->streamSlot))
      stopSlot(e, s->streamSlot);
    if (s->streamSlot >= 0 && e.records[s->streamSlot].queuedSound == s) cancelQueue(e, s->streamSlot);
    // A stream never played (fresh) is already at its start and needs no restart request.
    if (!s->fresh) requestStream(s, 0);
    s->fresh = false;
  } else {
    wantFrames(s, 0);
  }
}

}  // namespace

// The Record turns inactive at once; the mixer learns of the stop through stopGen.
void stopSlot(Engine& e, int slot) {
  Record& r = e.records[slot];
  cancelQueue(e, slot);
  e.controls[slot].stopGen.store(r.gen, std::memory_order_release);
  r.active = false;
}

}  // namespace audioEngine

using namespace audioEngine;

// ---------------------------------------------------------------------------------------------
// Engine.

void ofAudioSetOutputKind(int kind) { AUDIO.outputKind = kind; }

// The handle is zeroed first so any failure leaves it at 0; only one engine can exist at a time.
ofAudioResult ofAudioSystemCreate(ofAudioSystem* system) {
  if (!system) return OF_AUDIO_ERR_ARGUMENT;
  system->id = 0;
  if (AUDIO.engine) return OF_AUDIO_ERR_BUSY;
  Engine* e = new (std::nothrow) Engine;
  if (!e) return OF_AUDIO_ERR_MEMORY;
  // The serial skips 0 on wrap, so a handle of an earlier engine no longer matches.
  if (++AUDIO.serial == 0) AUDIO.serial = 1;
  e->serial = AUDIO.serial;
  AUDIO.engine = e;
  system->id = makeId(e->serial, 0, 0);
  return OF_AUDIO_OK;
}

// A second Init fails as a handle error; the second and fourth arguments are ignored.
ofAudioResult ofAudioSystemInit(ofAudioSystem system, int channels, int, void*) {
  Engine* e = systemEngine(system);
  if (!e || e->initialised) return OF_AUDIO_ERR_HANDLE;
  if (channels < 1 || channels > OF_AUDIO_MAX_CHANNELS) return OF_AUDIO_ERR_ARGUMENT;
  e->channelCount = channels;
  // The history buffer starts zeroed through the value-initialising ().
  e->history.reset(new float[historyFrames]());
  openOutput(*e);
  e->initialised = true;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetMasterGroup(ofAudioSystem system, ofAudioGroup* group) {
  if (!group) return OF_AUDIO_ERR_ARGUMENT;
  Engine* e = systemEngine(system);
  // The group handle is the serial with slot 0xFFFF and generation 0; it is handed out even before
  // Init.
  group->id = e ? makeId(e->serial, 0xFFFF, 0) : 0;
  return e ? OF_AUDIO_OK : OF_AUDIO_ERR_HANDLE;
}

ofAudioResult ofAudioSystemUpdate(ofAudioSystem system) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  // Folds in the mixer's reports for every channel, so ended channels free their slots even when
  // no channel call is made.
  for (int i = 0; i < e->channelCount; ++i) alive(*e, i);
  freeRetired(*e);
  freeRetiredResamplers(*e);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemClose(ofAudioSystem system) {
  // Uses engineOf directly, so an engine that was never initialised can still be closed.
  Engine* e = isSystemHandle(system) ? engineOf(system.id) : nullptr;
  if (!e) return OF_AUDIO_ERR_HANDLE;
  // Capture and output are shut before any sound, resampler or plan is freed, since the mixer
  // reaches them through the controls and voices.
  closeCapture(*e);
  drainOutput(*e);
  closeOutput(*e);
  for (SoundSlot& slot : e->sounds)
    if (slot.sound) freeSound(slot.sound);
  for (Sound* s : e->retired) freeSound(s);
  for (Control& c : e->controls) {
    freeResampler(c.pending.load(std::memory_order_relaxed));
    freeResampler(c.nextResampler.load(std::memory_order_relaxed));
    for (std::atomic<Resampler*>& r : c.retired) freeResampler(r.load(std::memory_order_relaxed));
  }
  for (Voice& v : e->voices) {
    freeResampler(v.current);
    freeResampler(v.fading);
    freeResampler(v.held);
    freeResampler(v.joining);
  }
  for (Resampler* r : e->spares) freeResampler(r);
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
  HeardHistory captured;
  *frames = capturedHistory(*e, &captured) ? captured.end : e->heard.load(std::memory_order_acquire);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetMixedFrames(ofAudioSystem system, uint64_t* frames) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !frames) return OF_AUDIO_ERR_HANDLE;
  HeardHistory captured;
  *frames = capturedHistory(*e, &captured) ? captured.end : e->written.load(std::memory_order_acquire);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetUnheardFrames(ofAudioSystem system, uint64_t* frames) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !frames) return OF_AUDIO_ERR_HANDLE;
  const uint64_t heard = e->heard.load(std::memory_order_acquire);  // first: it does not pass written
  const uint64_t written = e->written.load(std::memory_order_acquire);
  *frames = written > heard ? written - heard : 0;
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemGetChannelsPlaying(ofAudioSystem system, int* channels) {
  Engine* e = systemEngine(system);
  if (!e || !e->initialised || !channels) return OF_AUDIO_ERR_HANDLE;
  *channels = 0;
  // Each call to alive also folds in takeovers and endings, so the count reflects the mixer's
  // latest reports.
  for (int i = 0; i < e->channelCount; ++i) *channels += alive(*e, i);
  return OF_AUDIO_OK;
}

// ---------------------------------------------------------------------------------------------
// Channels.

ofAudioResult ofAudioSystemPlaySound(ofAudioSystem system, int channelIndex, ofAudioSound sound,
                                     bool paused, ofAudioChannel* channel) {
  // Zeroed first so any failure leaves a handle that matches nothing.
  if (channel) channel->id = 0;
  Engine* e = systemEngine(system);
  if (!e || !e->initialised) return OF_AUDIO_ERR_HANDLE;
  Engine* owner = nullptr;
  Sound* s = soundOf(sound, &owner);
  if (!s || owner != e) return OF_AUDIO_ERR_HANDLE;
  if (channelIndex != OF_AUDIO_ANY_CHANNEL && (channelIndex < 0 || channelIndex >= e->channelCount))
    return OF_AUDIO_ERR_ARGUMENT;
  freeRetired(*e);

  // Runs before a slot is picked, so a stream stopped on its old channel frees that channel for
  // OF_AUDIO_ANY_CHANNEL.
  prepareStart(*e, s);

  int slot = channelIndex;
  if (slot == OF_AUDIO_ANY_CHANNEL) {
    for (int i = 0; i < e->channelCount && slot < 0; ++i)
      if (!alive(*e, i)) slot = i;
    // Example: start counters 5, 2 and 9 pick slot 1.
    if (slot < 0) {  // all busy: the one started longest ago makes way
      slot = 0;
      for (int i = 1; i < e->channelCount; ++i)
        if (e->records[i].started < e->records[slot].started) slot = i;
    }
  }
  Record& r = e->records[slot];
  Control& c = e->controls[slot];
  // Any queued follower of the previous sound is dropped along with it.
  cancelQueue(*e, slot);
  c.volume.store(1.0f, std::memory_order_relaxed);
  c.pan.store(0.5f, std::memory_order_relaxed);
  // The frequency is set to the sound's own rate before seekSlot, which compares it with the
  // channel's resampler ratio.
  c.frequency.store(static_cast<float>(s->rate), std::memory_order_relaxed);
  c.repeat.store(false, std::memory_order_relaxed);
  c.paused.store(paused, std::memory_order_relaxed);
  c.sound.store(s, std::memory_order_relaxed);
  // On failure the generation is not bumped, so handles of the previous sound stay valid.
  if (!seekSlot(*e, slot, 0)) return OF_AUDIO_ERR_MEMORY;
  r.gen = newGen(r);
  // The generation is published with release after the controls, so the mixer sees them when it
  // sees the new generation.
  c.gen.store(r.gen, std::memory_order_release);
  r.active = true;
  r.sound = s;
  r.started = ++e->startCounter;
  // Remembered so a later start of the same stream can find and stop this channel.
  if (s->streamed) s->streamSlot = slot;
  if (channel) channel->id = makeId(e->serial, static_cast<uint32_t>(slot), r.gen);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioChannelQueueSound(ofAudioChannel channel, ofAudioSound sound, ofAudioChannel* next) {
  if (next) next->id = 0;
  Engine* e = nullptr;
  const int slot = channelOf(channel, &e);
  if (slot < 0) return OF_AUDIO_ERR_HANDLE;
  Engine* owner = nullptr;
  Sound* s = soundOf(sound, &owner);
  if (!s || owner != e) return OF_AUDIO_ERR_HANDLE;
  Record& r = e->records[slot];
  // A stream has one ring, so it cannot follow itself.
  if (!r.sound || (s->streamed && s == r.sound)) return OF_AUDIO_ERR_ARGUMENT;
  freeRetired(*e);
  // Only one sound can be queued per channel; a new queue replaces the old.
  cancelQueue(*e, slot);
  // Drawn from the same counter as the channel's generation, so a queued handle never equals a
  // current one.
  r.queuedGen = newGen(r);
  r.queuedSound = s;
  r.queuedRatio = 0;
  if (!prepareQueuedRate(*e, slot)) {
    cancelQueue(*e, slot);
    return OF_AUDIO_ERR_MEMORY;
  }
  prepareStart(*e, s);
  if (s->streamed) s->streamSlot = slot;
  Control& c = e->controls[slot];
  // The sound is stored before the generation, so the mixer finds the sound once it sees the
  // generation.
  c.nextSound.store(s, std::memory_order_seq_cst);
  c.nextGen.store(r.queuedGen, std::memory_order_release);
  if (next) next->id = makeId(e->serial, static_cast<uint32_t>(slot), r.queuedGen);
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
  // A new rate gets a new resampler, which the mixer crossfades to at its next block.
  Record& r = e->records[slot];
  if (OF_AUDIO_OUTPUT_RATE / clampFrequency(frequency) != r.ratio) {
    // Tagged with the current seek serial, since no seek goes with a rate change.
    Resampler* next = takeResampler(*e, frequency, r.seekSerial);
    if (!next) return OF_AUDIO_ERR_MEMORY;
    publishResampler(*e, slot, next);
    r.ratio = next->ratio;
  }
  e->controls[slot].frequency.store(frequency, std::memory_order_relaxed);
  // A queued sound's frequency derives from the channel's, so it is recomputed.
  if (r.queuedGen && !prepareQueuedRate(*e, slot)) return OF_AUDIO_ERR_MEMORY;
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
  // From 2^31 on the value is a negative frame count made unsigned (a fraction below 0): the start.
  if (position > static_cast<unsigned>(std::numeric_limits<int32_t>::max())) position = 0;
  Sound* s = e->records[slot].sound;
  // The stream or decoder is moved before seekSlot posts the seek to the mixer; seekSlot's result
  // is ignored.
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
  // Needs an initialised engine, unlike GetMasterGroup, and the exact group id of slot 0xFFFF and
  // generation 0.
  if (!e || group.id != makeId(e->serial, 0xFFFF, 0)) return OF_AUDIO_ERR_HANDLE;
  if (!std::isfinite(volume)) return OF_AUDIO_ERR_ARGUMENT;
  e->masterVolume.store(volume, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioSystemSetOutputVolume(ofAudioSystem system, float volume) {
  Engine* e = systemEngine(system);
  if (!e) return OF_AUDIO_ERR_HANDLE;
  // Only 0 to 1 is accepted, and the engine need not be initialised.
  if (!std::isfinite(volume) || volume < 0 || volume > 1) return OF_AUDIO_ERR_ARGUMENT;
  e->outputVolume.store(volume, std::memory_order_relaxed);
  return OF_AUDIO_OK;
}

ofAudioResult ofAudioGroupStop(ofAudioGroup group) {
  Engine* e = liveEngine(group.id);
  if (!e || group.id != makeId(e->serial, 0xFFFF, 0)) return OF_AUDIO_ERR_HANDLE;
  for (int i = 0; i < e->channelCount; ++i)
    if (alive(*e, i)) stopSlot(*e, i);
  return OF_AUDIO_OK;
}
