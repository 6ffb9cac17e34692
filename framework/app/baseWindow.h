#pragma once
// The window interface as the runner sees it, and the point record it returns.
#include <functional>
#include <string>

#include "graphics/transform.h"

class ofBaseApp;

// A point of three floats; window positions and sizes come back as one with z = 0.
struct ofPoint {
  ofPoint() = default;
  ofPoint(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  virtual ~ofPoint() = default;
  float x = 0;
  float y = 0;
  float z = 0;
};

// A window. Every operation has a neutral default; the view size is the one record the frame
// keeps for every window.
class ofAppBaseWindow {
 public:
  virtual ~ofAppBaseWindow() = default;
  // Opens the window in mode OF_MODE_WINDOWED, OF_MODE_FULL_SCREEN or OF_MODE_GAME.
  virtual void openWindow(int /*width*/, int /*height*/, int /*mode*/) {}
  // Registers the window's callbacks.
  virtual void installCallbacks() {}
  // Starts the application and runs the main loop.
  virtual void runLoop(ofBaseApp* /*app*/) {}
  // Hides the pointer over the window.
  virtual void hidePointer() {}
  // Shows the pointer over the window.
  virtual void showPointer() {}
  // Moves the window.
  virtual void moveTo(int /*x*/, int /*y*/) {}
  // Resizes the window.
  virtual void resizeTo(int /*width*/, int /*height*/) {}
  // Display steps completed.
  virtual int getFramesDrawn() { return 0; }
  // Smoothed frame rate.
  virtual float getMeasuredFrameRate() { return 0.0f; }
  // Duration of the latest frame in seconds.
  virtual double getLastFrameSeconds() { return 0.0; }
  // Window position on the screen.
  virtual ofPoint getWindowOrigin() { return ofPoint(); }
  // Drawing area size: the view size that the window's frame set (graphics/transform.h).
  virtual ofPoint getViewSize() {
    int width = 0, height = 0;
    ofGetViewSize(&width, &height);
    return ofPoint(static_cast<float>(width), static_cast<float>(height));
  }
  // Screen size.
  virtual ofPoint getDisplaySize() { return ofPoint(); }
  // Sets a frame-rate limit; 0 removes it.
  virtual void limitFrameRate(float /*rate*/) {}
  // Sets the window title.
  virtual void setCaption(std::string /*title*/) {}
  // Current screen mode.
  virtual int getScreenMode() { return 0; }
  // Requests full screen or windowed.
  virtual void setFullScreenMode(bool /*on*/) {}
  // Flips between full screen and windowed.
  virtual void toggleFullScreenMode() {}
  // The frame sets up the pixel projection before drawing.
  virtual void enableAutoProjection() {}
  // The frame leaves the matrices to the application.
  virtual void disableAutoProjection() {}
  // On: frames run only when asked for or when input, a resize or an expose comes; off (the
  // default): frames run continuously.
  virtual void setRedrawOnDemand(bool /*on*/) {}
  // Runs one frame (update and draw) soon, while redrawing on demand.
  virtual void requestRedraw() {}
  // Shows the window above the others.
  virtual void raise() {}
  // Calls task every ms milliseconds between frames, frames running or not; null stops it.
  virtual void setPeriodicTask(int /*ms*/, std::function<void()> /*task*/) {}
};
