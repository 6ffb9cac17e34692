#pragma once
// The desktop's player controls (MPRIS on the session bus): while music plays the program owns
// org.mpris.MediaPlayer2.lumetra and serves the root and Player interfaces, so that media keys,
// the desktop's player widget and playerctl drive it as its keys do.
//
// Threads: everything here runs on the frame's thread, from update() (once a frame, and from
// the frame's periodic task while the window rests); nothing waits on the bus.
#include <functional>
#include <memory>
#include <string>

#include "player.h"

class lumetraMpris {
 public:
  // Serves the state and the moves of player, which outlives this; loop and shuffle are the
  // options the playlist was started with.
  lumetraMpris(lumetraPlayer& player, bool loop, bool shuffle);
  ~lumetraMpris();
  lumetraMpris(const lumetraMpris&) = delete;
  lumetraMpris& operator=(const lumetraMpris&) = delete;

  // Moves the track by seconds, as the arrow keys do.
  std::function<void(float)> seekBy;
  // Sets the volume in percent, as the volume keys do.
  std::function<void(int)> setVolume;
  // Ends the program, as Escape does; called once the bus has been served.
  std::function<void()> quit;
  // The track's cover as a file:// URL for mpris:artUrl; unset or "": no cover is named.
  std::function<std::string()> coverArtUrl;

  // Connects and asks for the name; false without a session bus, after one notice line.
  bool start();
  // Answers what the bus asks and tells it what changed since the last call.
  void update();
  // A track has started: its metadata and what can be done with it changed.
  void trackStarted();
  // The volume changed.
  void volumeChanged();
  // The track's position jumped (a seek): the Seeked signal.
  void seeked();

  // What the bus's handlers read and change, in mpris.cpp.
  struct State;

 private:
  std::unique_ptr<State> state;
};
