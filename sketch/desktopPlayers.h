#pragma once
// --listen: what the desktop's other players (MPRIS on the session bus) play, so that the
// program names the music it listens to. The players are watched through their signals, without
// waiting on the bus.
//
// Threads: the frame's thread only, from update().
#include <memory>
#include <string>

class lumetraDesktopPlayers {
 public:
  lumetraDesktopPlayers();
  ~lumetraDesktopPlayers();
  lumetraDesktopPlayers(const lumetraDesktopPlayers&) = delete;
  lumetraDesktopPlayers& operator=(const lumetraDesktopPlayers&) = delete;

  // Starts watching; without a session bus, one notice line and nothing more.
  void start();
  // Once a frame: takes in what the players said. True when what plays has changed since the
  // last call: another title or artist, or none.
  bool update();
  // The title of what the player that started playing last plays; "" when none plays (or it
  // gives no title).
  const std::string& title() const;
  // Its artists, joined with ", "; "" when unknown.
  const std::string& artist() const;

  // The players and what they said, in desktopPlayers.cpp.
  struct State;

 private:
  std::unique_ptr<State> state;
};
