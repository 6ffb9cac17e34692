#pragma once
// The order the tracks play in and where playback stands in it.
#include <string>
#include <vector>

class lumetraPlaylist {
 public:
  // Plays tracks in the given order; with loop, the last is followed by the first again.
  void setTracks(std::vector<std::string> tracks, bool loop);
  // Puts the tracks in random order (from the framework's random generator) and goes to the first.
  void shuffle();
  // The number of tracks.
  int size() const;
  // The track at the current place.
  const std::string& current() const;
  // Moves one track forward (step 1) or back (step -1), or more; false, not moving, past either
  // end without loop. With loop and one track, the track follows itself.
  bool move(int step);
  // Puts track right after the current one (first when there are none).
  void insertNext(std::string track);
  // The track `step` places ahead, as move would reach it; null when move would not.
  const std::string* peek(int step) const;

 private:
  std::vector<std::string> tracks;
  int place = 0;
  bool loop = false;
};
