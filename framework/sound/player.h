#pragma once
// The sound player.
#include <cstdint>
#include <deque>
#include <string>

#include "sound/engine/engine.h"
#include "sound/soundEngine.h"

class ofImage;

// Loads one sound file and plays it on channels of the engine; files queued after it follow it
// without a gap. The queue moves on in the player's own calls and once a frame (ofSoundUpdate).
class ofSoundPlayer {
 public:
  // Sets the defaults; no engine call.
  ofSoundPlayer() = default;
  // Stops the channel and releases the sound, if loaded.
  virtual ~ofSoundPlayer();
  // Each player owns its sound: not copyable.
  ofSoundPlayer(const ofSoundPlayer&) = delete;
  ofSoundPlayer& operator=(const ofSoundPlayer&) = delete;

  // Replaces the loaded sound with the file (a bare name is looked up in the data folder); drops
  // the queue.
  void loadFile(std::string fileName, bool stream);
  // Stops the channel and releases the sound, if loaded; drops the queue.
  void unloadFile();
  // Starts the sound on a free channel with the stored settings; the queue follows it (and with
  // files queued the channel before stops, overlapping or not).
  void play();
  // Loads the file now (decoding goes on in the background) and queues it to follow, without a
  // gap, the loaded sound or the last file queued; when it is heard it is this player's sound.
  // A file of another sample rate joins through a resampler of its own. False, with one error
  // line and nothing queued, when nothing is loaded or the file does not load. Each file is handed
  // to the engine in the player's calls or by ofSoundUpdate, which the frame calls: no call on
  // the player is needed while the queue plays.
  bool queueFile(const std::string& fileName);
  // How many queued files wait to be heard.
  int getQueueLength();
  // Moves on the queue of every player with files queued (main thread; ofSoundUpdate calls it).
  static void followAllQueues();
  // Queues the loaded sound to follow previous's sound without a gap: the moment it ends, this
  // one goes on in its channel from its first frame (with that channel's volume, pan, speed and
  // pause; a sound of another sample rate through a resampler of its own) and this player's
  // channel is it from then on; until then isPlaying is false. False, queuing nothing, unless both
  // are loaded and previous plays.
  bool playAfter(ofSoundPlayer& previous);
  // Exchanges the loaded sound and its channel (and what describes them: loaded, streamed, length,
  // frequency, last result, the queue) with another player; the settings (volume, pan, speed,
  // looping, pause, overlapping) stay. With playAfter, one player can stand for whatever plays
  // now.
  void swapSound(ofSoundPlayer& other);
  // Stops the channel of the latest play and drops the queue.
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
  // Fraction of the sound played, as far as it has been mixed (live, up to the output's latency
  // ahead of what is heard); 0 when not playing.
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
  // The loaded sound's album from its tags (UTF-8); empty when it has none or nothing is loaded.
  std::string getAlbum();
  // Whether the loaded sound has a title tag, even an empty one; false when nothing is loaded.
  bool hasTitleTag();
  // The loaded sound's length in seconds, from the moment it is loaded; 0 when nothing is loaded.
  double getDurationSeconds();
  // The loaded sound's own sample rate in Hz, from the moment it is loaded; 0 when nothing is.
  int getSampleRate();
  // The loaded sound's front cover (see ofSoundReadCoverArt) decoded into `image`; false, with
  // `image` as it was, when there is none, or with ofImage's error line when it does not decode.
  // Defined in app/coverArt.cpp: the application layer may use both sound and pictures.
  bool getCoverArt(ofImage& image);
  // Seconds of the sound heard: the channel's position less what the output still holds; 0 when
  // not playing.
  double getPositionSeconds();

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

 private:
  // A file queued to follow, loaded when it was queued.
  struct queuedFile {
    ofAudioSound sound;
    uint32_t length = 0;
    float rate = 0;
  };
  // The files waiting, in order; the first is queued on the channel (as `handed`) while the
  // channel plays.
  struct fileQueue {
    std::deque<queuedFile> files;
    ofAudioChannel handed;
  };
  // Takes in a hand-over the engine has made and hands it the next file.
  void followQueue();
  // Releases the files waiting.
  void dropQueue();
  // Puts the player on the list of those with files queued, or takes it off, as its queue is.
  void relist();

  fileQueue queue;
  // The links of the list of players with files queued (in the player module's record).
  ofSoundPlayer* previousQueueing = nullptr;
  ofSoundPlayer* nextQueueing = nullptr;
};
