#pragma once
// The application interface: the frame calls these slots, all empty by default.

// An application. Subclass it and override only the slots you need.
class ofBaseApp {
 public:
  virtual ~ofBaseApp() = default;

  // Called once before the main loop.
  virtual void onStart() {}
  // Called once right after onStart, then every frame before drawing.
  virtual void onUpdate() {}
  // Called every frame after the clear and the projection.
  virtual void onDraw() {}
  // Called once by the exit hook, after the sound engine was closed.
  virtual void onExit() {}
  // The drawing area changed size.
  virtual void onResize(int /*width*/, int /*height*/) {}
  // A key went down (characters 0..255, special keys with 256 added).
  virtual void onKeyDown(int /*key*/) {}
  // A key went up.
  virtual void onKeyUp(int /*key*/) {}
  // The pointer moved with no button held.
  virtual void onPointerMove(int /*x*/, int /*y*/) {}
  // The pointer moved with a button held.
  virtual void onPointerDrag(int /*x*/, int /*y*/, int /*button*/) {}
  // A pointer button went down.
  virtual void onPointerDown(int /*x*/, int /*y*/, int /*button*/) {}
  // A pointer button went up; called right after onPointerUp(x, y, button).
  virtual void onPointerUp() {}
  // A pointer button went up.
  virtual void onPointerUp(int /*x*/, int /*y*/, int /*button*/) {}
  // Sound captured since the last frame, while a capture runs (ofSoundStartCapture): called
  // before each frame's onUpdate.
  virtual void onAudioIn(float* /*samples*/, int /*frames*/, int /*channels*/) {}
  // An audio output block is wanted (no stream of this framework opens one).
  virtual void onAudioOut(float* /*samples*/, int /*frames*/, int /*channels*/) {}

  int pointerX = 0;  // pointer x in window pixels, written before each pointer slot call
  int pointerY = 0;  // pointer y, likewise
};
