/*
 * Runs the frame sequence that every window shares: the window calls open and start, then for each
 * frame update, begin, draw and shown, with resize and input calls as they arrive. All shared
 * state lives in the anonymous record FRAME. Each call first runs the application's slot, if an
 * application is set, then notifies the matching event in appEvents. The shown-frame count decides
 * when pointer input is taken and when the early backdrop clears happen, so ofFrameShown must
 * follow each draw.
 */
#include "app/frame.h"

#include <GL/gl.h>

#include "app/baseApp.h"
#include "app/events.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "sound/capture.h"
#include "sound/output.h"

// Threads: every call comes from the thread that runs the window's loop.

namespace {
// One argument record per kind of call, as a window's callbacks had them: a listener that keeps
// a reference sees it change only with the next call of the same kind.
struct {
  ofBaseApp* app = nullptr;
  long framesShown = 0;
  int heldButton = 0;
  bool autoProjection = true;
  ofEventArgs startArgs, updateArgs, drawArgs;
  ofResizeEventArgs resizeArgs;
  ofAudioEventArgs capturedArgs;
  ofMouseEventArgs moveArgs, dragArgs, buttonArgs;
  // Characters and special keys (256 added), each going down and up.
  ofKeyEventArgs keyArgs[2][2];
} FRAME;

// Pointer input before the first frame was shown is dropped without trace.
bool takesPointer(int x, int y) {
  // Stays zero until ofFrameShown runs after ofFrameOpen; dropped input leaves pointerX and
  // pointerY untouched.
  if (FRAME.framesShown <= 0) return false;
  if (FRAME.app) {
    FRAME.app->pointerX = x;
    FRAME.app->pointerY = y;
  }
  return true;
}

ofMouseEventArgs& pointerRecord(ofMouseEventArgs& args, int x, int y, int button) {
  args.x = x;
  args.y = y;
  args.button = button;
  return args;
}

ofKeyEventArgs& keyRecord(int key, bool down) {
  // Row 0 holds characters and row 1 keys with 256 added; column 0 is down and column 1 is up, so
  // key 257 going up fills keyArgs[1][1].
  ofKeyEventArgs& args = FRAME.keyArgs[key >= 256 ? 1 : 0][down ? 0 : 1];
  args.key = key;
  return args;
}
}  // namespace

void ofFrameOpen(int width, int height) {
  ofSetViewSize(width, height);
  // Back at zero, pointer input is dropped and the early clears repeat until the reopened window
  // shows a frame.
  FRAME.framesShown = 0;
  FRAME.heldButton = 0;
  FRAME.autoProjection = true;
}

void ofFrameSetApp(ofBaseApp* app) { FRAME.app = app; }

void ofFrameStart() {
  if (FRAME.app) {
    FRAME.app->onStart();
    FRAME.app->onUpdate();
  }
  ofFireEvent(appEvents.started, FRAME.startArgs);
  // The first updated event carries the startArgs record, not updateArgs.
  ofFireEvent(appEvents.updated, FRAME.startArgs);
}

void ofFrameUpdate() {
  // ofSoundUpdate runs before the captured frames are taken, and onAudioIn comes before onUpdate.
  ofSoundUpdate();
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

void ofFrameBegin() {
  int w = 0, h = 0;
  ofGetViewSize(&w, &h);
  glViewport(0, 0, w, h <= 0 ? 1 : h);
  // Counts 0, 1 and 2 clear even with automatic clearing off, so the first three frames start from
  // the backdrop.
  if (ofGetAutoClear() || FRAME.framesShown <= 2) ofClearToBackdrop();
}

void ofFrameDraw() {
  if (FRAME.autoProjection) ofApplyScreenProjection();
  if (FRAME.app) FRAME.app->onDraw();
  ofFireEvent(appEvents.drawn, FRAME.drawArgs);
}

void ofFrameShown() { FRAME.framesShown++; }

long ofFramesShown() { return FRAME.framesShown; }

void ofFrameSetAutoProjection(bool on) { FRAME.autoProjection = on; }

bool ofFramePointerMove(int x, int y) {
  if (!takesPointer(x, y)) return false;
  if (FRAME.app) FRAME.app->onPointerMove(x, y);
  // moveArgs.button is never written, so pointerMoved always reports button 0.
  ofMouseEventArgs& args = FRAME.moveArgs;
  args.x = x;
  args.y = y;
  ofFireEvent(appEvents.pointerMoved, args);
  return true;
}

bool ofFramePointerDrag(int x, int y) {
  if (!takesPointer(x, y)) return false;
  if (FRAME.app) FRAME.app->onPointerDrag(x, y, FRAME.heldButton);
  ofFireEvent(appEvents.pointerDragged, pointerRecord(FRAME.dragArgs, x, y, FRAME.heldButton));
  return true;
}

bool ofFramePointerButton(int button, bool down, int x, int y) {
  if (!takesPointer(x, y)) return false;
  if (down) {
    if (FRAME.app) FRAME.app->onPointerDown(x, y, button);
    ofFireEvent(appEvents.pointerDown, pointerRecord(FRAME.buttonArgs, x, y, button));
  } else {
    if (FRAME.app) {
      FRAME.app->onPointerUp(x, y, button);
      FRAME.app->onPointerUp();
    }
    ofFireEvent(appEvents.pointerUp, pointerRecord(FRAME.buttonArgs, x, y, button));
  }
  // Also set on release, so a drag after a release reports the released button.
  FRAME.heldButton = button;
  return true;
}

void ofFrameKeyDown(int key) {
  if (FRAME.app) FRAME.app->onKeyDown(key);
  ofFireEvent(appEvents.keyDown, keyRecord(key, true));
}

void ofFrameKeyUp(int key) {
  if (FRAME.app) FRAME.app->onKeyUp(key);
  ofFireEvent(appEvents.keyUp, keyRecord(key, false));
}
