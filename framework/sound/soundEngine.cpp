/*
 * Starts, updates and closes the one engine record that every sound call shares. Each call that
 * changes the whole mix starts the engine first, so it works before any sound is loaded; the
 * initialised flag keeps start and close from running twice in a row.
 */
#include "sound/soundEngine.h"

// Constant-initialised: alive before main and through the exit hook.
ofSoundEngine soundEngine;

void ofSoundStartEngine() {
  // Repeated calls return here, so every caller reuses the same system and master group.
  if (soundEngine.initialised) return;
  ofAudioSystemCreate(&soundEngine.system);
  ofAudioSystemInit(soundEngine.system, OF_AUDIO_MAX_CHANNELS, OF_AUDIO_INIT_DEFAULT, nullptr);
  ofAudioSystemGetMasterGroup(soundEngine.system, &soundEngine.masterGroup);
  soundEngine.initialised = true;
}

void ofSoundRunUpdate() {
  if (soundEngine.initialised) ofAudioSystemUpdate(soundEngine.system);
}

void ofSoundHaltAll() {
  ofSoundStartEngine();
  ofAudioGroupStop(soundEngine.masterGroup);
}

void ofSoundSetOverallVolume(float volume) {
  ofSoundStartEngine();
  ofAudioGroupSetVolume(soundEngine.masterGroup, volume);
}

void ofSoundSetOutputVolume(float volume) {
  ofSoundStartEngine();
  ofAudioSystemSetOutputVolume(soundEngine.system, volume);
}

void ofSoundCloseEngine() {
  if (!soundEngine.initialised) return;
  ofAudioSystemClose(soundEngine.system);
  // Cleared so that a later sound call starts a fresh engine.
  soundEngine.initialised = false;
}
