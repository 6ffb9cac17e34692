#pragma once
// Render mode: a window that runs an application frame by frame on a virtual clock, with the
// sound engine on its stepped output, and writes every frame and the mixed sound to a video
// file instead of showing them.
//
// Frame k is drawn after the application's onUpdate has seen the sound heard up to exactly
// k / fps seconds: between two frames the engine mixes 48000 / fps frames (the remainder
// carried, so no sample is lost or repeated), and those frames are the video's sound track.
// The engine mixes them OF_SOUND_RENDER_AHEAD frames (50 ms) or more ahead, whole frames' worth,
// while heard time stays the picture's, so that the rhythm reports a kick on the frame in which
// it is heard; sounds the application starts are mixed from there on, that much after the
// frame that starts them, as live sounds start after the output's latency.
// ofElapsedMillis, ofElapsedSeconds, ofGetLastFrameSeconds and ofGetMeasuredFrameRate report
// the virtual time. Pictures are drawn into an offscreen framebuffer of the settings' size
// through an OpenGL context that EGL makes without any display (app/offscreenContext.h), so a
// render runs where no X server does. That size reaches the application as a window's first
// size does: onResize and the resized event, before the first frame.
//
// The render ends when no sound plays any more (once one has played), after the duration, or
// when the application calls exit; the file is finished in every case. One in which nothing has
// played by 10 s of video (a sound that failed to load, say) ends there, as a duration of 10 s
// would: after ceil(10 x fps) frames, 600 at 60 fps. When a render ends that way, or at the
// duration, with nothing played, its last line says the video has no sound. SIGINT and SIGTERM
// stop it, finish the file and exit with 128 + the signal's number. Progress and the final line
// go to standard error, prefixed with the program's name.
#include <memory>
#include <string>

#include "app/baseWindow.h"
#include "video/encoder.h"

// What to render.
struct ofRenderSettings {
  ofVideoSettings video;        // the file, picture size, frame rate, quality, codec threads
  double durationSeconds = 0;   // stop after this much time; 0 for no limit
  double expectedSeconds = 0;   // how long the render will be, for progress; 0 when unknown
  bool overwrite = false;       // an existing file may be replaced
  bool encode = true;           // false: frames are drawn and read back but no file is written
  // When set, video.path is a temporary name: the complete file is renamed to this one, and a
  // render that is interrupted or fails removes it, so that this name only ever holds whole videos.
  std::string finalPath;
};

// Why these settings cannot be rendered (file exists, folder not writable, no such container
// or encoder, bad size, rate or quality, no OpenGL context to draw with), without creating
// anything; empty when they can.
std::string ofRenderCheck(const ofRenderSettings& settings);

struct ofRenderWindowState;

// The render-mode window: open it with ofOpenWindow at the settings' picture size (another size
// is reported with one OF_WARNING line, and the settings' size is drawn all the same: it is the
// one ofRenderCheck checked; the mode means nothing here) and launch the application with
// ofLaunchApp, which renders and then ends the process with exit status 0 (1 when the file
// could not be written or the video has no sound, 2 with one line when no OpenGL context could
// be made). One render runs per process: the window opened last, which must live until the
// process ends.
class ofAppRenderWindow : public ofAppBaseWindow {
 public:
  explicit ofAppRenderWindow(const ofRenderSettings& settings);
  ~ofAppRenderWindow() override;

  void openWindow(int width, int height, int mode) override;
  void installCallbacks() override;
  void runLoop(ofBaseApp* app) override;
  int getFramesDrawn() override;
  float getMeasuredFrameRate() override;
  double getLastFrameSeconds() override;
  void enableAutoProjection() override;
  void disableAutoProjection() override;

 private:
  // Everything the render keeps: its settings (the one copy), the framebuffer, the encoder, the
  // virtual clock and the sound mixed so far.
  std::unique_ptr<ofRenderWindowState> state;
};
