/*
 * Reads the engine's heard and known frame counters. ofHeardSteps walks a fixed hop grid up to the
 * heard moment, and starts again after a change of engine, a backward jump or a long gap.
 */
#include "sound/heardTime.h"

#include <algorithm>

#include "sound/soundEngine.h"

uint64_t ofSoundGetHeardFrames() {
  ofSoundStartEngine();
  uint64_t frames = 0;
  ofAudioSystemGetHeardFrames(soundEngine.system, &frames);
  return frames;
}

uint64_t ofSoundGetKnownFrames() {
  ofSoundStartEngine();
  int kind = 0;
  uint64_t frames = 0;
  ofAudioSystemGetOutputKind(soundEngine.system, &kind);
  if (kind != OF_AUDIO_OUTPUT_STEPPED) return ofSoundGetHeardFrames();
  ofAudioSystemGetMixedFrames(soundEngine.system, &frames);
  return frames;
}

bool ofHeardSteps::advance(uint64_t heard) {
  const bool anew = !started || system != soundEngine.system.id || heard < now;
  const bool restart = anew || heard > point - hop + reach;
  if (anew) from = 0;
  now = heard;
  if (!restart) return false;
  // For example, with origin 0, hop 512, reach 2048 and heard 10000: back is 7952, point is 7680,
  // and next yields 7680 through 9728.
  const uint64_t back = std::max(from, heard > reach ? heard - reach : 0);
  point = back - (back - from) % hop;
  started = true;
  system = soundEngine.system.id;
  return true;
}

void ofHeardSteps::startAt(uint64_t frame) {
  started = true;
  system = soundEngine.system.id;
  now = point = from = frame;
}

bool ofHeardSteps::next(uint64_t* frame) {
  if (point > now) return false;
  *frame = point;
  point += hop;
  return true;
}
