#pragma once
// The picture behind the strands (--background): each track's cover art, or one picture for
// every track, filling the square scene (scaled to cover it, the overflow cropped), blurred and
// darkened so that the strands stay the subject, and cross-fading over one second when it
// changes. It also keeps the track's own cover as a thumbnail for the status line. Main thread,
// in the drawing context; covers are read and prepared by a reader thread when a track starts
// and shown from the first frame drawn after (in a render, from the track's first frame).
#include <string>
#include <vector>

#include "coverReader.h"
#include "framework.h"

class lumetraBackground {
 public:
  lumetraBackground();
  // "cover", "none" or a picture file (read now: when it does not decode, its error line and
  // black); with thumbnails, each track's cover is read for the thumbnail whatever the choice.
  // frameExact (renders): a track's cover is waited for, so that it shows on the track's first frame.
  void choose(const std::string& what, bool thumbnails, bool frameExact);
  // A track of soundFile has just started: its cover fades in once read (with "cover"); a
  // track without one keeps the picture before; one whose cover does not decode fades to black.
  void trackStarted(const std::string& soundFile);
  // A cover is being read or a cross-fade is under way: later frames will differ.
  bool changing() const;
  // Draws behind the strands over the scene, size x size scene pixels; nothing (the black
  // backdrop as always) until a picture has been shown. Blending is on before and after.
  void draw(float size);
  // The playing track's own cover, small and sharp; not allocated when it has none.
  const ofTexture& thumbnail() const;

 private:
  // The picture fades in from now over the one shown (from black: at once when nothing was
  // shown yet); nullptr fades to black.
  void fadeTo(const std::vector<unsigned char>* pixels);
  // The cover asked for, once the reader has it: the thumbnail, and what fades in.
  void showCover();

  bool covers = false;      // each track's cover is the background
  bool thumbnails = false;  // each track's cover is read for the thumbnail
  bool waitForCovers = false;  // a render: covers are waited for
  lumetraCoverReader reader;
  std::vector<unsigned char> square;  // the latest picture, cropped and scaled to a small square
  ofTexture shown, previous;          // the background and the one it fades from
  ofTexture thumb;
  int fadeStartMs = -1;  // when `shown` began to fade in; -1: no fade
};
