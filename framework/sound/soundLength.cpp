/*
 * Opens the file as a memory stream only to read its frame count and rate, then releases it.
 */
#include "sound/soundLength.h"

#include "sound/soundEngine.h"
#include "utils/datapath.h"

double ofSoundFileSeconds(const std::string& fileName) {
  ofSoundStartEngine();
  ofAudioSound sound;
  const std::string path = ofResolveDataPath(fileName);
  if (ofAudioSoundCreate(soundEngine.system, path.c_str(), OF_AUDIO_SOUND_MEMORY | OF_AUDIO_SOUND_STREAM, &sound) !=
      OF_AUDIO_OK)
    return -1;
  unsigned length = 0;
  float rate = 0;
  double seconds = 0;
  // 441000 frames at 44100 Hz give 10 seconds; a failed query or a zero rate leaves 0, not -1.
  if (ofAudioSoundGetLength(sound, &length, OF_AUDIO_UNIT_FRAMES) == OF_AUDIO_OK &&
      ofAudioSoundGetRate(sound, &rate) == OF_AUDIO_OK && rate > 0)
    seconds = length / rate;
  ofAudioSoundRelease(sound);
  return seconds;
}
