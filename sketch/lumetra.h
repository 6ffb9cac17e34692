#pragma once
// The visualiser: 128 red S-shaped strands whose tops jump with 128 spectrum bands of the music.
#include "framework.h"

class lumetra : public ofBaseApp {
 public:
  static constexpr int strandCount = 128;  // strands, loop bounds and spectrum bands alike

  ~lumetra() override = default;
  // Sets the drawing state, starts the music and chooses where the strands stand and rest.
  void onStart() override;
  // Lifts each strand's top by its band's level.
  void onUpdate() override;
  // Draws every strand and its glow.
  void onDraw() override;
  // Re-bases the rest heights around the pointer's height.
  void onPointerDown(int x, int y, int button) override;
  // One S-shaped outline from (x, top) down to (x, top + height), swinging by bulge.
  void drawStrand(int x, int top, int height, int bulge);

  ofSoundPlayer music;
  float strandX[strandCount] = {};     // x of each strand, window pixels
  float strandTop[strandCount] = {};   // y of each strand's top this frame
  float strandRest[strandCount] = {};  // y of each strand's top when its band is silent
};
