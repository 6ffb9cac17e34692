#pragma once
// The sound engine: the one audio engine (sound/engine/engine.h, the ofAudio* calls) that the
// player, the spectrum, rhythm and capture share, held in the record soundEngine, and the calls on
// it as a whole (soundEngine.cpp). Main thread only.
#include "sound/engine/engine.h"

// The one engine every sound call shares.
struct ofSoundEngine {
  bool initialised = false;   // started and not closed since
  ofAudioSystem system;       // written by engine start
  ofAudioGroup masterGroup;   // the group every channel passes through
};

// The process-wide engine record.
extern ofSoundEngine soundEngine;

// Starts the engine once.
void ofSoundStartEngine();
// Runs the engine's update, if started.
void ofSoundRunUpdate();
// Starts the engine if needed and stops every channel.
void ofSoundHaltAll();
// Starts the engine if needed and sets the volume over the whole mix.
void ofSoundSetOverallVolume(float volume);
// Starts the engine if needed and sets the level heard, 0..1 (the spectrum reads the music
// before it, so the picture does not change with it, nor does a render's sound track).
void ofSoundSetOutputVolume(float volume);
// Closes the sound engine if it was started.
void ofSoundCloseEngine();
