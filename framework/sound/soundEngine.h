#pragma once
// The process-wide sound engine record that the player, the spectrum and capture share, and the
// calls on the engine as a whole. The record and the calls are defined with the player.
#include "sound/engine.h"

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
// before it, so the picture does not change with it).
void ofSoundSetOutputVolume(float volume);
// Closes the sound engine if it was started.
void ofSoundCloseEngine();

