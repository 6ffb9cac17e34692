#pragma once
// The visualiser's music: a playlist played through one sound player, the next track loaded
// ahead and queued so that it follows the current one without a gap; pause, seeking, moving
// between tracks, the volume, and what the track playing is called and how far it has got.
#include <functional>
#include <string>
#include <vector>

#include "framework.h"
#include "playlist.h"

// "title — artist", or the title alone without an artist.
std::string lumetraHeading(const std::string& title, const std::string& artist);

class lumetraPlayer {
 public:
  // Plays through music, which outlives the player.
  explicit lumetraPlayer(ofSoundPlayer& music);
  lumetraPlayer(const lumetraPlayer&) = delete;
  lumetraPlayer& operator=(const lumetraPlayer&) = delete;

  // Called when another track has started playing.
  std::function<void()> onTrackStarted;
  // Called when the last track has ended (without loop) or not one track would load.
  std::function<void()> onPlaylistOver;

  // Plays tracks from the first, shuffled first with shuffle; with loop the last is followed by
  // the first again.
  void start(std::vector<std::string> tracks, bool loop, bool shuffle);
  // Once a frame: a track that has ended hands over to the next.
  void update();
  // Goes step tracks forward or back and plays that one; nothing with fewer than two tracks or
  // without a track there.
  void changeTrack(int step);
  // Plays track after the current one, or at once when the playlist is over.
  void playNext(const std::string& track);
  // Pauses or resumes the track playing.
  void togglePause();
  // Moves the playing track's position by seconds, not past its start or end.
  void seek(float seconds);
  // Sets the volume heard, in percent (kept within 0..100), and unmutes.
  void setVolume(int percent);
  // Mutes, or makes the volume heard again.
  void toggleMute();

  // No track plays: before start, after the playlist is over.
  bool over() const;
  // A track of the playlist has loaded.
  bool anyPlayed() const;
  // A track plays and is paused.
  bool paused() const;
  // The playlist's length.
  int trackCount() const;
  // The volume in percent, muted or not.
  int volume() const;
  // Whether the sound is muted.
  bool muted() const;
  // The volume as heard, 0..1: 0 while muted.
  float heardVolume() const;
  // The track's title from its tags; else its file name, without its ending when the tags name
  // an artist.
  std::string title() const;
  // The track's artist from its tags; empty when unknown.
  std::string artist() const;
  // The track's album from its tags; empty when unknown.
  std::string album() const;
  // "title — artist", or the title alone without an artist.
  std::string heading() const;
  // The file playing, as the playlist names it; "" when nothing plays.
  std::string path() const;
  // The same file as an absolute path (the demo track's bare name looked up in the data
  // folder); "" when nothing plays.
  std::string file() const;
  // The track's length in seconds; 0 when nothing is loaded.
  double lengthSeconds() const;
  // Seconds of the track played.
  double elapsedSeconds() const;
  // The fraction of the track played, 0..1; 0 when nothing plays.
  float position() const;

 private:
  // Loads and plays the playlist's current track, moving on past tracks that do not load.
  void playCurrent();
  // Loads the next track that loads into `upcoming` and queues it after the current one.
  void prepareNext();
  // The current track has ended: the upcoming one takes over, or the playlist is over.
  void advance();
  // A track has started: the listener is told, then the next one is made ready.
  void started();
  // Nothing is left to play.
  void finish();
  // Sets the engine's output volume from volumePercent and isMuted.
  void applyVolume();

  ofSoundPlayer& music;    // the track playing
  ofSoundPlayer upcoming;  // the next one, loaded and queued to follow it without a gap
  lumetraPlaylist playlist;
  bool playlistOver = true;  // nothing plays: not started, the last track has ended or nothing would load
  bool played = false;       // a track of the playlist has loaded
  int upcomingStep = 0;      // places ahead of the current track that `upcoming` holds; 0 none
  int volumePercent = 100;
  bool isMuted = false;
};
