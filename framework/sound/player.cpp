#include "sound/player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sound/output.h"
#include "sound/rhythm.h"
#include "utils/datapath.h"
#include "utils/log.h"

// Main thread only: the player's calls, and ofSoundUpdate each frame, move the queues on; the
// audio thread only plays what the engine has been handed.

namespace {
// The players with files queued, linked through their own fields so that the list neither
// allocates nor needs destroying before the last player (a static one) goes.
struct playerRecord {
  ofSoundPlayer* firstQueueing;
};
playerRecord PLAYERS{nullptr};

bool playing(ofAudioChannel channel) {
  int on = 0;
  ofAudioChannelIsPlaying(channel, &on);
  return on != 0;
}

bool loadedAndPlaying(ofSoundPlayer& p) { return p.loaded && playing(p.channel); }

int loopMode(bool looping) { return looping ? OF_AUDIO_REPEAT_ON : OF_AUDIO_REPEAT_OFF; }

// Stops the channel and releases the sound; a stream is released like any other sound.
void drop(ofSoundPlayer& p) {
  ofAudioChannelStop(p.channel);
  ofAudioSoundRelease(p.sound);
}

float rateOf(ofAudioSound sound) {
  float rate = 0;
  ofAudioSoundGetRate(sound, &rate);
  return rate;
}
}  // namespace

ofSoundPlayer::~ofSoundPlayer() {
  dropQueue();  // off the list
  if (loaded) drop(*this);
}

// The engine queues one sound per channel and the channel's handle ends when the queued sound
// takes over, so the player follows: asked after the hand-over, the queued file becomes its sound
// and channel (the one before is released) and the next file is queued in turn. A channel that
// stopped before handing over (stop, ofSoundHaltAll, taken for another sound) ends the queue.
void ofSoundPlayer::followQueue() {
  while (queue.handed.id) {
    const bool before = playing(channel);  // the engine takes in a hand-over here
    if (!playing(queue.handed)) {
      if (!before) dropQueue();
      return;
    }
    ofAudioSoundRelease(sound);
    const queuedFile next = queue.files.front();
    queue.files.pop_front();
    sound = next.sound;
    channel = queue.handed;
    lengthSamples = next.length;
    internalFrequency = next.rate;
    streamed = false;
    queue.handed = ofAudioChannel();
  }
  if (!queue.files.empty() && loadedAndPlaying(*this))
    ofAudioChannelQueueSound(channel, queue.files.front().sound, &queue.handed);
  relist();
}

void ofSoundPlayer::dropQueue() {
  for (const queuedFile& f : queue.files) ofAudioSoundRelease(f.sound);
  queue.files.clear();
  queue.handed = ofAudioChannel();
  relist();
}

void ofSoundPlayer::relist() {
  const bool listed = previousQueueing || PLAYERS.firstQueueing == this;
  if (listed == !queue.files.empty()) return;
  if (!listed) {
    nextQueueing = PLAYERS.firstQueueing;
    if (nextQueueing) nextQueueing->previousQueueing = this;
    PLAYERS.firstQueueing = this;
    return;
  }
  (previousQueueing ? previousQueueing->nextQueueing : PLAYERS.firstQueueing) = nextQueueing;
  if (nextQueueing) nextQueueing->previousQueueing = previousQueueing;
  previousQueueing = nextQueueing = nullptr;
}

void ofSoundPlayer::followAllQueues() {
  for (ofSoundPlayer* p = PLAYERS.firstQueueing; p;) {
    ofSoundPlayer* next = p->nextQueueing;  // p may leave the list
    p->followQueue();
    p = next;
  }
}

bool ofSoundPlayer::queueFile(const std::string& fileName) {
  followQueue();
  const std::string path = ofResolveDataPath(fileName);
  if (!loaded) {
    ofLogMessage(OF_ERROR, "ofSoundPlayer: nothing loaded for %s to follow", path.c_str());
    return false;
  }
  queuedFile f;
  if (ofAudioSoundCreate(soundEngine.system, path.c_str(), OF_AUDIO_SOUND_MEMORY, &f.sound) != OF_AUDIO_OK) {
    ofLogMessage(OF_ERROR, "ofSoundPlayer: Could not load sound file %s", path.c_str());
    return false;
  }
  f.rate = rateOf(f.sound);
  unsigned length = 0;
  ofAudioSoundGetLength(f.sound, &length, OF_AUDIO_UNIT_FRAMES);
  f.length = length;
  queue.files.push_back(f);
  followQueue();
  return true;
}

int ofSoundPlayer::getQueueLength() {
  followQueue();
  return static_cast<int>(queue.files.size());
}

void ofSoundPlayer::loadFile(std::string fileName, bool stream) {
  fileName = ofResolveDataPath(fileName);
  overlapping = false;
  ofSoundStartEngine();
  dropQueue();
  if (loaded) {
    drop(*this);
    loaded = false;
  }
  const int mode = stream ? OF_AUDIO_SOUND_MEMORY | OF_AUDIO_SOUND_STREAM : OF_AUDIO_SOUND_MEMORY;
  lastResult = ofAudioSoundCreate(soundEngine.system, fileName.c_str(), mode, &sound);
  if (lastResult != OF_AUDIO_OK) {
    loaded = false;
    ofLogMessage(OF_ERROR, "ofSoundPlayer: Could not load sound file %s", fileName.c_str());
    return;
  }
  loaded = true;
  unsigned length = 0;
  ofAudioSoundGetLength(sound, &length, OF_AUDIO_UNIT_FRAMES);
  lengthSamples = length;
  streamed = stream;
}

void ofSoundPlayer::unloadFile() {
  dropQueue();
  if (!loaded) return;
  drop(*this);
  loaded = false;
}

void ofSoundPlayer::play() {
  followQueue();
  // The queue belongs to one channel: the one before stops (dropping the engine's queue) and the
  // queue follows the new one, even with overlapping.
  if (looping || !overlapping || queue.handed.id) ofAudioChannelStop(channel);
  queue.handed = ofAudioChannel();
  // Another piece of music: its rhythm owes nothing to what played before.
  if (loaded && !ofSoundIsAnythingPlaying()) ofSoundRestartRhythm();
  ofAudioSystemPlaySound(soundEngine.system, OF_AUDIO_ANY_CHANNEL, sound, paused, &channel);
  ofAudioChannelGetFrequency(channel, &internalFrequency);
  ofAudioChannelSetVolume(channel, volume);
  ofAudioChannelSetPan(channel, pan);
  ofAudioChannelSetFrequency(channel, internalFrequency * speed);
  ofAudioChannelSetMode(channel, loopMode(looping));
  ofAudioSystemUpdate(soundEngine.system);
  followQueue();
}

bool ofSoundPlayer::playAfter(ofSoundPlayer& previous) {
  previous.followQueue();
  if (!loaded || !loadedAndPlaying(previous)) return false;
  if (ofAudioChannelQueueSound(previous.channel, sound, &channel) != OF_AUDIO_OK) return false;
  ofAudioSoundGetRate(sound, &internalFrequency);
  return true;
}

void ofSoundPlayer::swapSound(ofSoundPlayer& other) {
  std::swap(streamed, other.streamed);
  std::swap(loaded, other.loaded);
  std::swap(internalFrequency, other.internalFrequency);
  std::swap(lengthSamples, other.lengthSamples);
  std::swap(lastResult, other.lastResult);
  std::swap(channel, other.channel);
  std::swap(sound, other.sound);
  std::swap(queue, other.queue);
  relist();
  other.relist();
}

void ofSoundPlayer::stop() {
  followQueue();
  ofAudioChannelStop(channel);
  dropQueue();
}

void ofSoundPlayer::setVolume(float v) {
  followQueue();
  volume = v;
  if (loadedAndPlaying(*this)) ofAudioChannelSetVolume(channel, v);
}

void ofSoundPlayer::setPan(float p) {
  followQueue();
  pan = p;
  if (loadedAndPlaying(*this)) ofAudioChannelSetPan(channel, p);
}

void ofSoundPlayer::setSpeed(float s) {
  followQueue();
  speed = s;
  if (loadedAndPlaying(*this)) ofAudioChannelSetFrequency(channel, s * internalFrequency);
}

void ofSoundPlayer::setLooping(bool b) {
  followQueue();
  looping = b;
  if (loadedAndPlaying(*this)) ofAudioChannelSetMode(channel, loopMode(b));
}

void ofSoundPlayer::setPaused(bool b) {
  followQueue();
  if (!loadedAndPlaying(*this)) return;
  ofAudioChannelSetPaused(channel, b);
  paused = b;
}

void ofSoundPlayer::setOverlapping(bool b) { overlapping = b; }

bool ofSoundPlayer::isPlaying() {
  followQueue();
  return loadedAndPlaying(*this);
}

float ofSoundPlayer::getPosition() {
  followQueue();
  if (!loadedAndPlaying(*this) || lengthSamples == 0) return 0;
  unsigned position = 0;
  ofAudioChannelGetPosition(channel, &position, OF_AUDIO_UNIT_FRAMES);
  return static_cast<float>(static_cast<double>(position) / static_cast<double>(lengthSamples));
}

void ofSoundPlayer::setPosition(float fraction) {
  followQueue();
  if (!loadedAndPlaying(*this)) return;
  double target = static_cast<double>(lengthSamples) * fraction;
  // Outside the 32-bit range (or not a number) the conversion would be undefined.
  if (!(target > -2147483648.0)) target = target != target ? 0 : -2147483648.0;
  if (target > 2147483647.0) target = 2147483647.0;
  const int32_t frame = static_cast<int32_t>(target);
  ofAudioChannelSetPosition(channel, static_cast<unsigned>(frame), OF_AUDIO_UNIT_FRAMES);
}

float ofSoundPlayer::getSpeed() { return speed; }

float ofSoundPlayer::getPan() { return pan; }

namespace {
std::string tag(const ofSoundPlayer& p, int which) {
  std::string text;
  if (p.loaded) ofAudioSoundGetTag(p.sound, which, &text);
  return text;
}
}  // namespace

std::string ofSoundPlayer::getTitle() {
  followQueue();
  return tag(*this, OF_AUDIO_TAG_TITLE);
}

std::string ofSoundPlayer::getArtist() {
  followQueue();
  return tag(*this, OF_AUDIO_TAG_ARTIST);
}

std::string ofSoundPlayer::getAlbum() {
  followQueue();
  return tag(*this, OF_AUDIO_TAG_ALBUM);
}

bool ofSoundPlayer::hasTitleTag() {
  followQueue();
  bool tagged = false;
  if (loaded) ofAudioSoundHasTitleTag(sound, &tagged);
  return tagged;
}

// From the sound itself: internalFrequency is the channel's, read back only by play.
int ofSoundPlayer::getSampleRate() {
  followQueue();
  return loaded ? static_cast<int>(std::lround(rateOf(sound))) : 0;
}

double ofSoundPlayer::getDurationSeconds() {
  const int rate = getSampleRate();
  return rate > 0 ? lengthSamples / static_cast<double>(rate) : 0;
}

// The channel's position is where the mix stands; what is heard is the frames the output still
// holds behind it (unless the channel stands still: paused, or at a frequency of 0 or below).
double ofSoundPlayer::getPositionSeconds() {
  const int rate = getSampleRate();
  if (rate <= 0 || !loadedAndPlaying(*this)) return 0;
  uint64_t unheard = 0;
  ofAudioSystemGetUnheardFrames(soundEngine.system, &unheard);
  unsigned position = 0;
  ofAudioChannelGetPosition(channel, &position, OF_AUDIO_UNIT_FRAMES);
  float frequency = 0;
  ofAudioChannelGetFrequency(channel, &frequency);
  double frames = position;
  if (!paused && frequency > 0) frames -= unheard * static_cast<double>(frequency) / OF_AUDIO_OUTPUT_RATE;
  return std::max(0.0, frames) / rate;
}
