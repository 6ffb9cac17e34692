#pragma once
// What the visualiser says about what it plays, drawn over the strands in the same frame: the
// track's title and artist fading in when a track starts and out 4 s later, the status line the
// I key toggles (title - artist, elapsed / total time, the volume when one was shown, and a
// thin line across the bottom at the position), the volume for 1.5 s after a change, and the
// source's name while listening. Scaled with the scene, white on translucent bands.
#include <string>

#include "framework.h"
#include "player.h"

class lumetraOsd {
 public:
  // The player's track has just started: its title and artist fade in from now.
  void trackStarted(const lumetraPlayer& player);
  // Listening to a capture source: its name is shown as a track's title is.
  void listening(const std::string& source);
  // Shows or hides the status line.
  void toggleStatus();
  // The player's volume has changed: it shows for 1.5 s and from then on in the status line.
  void volumeChanged();
  // A text is fading in, shown for a while or fading out: later frames will differ.
  bool changing() const;
  // Draws over a square scene of sceneSize pixels, drawn at scale view pixels per scene pixel,
  // for the player's track (its elapsed and total time) and volume.
  void draw(int sceneSize, float scale, const lumetraPlayer& player);

 private:
  // Fades title and artist ("" when unknown) in from now; heading starts the status line.
  void show(const std::string& title, const std::string& artist, const std::string& heading);
  // Loads the fonts at the scene's scale when it changed.
  void fit(float scale);
  // A text on a band of the given height (view pixels) whose bottom is at bandBottom, centred
  // across the scene or, with right, ending at its right edge; alpha 0..1.
  void banded(const ofFont& font, const std::string& text, float sceneWidth, float bandBottom,
              float bandHeight, float alpha, bool right = false);

  std::string title, artist, heading;  // heading: "title — artist", the status line's start
  std::string line;                    // the status line of this frame, reused
  bool listeningTo = false;            // title is a capture source's name
  bool status = false;
  int startedMs = -1;                  // when the title started to fade in; -1 never
  int volumeMs = -1;                   // when the volume was last shown; -1 never
  float fontScale = 0;                 // the scale the fonts were loaded at
  ofFont titleFont, artistFont, statusFont;
};
