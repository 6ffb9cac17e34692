#include "app/frame.h"

#include <GL/gl.h>

#include "app/baseApp.h"
#include "app/events.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "sound/capture.h"

// Threads: every call comes from the thread that runs the window's loop.

namespace {
// One argument record per event, reused every frame so the frame allocates nothing.
struct {
  ofBaseApp* app = nullptr;
  ofEventArgs startArgs, updateArgs, drawArgs;
  ofResizeEventArgs resizeArgs;
  ofAudioEventArgs capturedArgs;
} FRAME;
}  // namespace

void ofFrameSetApp(ofBaseApp* app) { FRAME.app = app; }

void ofFrameStart() {
  if (FRAME.app) {
    FRAME.app->onStart();
    FRAME.app->onUpdate();
  }
  ofFireEvent(appEvents.started, FRAME.startArgs);
  ofFireEvent(appEvents.updated, FRAME.startArgs);
}

void ofFrameUpdate() {
  ofAudioEventArgs& a = FRAME.capturedArgs;
  if (ofSoundTakeCapturedFrames(&a.samples, &a.frames, &a.channels)) {
    if (FRAME.app) FRAME.app->onAudioIn(a.samples, a.frames, a.channels);
    ofFireEvent(appEvents.audioIn, a);
  }
  if (FRAME.app) FRAME.app->onUpdate();
  ofFireEvent(appEvents.updated, FRAME.updateArgs);
}

void ofFrameResize(int width, int height) {
  ofSetViewSize(width, height);
  if (FRAME.app) FRAME.app->onResize(width, height);
  FRAME.resizeArgs.width = width;
  FRAME.resizeArgs.height = height;
  ofFireEvent(appEvents.resized, FRAME.resizeArgs);
}

void ofFrameClear() {
  const float* c = ofGetBackdropColor();
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofFrameDraw(bool autoProjection) {
  if (autoProjection) ofApplyScreenProjection();
  if (FRAME.app) FRAME.app->onDraw();
  ofFireEvent(appEvents.drawn, FRAME.drawArgs);
}
