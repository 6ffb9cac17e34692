#include "sound/heardTime.h"

#include "sound/soundEngine.h"

uint64_t ofSoundGetHeardFrames() {
  ofSoundStartEngine();
  uint64_t frames = 0;
  ofAudioSystemGetHeardFrames(soundEngine.system, &frames);
  return frames;
}

bool ofHeardSteps::advance() {
  const uint64_t heard = ofSoundGetHeardFrames();
  const bool restart = !started || system != soundEngine.system.id || heard < now ||
                       heard > point - hop + reach;
  now = heard;
  if (!restart) return false;
  const uint64_t from = heard > reach ? heard - reach : 0;
  point = from - from % hop;
  started = true;
  system = soundEngine.system.id;
  return true;
}

bool ofHeardSteps::next(uint64_t* frame) {
  if (point > now) return false;
  *frame = point;
  point += hop;
  return true;
}
