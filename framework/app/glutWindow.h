#pragma once
// The GLUT window: opens the window, runs the frame loop and turns GLUT's callbacks into the
// frame's steps (app/frame.h).
#include <memory>
#include <string>

#include "app/baseWindow.h"
#include "app/glDriver.h"

// Screen modes of openWindow.
enum {
  OF_MODE_WINDOWED = 0,     // an ordinary window of the requested size
  OF_MODE_FULL_SCREEN = 1,  // the same window, switched to full screen at the first frame
  OF_MODE_GAME = 2          // GLUT game mode at the requested size, 32 bits, 60 Hz; never left
};

struct ofGlutWindowState;

// A window on GLUT. GLUT runs one window per process: the one opened last is the one its
// callbacks drive, and it must live as long as GLUT runs it (the process ends inside its loop).
// Constructing or destroying another window object changes nothing of the open one.
class ofAppGlutWindow : public ofAppBaseWindow {
 public:
  ofAppGlutWindow();
  ~ofAppGlutWindow() override;

  // Uses a GLUT display-mode string instead of the fixed RGBA, double, alpha, depth flags.
  void setGlutModeString(const std::string& text);

  void openWindow(int width, int height, int mode) override;
  void installCallbacks() override;
  void runLoop(ofBaseApp* app) override;
  void hidePointer() override;
  void showPointer() override;
  void moveTo(int x, int y) override;
  void resizeTo(int width, int height) override;
  int getFramesDrawn() override;
  float getMeasuredFrameRate() override;
  double getLastFrameSeconds() override;
  ofPoint getWindowOrigin() override;
  ofPoint getDisplaySize() override;
  void limitFrameRate(float rate) override;
  void setCaption(std::string title) override;
  int getScreenMode() override;
  void setFullScreenMode(bool on) override;
  void toggleFullScreenMode() override;
  void enableAutoProjection() override;
  void disableAutoProjection() override;
  void setRedrawOnDemand(bool on) override;
  void requestRedraw() override;
  void raise() override;
  void setPeriodicTask(int ms, std::function<void()> task) override;

 private:
  // Everything the window keeps: screen mode, timing, frame-rate limit, windowed size and place.
  std::unique_ptr<ofGlutWindowState> state;
};

// Creates a GLUT window (never freed), makes it the current window and opens it.
void ofOpenGlutWindow(int width, int height, int mode);
