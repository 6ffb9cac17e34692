#pragma once
// What the visualiser says about what it plays, drawn over the strands in the same frame: the
// track's title and artist fading in when a track starts and out 4 s later, the status line the
// I key toggles (the track's cover as a thumbnail, title - artist, elapsed / total time, the volume when one was shown, and a
// thin line across the bottom at the position), the volume for 1.5 s after a change, and the
// source's name while listening. Scaled with the scene, white on translucent bands across the
// whole width of the view; text that does not fit is shortened with "…" (the title takes two
// lines first, the status line keeps its times and volume whole).
#include <string>
#include <vector>

#include "fitText.h"
#include "framework.h"
#include "player.h"

class lumetraOsd {
 public:
  // The player's track has just started: its title and artist fade in from now.
  void trackStarted(const lumetraPlayer& player);
  // Listening to a capture source: its name is shown as a track's title is.
  void listening(const std::string& source);
  // Listening while a player of the desktop plays: its title and artist ("" unknown) are shown
  // as a track's are, without times.
  void desktopPlays(const std::string& title, const std::string& artist);
  // Shows or hides the status line.
  void toggleStatus();
  // The player's volume has changed: it shows for 1.5 s and from then on in the status line.
  void volumeChanged();
  // A text is fading in, shown for a while or fading out: later frames will differ.
  bool changing() const;
  // Draws over the scene that lies at `scene` in a view of viewWidth x viewHeight pixels, at the
  // scene's bottom and across the view, for the player's track (its elapsed and total time, and
  // its cover's thumbnail when allocated) and volume. Leaves the view's own pixels as the drawing
  // coordinates.
  void draw(const ofFitRect& scene, int viewWidth, int viewHeight, const lumetraPlayer& player,
            const ofTexture* thumbnail = nullptr);

 private:
  // Fades title and artist ("" when unknown) in from now; heading starts the status line.
  void show(const std::string& title, const std::string& artist, const std::string& heading);
  // Loads the fonts at the scene's scale when it changed.
  void fit(float scale);
  // Shortens the texts to fit room view pixels, when that changed.
  void fitTexts(float room);
  // Lines of text on a band across the view whose bottom is at bandBottom, as high as bandHeight
  // (view pixels) and a line more for each line after the first; each line centred across the
  // view or, with right, ending at its right edge, the first after `lead` pixels left free;
  // alpha 0..1. Returns where the first line's lead begins.
  float banded(const ofFont& font, const std::string* lines, int count, float viewWidth, float bandBottom,
               float bandHeight, float alpha, bool right = false, float lead = 0);

  std::string title, artist, heading;   // heading: "title — artist", the status line's start
  std::vector<std::string> titleLines;  // the title as shown: on one or two lines
  std::string artistLine;               // the artist as shown
  std::string statusHeading;            // heading as shown in the status line
  float fittedRoom = -1;                // the width the title and artist were fitted to; -1 none
  float headingRoom = -1;               // the width statusHeading was fitted to; -1 none
  std::string line, times;              // the status line of this frame and its end, reused
  bool listeningTo = false;             // title is a capture source's name
  bool status = false;
  int startedMs = -1;                   // when the title started to fade in; -1 never
  int volumeMs = -1;                    // when the volume was last shown; -1 never
  float fontScale = 0;                  // the scale the fonts were loaded at
  lumetraFittedFont titleFont, artistFont, statusFont;
};
