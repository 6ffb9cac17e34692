#pragma once
// The visualiser: 128 red S-shaped strands whose tops jump with 128 spectrum bands of the music.
#include <memory>

#include "background.h"
#include "delay.h"
#include "desktopPlayers.h"
#include "kick.h"
#include "framework.h"
#include "mpris.h"
#include "options.h"
#include "osd.h"
#include "player.h"
#include "shaderScene.h"

class lumetra : public ofBaseApp {
 public:
  static constexpr int strandCount = 128;  // strands, loop bounds and spectrum bands alike
  static constexpr int sceneSize = 1000;   // the picture is drawn in a square of this many pixels

  // Default options: data/fab.mp3 played once.
  explicit lumetra(lumetraOptions options = lumetraOptions());
  ~lumetra() override = default;
  // Sets the drawing state, starts the music and chooses where the strands stand and rest.
  void onStart() override;
  // Moves through the playlist as tracks end and lifts each strand's top by its band's level.
  void onUpdate() override;
  // Draws every strand and its glow, the square scene scaled to fit the window.
  void onDraw() override;
  // Re-bases the rest heights around the pointer's height (with --shader, the shader's iMouse).
  void onPointerDown(int x, int y, int button) override;
  // With --shader: the shader's iMouse follows the pointer while a button is down.
  void onPointerDrag(int x, int y, int button) override;
  void onPointerUp(int x, int y, int button) override;
  using ofBaseApp::onPointerUp;
  // Keeps the window's size, into which the scene is fitted; the frame gives it before the first
  // frame is drawn.
  void onResize(int width, int height) override;
  // Playback keys: pause, seek, next and previous track, volume and mute, full screen, save a
  // picture.
  void onKeyDown(int key) override;
  // One S-shaped outline from (x, top) down to (x, top + height), swinging by bulge.
  void drawStrand(int x, int top, int height, int bulge);

  ofSoundPlayer music;  // the track playing, as `player` moves through the playlist
  float strandX[strandCount] = {};     // x of each strand, scene pixels
  float strandTop[strandCount] = {};   // y of each strand's top this frame
  float strandRest[strandCount] = {};  // y of each strand's top when its band is silent

 private:
  // Names the track in the window title and the OSD: its tags' title and artist, else its file name.
  void showTitle();
  // Sets the window title to `caption` followed by the volume while it is not 100 %.
  void setCaption(const std::string& caption);
  // The player's volume has changed: the OSD and the title show it.
  void showVolume();
  // Moves the track by seconds (the arrow keys, the desktop's controls).
  void seek(float seconds);
  // Sets the volume in percent (the volume keys, the desktop's controls).
  void changeVolume(int percent);
  // While listening: names what a player of the desktop plays, else the source.
  void nameWhatPlays();
  // While paused, or once the music is over and the window stays open, once the strands stop
  // moving: frames are drawn only when something happens.
  void restWhenStill();
  // After the last track of music named on the command line: ends the program, with status 1
  // and a line on standard error when not one track could be played.
  void endOfPlaylist();
  // Saves the frame drawn so far as lumetra-YYYYMMDD-HHMMSS.png in the current folder.
  void savePicture();
  // With --pulse: how much the glows swell now, from the latest strong low onset heard.
  void followPulse();

  lumetraOptions options;
  bool shapedSpectrum = false;  // --bands log or --smooth: the strands read `spectrum`
  ofSpectrumOptions spectrum;
  lumetraPlayer player{music};  // the playlist, its tracks' hand-over, the volume
  lumetraDelayLine delay;     // with --delay, the spectrum the picture follows
  bool pictureWanted = false; // S was pressed: the next frame is saved once drawn
  std::string listenedTo;     // the capture's name while it runs; empty once it is lost
  std::string caption;        // the window title without the volume
  int idleSinceMs = -1;       // when the pause or the end of the music began; -1 while playing
  int stillSinceMs = -1;      // since when no strand has moved while idle; -1 while one moves
  bool resting = false;       // idle and still: frames are drawn only on demand
  float shownTop[strandCount] = {};  // strandTop of the frame before
  float strokeScale = 1;      // line width in use, in window pixels per scene pixel
  int viewWidth = sceneSize;  // the window's drawing area, as the latest resize gave it
  int viewHeight = sceneSize;
  lumetraKick kick;           // with --pulse, the latest kick
  float pulse = 0;            // 0..1: how much the glows swell this frame
  lumetraOsd osd;             // the title, the status line: with music named or listening
  bool osdShown = false;      // the OSD is drawn (not without arguments, --no-osd, a render without --caption)
  lumetraMpris mpris{player, options.loop, options.shuffle};  // the desktop's controls, while music plays live
  lumetraDesktopPlayers desktop;  // with --listen, what the desktop's players play
  std::unique_ptr<lumetraShaderScene> shaderScene;  // with --shader, what draws the picture
  lumetraBackground background;  // behind the strands: with music named, its covers, unless --background none
};
