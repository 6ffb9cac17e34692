#include "sound/player.h"

#include <utility>

#include "sound/output.h"
#include "sound/rhythm.h"
#include "utils/datapath.h"
#include "utils/log.h"

namespace {
bool loadedAndPlaying(ofSoundPlayer& p) {
  if (!p.loaded) return false;
  int playing = 0;
  ofAudioChannelIsPlaying(p.channel, &playing);
  return playing != 0;
}

int loopMode(bool looping) { return looping ? OF_AUDIO_REPEAT_ON : OF_AUDIO_REPEAT_OFF; }

// Stops the channel and releases the sound; a stream is released like any other sound.
void drop(ofSoundPlayer& p) {
  ofAudioChannelStop(p.channel);
  ofAudioSoundRelease(p.sound);
}
}  // namespace

ofSoundPlayer::~ofSoundPlayer() {
  if (loaded) drop(*this);
}

void ofSoundPlayer::loadFile(std::string fileName, bool stream) {
  fileName = ofResolveDataPath(fileName);
  overlapping = false;
  ofSoundStartEngine();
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
  if (!loaded) return;
  drop(*this);
  loaded = false;
}

void ofSoundPlayer::play() {
  if (looping || !overlapping) ofAudioChannelStop(channel);
  // Another piece of music: its rhythm owes nothing to what played before.
  if (loaded && !ofSoundIsAnythingPlaying()) ofSoundRestartRhythm();
  ofAudioSystemPlaySound(soundEngine.system, OF_AUDIO_ANY_CHANNEL, sound, paused, &channel);
  ofAudioChannelGetFrequency(channel, &internalFrequency);
  ofAudioChannelSetVolume(channel, volume);
  ofAudioChannelSetPan(channel, pan);
  ofAudioChannelSetFrequency(channel, internalFrequency * speed);
  ofAudioChannelSetMode(channel, loopMode(looping));
  ofAudioSystemUpdate(soundEngine.system);
}

bool ofSoundPlayer::playAfter(ofSoundPlayer& previous) {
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
}

void ofSoundPlayer::stop() { ofAudioChannelStop(channel); }

void ofSoundPlayer::setVolume(float v) {
  volume = v;
  if (loadedAndPlaying(*this)) ofAudioChannelSetVolume(channel, v);
}

void ofSoundPlayer::setPan(float p) {
  pan = p;
  if (loadedAndPlaying(*this)) ofAudioChannelSetPan(channel, p);
}

void ofSoundPlayer::setSpeed(float s) {
  speed = s;
  if (loadedAndPlaying(*this)) ofAudioChannelSetFrequency(channel, s * internalFrequency);
}

void ofSoundPlayer::setLooping(bool b) {
  looping = b;
  if (loadedAndPlaying(*this)) ofAudioChannelSetMode(channel, loopMode(b));
}

void ofSoundPlayer::setPaused(bool b) {
  if (!loadedAndPlaying(*this)) return;
  ofAudioChannelSetPaused(channel, b);
  paused = b;
}

void ofSoundPlayer::setOverlapping(bool b) { overlapping = b; }

bool ofSoundPlayer::isPlaying() { return loadedAndPlaying(*this); }

float ofSoundPlayer::getPosition() {
  if (!loadedAndPlaying(*this) || lengthSamples == 0) return 0;
  unsigned position = 0;
  ofAudioChannelGetPosition(channel, &position, OF_AUDIO_UNIT_FRAMES);
  return static_cast<float>(static_cast<double>(position) / static_cast<double>(lengthSamples));
}

void ofSoundPlayer::setPosition(float fraction) {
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

std::string ofSoundPlayer::getTitle() { return tag(*this, OF_AUDIO_TAG_TITLE); }

std::string ofSoundPlayer::getArtist() { return tag(*this, OF_AUDIO_TAG_ARTIST); }
