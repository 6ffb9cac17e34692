#pragma once
// The sound player and the process-wide sound engine record.
#include <cstdint>
#include <string>

#include "sound/engine.h"

// The one engine every sound call shares.
struct ofSoundEngine {
  bool initialised = false;   // started and not closed since
  ofAudioSystem system;       // written by engine start
  ofAudioGroup masterGroup;   // the group every channel passes through
};

// The process-wide engine record.
extern ofSoundEngine soundEngine;

// Loads one sound file and plays it on channels of the engine.
class ofSoundPlayer {
 public:
  // Sets the defaults; no engine call.
  ofSoundPlayer() = default;
  // Stops the channel and releases the sound, if loaded.
  virtual ~ofSoundPlayer();
  // Each player owns its sound: not copyable.
  ofSoundPlayer(const ofSoundPlayer&) = delete;
  ofSoundPlayer& operator=(const ofSoundPlayer&) = delete;

  // Replaces the loaded sound with the file (a bare name is looked up in the data folder).
  void loadFile(std::string fileName, bool stream);
  // Stops the channel and releases the sound, if loaded.
  void unloadFile();
  // Starts the sound on a free channel with the stored settings.
  void play();
  // Stops the channel of the latest play.
  void stop();
  // Stores the volume; applied at once while playing.
  void setVolume(float v);
  // Stores the pan (0..1 balance, 0.5 centre); applied at once while playing.
  void setPan(float p);
  // Stores the speed factor; applied at once while playing.
  void setSpeed(float s);
  // Stores the loop flag; applied at once while playing.
  void setLooping(bool b);
  // Pauses or resumes while playing; otherwise does nothing.
  void setPaused(bool b);
  // Stores whether play leaves earlier channels running (cleared by loadFile).
  void setOverlapping(bool b);
  // Whether the latest channel plays (paused or not).
  bool isPlaying();
  // Fraction of the sound played; 0 when not playing.
  float getPosition();
  // Seeks the playing channel to a fraction of the length.
  void setPosition(float fraction);
  // The speed factor.
  float getSpeed();
  // The pan.
  float getPan();
  // The loaded sound's title from its tags (UTF-8); empty when it has none or nothing is loaded.
  std::string getTitle();
  // The loaded sound's artist from its tags (UTF-8); empty when it has none or nothing is loaded.
  std::string getArtist();

  bool streamed = false;            // the loaded sound was opened as a stream
  bool overlapping = false;         // play leaves earlier channels running
  bool looping = false;             // the sound loops
  bool loaded = false;              // a sound is loaded
  bool paused = false;              // pause state a new channel starts with
  float pan = 0.5f;                 // balance, 0.5 centre
  float volume = 1.0f;              // channel volume
  float internalFrequency = 44100;  // the channel's own frequency in Hz, read at every play
  float speed = 1.0f;               // playback-rate factor
  uint32_t lengthSamples = 0;       // length of the sound in PCM frames
  int32_t lastResult = 0;           // engine result of the latest load, 0 = success
  ofAudioChannel channel;           // the channel of the latest play
  ofAudioSound sound;               // the loaded sound
};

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
