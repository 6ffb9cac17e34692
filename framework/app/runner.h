#pragma once
// The runner: joins one window and one application into a running program, owns the end of the
// process (the exit sequence within the teardown of teardown.h), and forwards the frame-state
// accessors to the current window.
#include <functional>
#include <string>

class ofAppBaseWindow;
class ofBaseApp;

// Makes window the current window (the caller keeps ownership) and opens it.
void ofOpenWindow(ofAppBaseWindow* window, int width, int height, int mode);
// Takes ownership of app (may be null), attaches the teardown to process exit and runs the
// window's loop; with the GLUT window this does not return.
void ofLaunchApp(ofBaseApp* app);
// The exit sequence, step 2 of the teardown: sound engine closed, onExit, exiting notified,
// application deleted.
void ofExitHook();
// The launched application, null before ofLaunchApp.
ofBaseApp* ofGetCurrentApp();
// Suspends the calling thread for the given milliseconds.
void ofPauseMillis(int milliseconds);

// Display steps completed.
int ofGetFramesDrawn();
// Smoothed frame rate (60.0 before the first measured frame).
float ofGetMeasuredFrameRate();
// Duration of the latest frame in seconds.
double ofGetLastFrameSeconds();
// Limits the frame rate to rate frames per second; 0 removes the limit.
void ofLimitFrameRate(int rate);
// Hides the pointer over the window.
void ofHidePointer();
// Shows the pointer over the window.
void ofShowPointer();
// Moves the window to (x, y) on the screen.
void ofMoveWindow(int x, int y);
// Resizes the window.
void ofResizeWindow(int width, int height);
// Window position x on the screen.
int ofGetWindowLeft();
// Window position y on the screen.
int ofGetWindowTop();
// Screen width.
int ofGetDisplayWidth();
// Screen height.
int ofGetDisplayHeight();
// Drawing area width in pixels.
int ofGetViewWidth();
// Drawing area height in pixels.
int ofGetViewHeight();
// The frame sets up the pixel projection before every draw (the default).
void ofEnableAutoProjection();
// The frame leaves the matrices as the application set them.
void ofDisableAutoProjection();
// Flips between full screen and windowed at the next frame.
void ofToggleFullScreenMode();
// Requests full screen (true) or windowed (false) at the next frame.
void ofSetFullScreenMode(bool on);
// Current screen mode (OF_MODE_WINDOWED, OF_MODE_FULL_SCREEN or OF_MODE_GAME).
int ofGetScreenMode();
// Sets the window title.
void ofSetWindowCaption(const std::string& title);
// For a sketch in which nothing moves for a while (a paused player): on, the window stops its
// frame loop and runs a frame (update and draw) only on a key, a pointer event, a resize or
// ofRequestRedraw, and redraws the same picture when the window is exposed, using no CPU in
// between; off (the default) runs frames continuously again.
void ofSetRedrawOnDemand(bool on);
// While redrawing on demand: runs one frame soon. Otherwise it does nothing.
void ofRequestRedraw();
// Shows the window above the others (the desktop asked for the program).
void ofRaiseWindow();
// Calls task on the frame's thread about every ms milliseconds, between frames, also while
// redrawing on demand, for work that must go on when nothing is drawn (answering a message bus)
// without a frame for it; it replaces the task set before, and a null task stops it. A window
// without a timer of its own (a render) never calls it.
void ofSetPeriodicTask(int ms, std::function<void()> task);
