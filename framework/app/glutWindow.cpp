#include "app/glutWindow.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "app/frame.h"
#include "app/runner.h"
#include "app/teardown.h"
#include "app/windowIdentity.h"
#include "app/x11Window.h"
#include "graphics/style.h"
#include "utils/appName.h"
#include "utils/clock.h"
#include "utils/log.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <GL/glx.h>

// Threads: everything here runs on the thread that opened the window and runs GLUT's main
// loop; the callbacks, the application slots they call and the listeners they notify all run
// there, so nothing is locked. The exit paths (escape, window close) end the process on that
// thread.

// What one window keeps; the window owns it, from construction to destruction.
struct ofGlutWindowState {
  std::string glutModeString;
  int screenMode = OF_MODE_WINDOWED;
  bool screenModePending = true;
  float secondsNow = 0;
  float secondsBefore = 0;
  float instantRate = 60.0f;
  float smoothedRate = 60.0f;
  double lastFrameSeconds = 0.0;
  int framesSinceResize = 0;
  bool rateLimited = false;
  int frameBudgetMillis = 0;
  int frameStartMillis = 0;
  int windowedWidth = 0;
  int windowedHeight = 0;
  int windowedLeft = -1;
  int windowedTop = -1;
  // Frames run only when something asks for one (ofSetRedrawOnDemand): no idle callback then.
  bool onDemand = false;
  // ofSetPeriodicTask: a GLUT timer calls the task and sets itself again; a timer of an earlier
  // task finds another generation and ends.
  std::function<void()> periodicTask;
  int periodicMs = 0;
  int periodicGeneration = 0;
};

namespace {
struct {
  // The window GLUT's callbacks drive: the one opened last.
  ofGlutWindowState* open = nullptr;
  // The window was asked to close or was destroyed; never reset, so the process ends once.
  bool closing = false;
} GLUT;

ofGlutWindowState& running() { return *GLUT.open; }

// Mesa frees a window's buffers only if the window's context is no longer current when the
// window is destroyed; freeglut destroys windows with their context current, so release it.
void releaseContext() {
  if (Display* display = glXGetCurrentDisplay()) glXMakeCurrent(display, 0, nullptr);
}

// A teardown step, after the exit hook and before freeglut's own teardown: the window goes with
// its context released, and without the close callback, which would make the context current
// again.
void closeWindowAtExit() {
  if (!glutGet(GLUT_INIT_STATE) || glutGetWindow() == 0) return;
  glutCloseFunc(nullptr);
  releaseContext();
  if (glutGameModeGet(GLUT_GAME_MODE_ACTIVE))
    glutLeaveGameMode();
  else
    glutDestroyWindow(glutGetWindow());
}

void exitAfterClose(int) {
  releaseContext();
  ofEndProcess(0);
}

// The window manager asked to close the window (WM_DELETE_WINDOW). freeglut destroys the window
// as soon as this returns, and also calls this again when it tears its windows down inside an
// exit. Ending the process from here would re-enter freeglut's teardown on a half-destroyed
// window; instead a timer that fires in the same pass of the loop, once the window is gone, ends
// it from a plain callback. Only the first close counts.
void handleClose() {
  if (GLUT.closing) return;
  GLUT.closing = true;
  glutTimerFunc(0, exitAfterClose, 0);
}

void handleIdle();

// While frames run on demand, the idle step runs once for each frame asked for.
void frameWanted(const ofGlutWindowState& w = running()) {
  if (w.onDemand) glutIdleFunc(handleIdle);
}

// A window destroyed by another client is first unmapped, and while it is hidden nothing draws
// to it that could fail; a query on hiding finds out whether it still exists (the X error it
// draws marks it gone, app/x11Window.h), and the next idle step ends the process.
void handleWindowStatus(int state) {
  if (state == GLUT_HIDDEN) glutGet(GLUT_WINDOW_X);
  if (ofX11WindowGone()) frameWanted();
}

// With a window manager, its full-screen state (GLUT asks for it). Without one, GLUT moves the
// window by its offset inside a frame that does not exist, that is to minus its position, and
// the screen is left partly uncovered; there the window itself is laid over the whole screen.
// Full screen is left the same way in either case, by GLUT's reshape and position.
void enterFullScreen() {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (!display || !window || ofX11OffersFullScreen(display)) {
    glutFullScreen();
    return;
  }
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(glutGet(GLUT_SCREEN_WIDTH)),
                    static_cast<unsigned>(glutGet(GLUT_SCREEN_HEIGHT)));
  XFlush(display);
}

void handleIdle() {
  ofGlutWindowState& w = running();
  if (ofX11WindowGone() && !GLUT.closing) {
    GLUT.closing = true;
    ofEndProcess(0);
  }
  if (ofFramesShown() != 0 && w.rateLimited) {
    const int spent = ofElapsedMillis() - w.frameStartMillis;
    if (spent <= w.frameBudgetMillis)
      std::this_thread::sleep_for(std::chrono::milliseconds(w.frameBudgetMillis - spent));
  }
  w.frameStartMillis = ofElapsedMillis();
  w.secondsNow = ofElapsedSeconds();
  const float dt = w.secondsNow - w.secondsBefore;
  if (dt > 0.00001f) {
    w.instantRate = 1.0f / dt;
    w.smoothedRate = 0.9f * w.smoothedRate + 0.1f * w.instantRate;
  }
  w.lastFrameSeconds = dt;
  w.secondsBefore = w.secondsNow;
  ofFrameUpdate();
  glutPostRedisplay();
  if (w.onDemand) glutIdleFunc(nullptr);
}

void handleDisplay() {
  ofGlutWindowState& w = running();
  if (w.screenMode != OF_MODE_GAME && w.screenModePending) {
    if (w.screenMode == OF_MODE_FULL_SCREEN) {
      w.windowedLeft = glutGet(GLUT_WINDOW_X);
      w.windowedTop = glutGet(GLUT_WINDOW_Y);
      enterFullScreen();
    } else if (w.screenMode == OF_MODE_WINDOWED) {
      // A window that never had a windowed size (0) keeps the size it has: X refuses a zero
      // size with a fatal error.
      if (w.windowedWidth > 0 && w.windowedHeight > 0) glutReshapeWindow(w.windowedWidth, w.windowedHeight);
      if (ofFramesShown() > 0) glutPositionWindow(w.windowedLeft, w.windowedTop);
    }
    w.screenModePending = false;
  }

  // Without automatic clearing the frame draws over what is on screen.
  const bool autoClear = ofGetAutoClear();
  if (!autoClear) glDrawBuffer(GL_FRONT);
  ofFrameBegin();
  ofFrameDraw();

  if (autoClear) {
    glutSwapBuffers();
  } else if (w.framesSinceResize <= 2) {
    // The front buffer is wiped for three frames after every reshape.
    ofClearToBackdrop();
  } else if (ofFramesShown() <= 2) {
    glutSwapBuffers();
  } else {
    glFlush();
  }
  w.framesSinceResize++;
  ofFrameShown();
}

void handleReshape(int width, int height) {
  ofFrameResize(width, height);
  running().framesSinceResize = 0;
  frameWanted();
}

void handlePassiveMotion(int x, int y) {
  if (ofFramePointerMove(x, y)) frameWanted();
}

void handleMotion(int x, int y) {
  if (ofFramePointerDrag(x, y)) frameWanted();
}

void handleMouse(int button, int state, int x, int y) {
  if (state != GLUT_DOWN && state != GLUT_UP) return;
  if (ofFramePointerButton(button, state == GLUT_DOWN, x, y)) frameWanted();
}

void handleKeyboard(unsigned char character, int, int) {
  ofFrameKeyDown(character);
  frameWanted();
  if (character == 27) {
    ofLogMessage(OF_VERBOSE, "GLUT app is being terminated!");
    ofEndProcess(0);
  }
}

void handleKeyboardUp(unsigned char character, int, int) {
  ofFrameKeyUp(character);
  frameWanted();
}

void handleSpecial(int code, int, int) {
  ofFrameKeyDown(code | 0x100);
  frameWanted();
}

void handleSpecialUp(int code, int, int) {
  ofFrameKeyUp(code | 0x100);
  frameWanted();
}

}  // namespace

ofAppGlutWindow::ofAppGlutWindow() : state(new ofGlutWindowState()) {}

ofAppGlutWindow::~ofAppGlutWindow() {
  if (GLUT.open == state.get()) GLUT.open = nullptr;
}

void ofAppGlutWindow::setGlutModeString(const std::string& text) { state->glutModeString = text; }

void ofAppGlutWindow::openWindow(int width, int height, int mode) {
  ofGlutWindowState& w = *state;
  GLUT.open = &w;
  // GLUT sees the application's name (its messages carry it), never the process's command line.
  static std::string programName;
  programName = ofGetAppName();
  static char* argv[] = {nullptr, nullptr};
  argv[0] = &programName[0];
  int argc = 1;
  // A second open in the same process must not re-initialise GLUT (a fatal GLUT error).
  if (!glutGet(GLUT_INIT_STATE)) glutInit(&argc, argv);
  ofAddTeardownStep(OF_TEARDOWN_WINDOW, closeWindowAtExit);

  auto setDisplayMode = [&w] {
    if (!w.glutModeString.empty())
      glutInitDisplayString(w.glutModeString.c_str());
    else
      glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  };
  setDisplayMode();
  w.screenMode = mode;
  w.screenModePending = true;

  if (mode == OF_MODE_GAME) {
    setDisplayMode();
    char gameMode[64];
    std::snprintf(gameMode, sizeof gameMode, "%dx%d:%d@%d", width, height, 32, 60);
    glutGameModeString(gameMode);
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) == 0)
      ofLogMessage(OF_ERROR, "game mode error: selected format (%s) not available \n", gameMode);
    glutEnterGameMode();
    if (!glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) {
      // freeglut opens no window at all when it cannot change the screen's mode, and the
      // program would end in a GLUT error. Take what the screen offers instead: a window
      // covering it at its current mode.
      glutInitWindowPosition(0, 0);
      glutInitWindowSize(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
      glutCreateWindow("");
      glutFullScreen();
    }
    ofIdentifyWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    // No drawing defaults in game mode: its context starts from OpenGL's own state, and the
    // primitives enable the vertex array they draw from themselves.
    ofKeepGlDriverMapped();
    ofFrameOpen(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    return;
  }

  glutInitWindowSize(width, height);
  glutCreateWindow("");
  ofIdentifyWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable());
  ofSetupDrawingDefaults();
  ofKeepGlDriverMapped();
  w.windowedWidth = glutGet(GLUT_WINDOW_WIDTH);
  w.windowedHeight = glutGet(GLUT_WINDOW_HEIGHT);
  ofFrameOpen(w.windowedWidth, w.windowedHeight);
}

void ofAppGlutWindow::installCallbacks() {
  glutMouseFunc(handleMouse);
  glutMotionFunc(handleMotion);
  glutPassiveMotionFunc(handlePassiveMotion);
  glutIdleFunc(handleIdle);
  glutDisplayFunc(handleDisplay);
  glutKeyboardFunc(handleKeyboard);
  glutKeyboardUpFunc(handleKeyboardUp);
  glutSpecialFunc(handleSpecial);
  glutSpecialUpFunc(handleSpecialUp);
  glutReshapeFunc(handleReshape);
  state->framesSinceResize = 0;

  // freeglut itself never ends the process on a close; handleClose does, once.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutCloseFunc(handleClose);
  glutWindowStatusFunc(handleWindowStatus);
  ofX11WatchForDestruction(glXGetCurrentDisplay(), glXGetCurrentDrawable());
}

void ofAppGlutWindow::runLoop(ofBaseApp* app) {
  ofFrameSetApp(app);
  ofFrameStart();
  glutMainLoop();
  // Only a closed window ends the loop (when the exit timer of handleClose did not come first).
  ofEndProcess(0);
}

void ofAppGlutWindow::hidePointer() { glutSetCursor(GLUT_CURSOR_NONE); }

void ofAppGlutWindow::showPointer() { glutSetCursor(GLUT_CURSOR_LEFT_ARROW); }

void ofAppGlutWindow::moveTo(int x, int y) { glutPositionWindow(x, y); }

void ofAppGlutWindow::resizeTo(int width, int height) {
  glutReshapeWindow(width, height);
  state->windowedWidth = width;
  state->windowedHeight = height;
}

int ofAppGlutWindow::getFramesDrawn() { return static_cast<int>(ofFramesShown()); }

float ofAppGlutWindow::getMeasuredFrameRate() { return state->smoothedRate; }

double ofAppGlutWindow::getLastFrameSeconds() { return state->lastFrameSeconds; }

ofPoint ofAppGlutWindow::getWindowOrigin() {
  return ofPoint(static_cast<float>(glutGet(GLUT_WINDOW_X)), static_cast<float>(glutGet(GLUT_WINDOW_Y)));
}

ofPoint ofAppGlutWindow::getDisplaySize() {
  return ofPoint(static_cast<float>(glutGet(GLUT_SCREEN_WIDTH)),
                 static_cast<float>(glutGet(GLUT_SCREEN_HEIGHT)));
}

void ofAppGlutWindow::limitFrameRate(float rate) {
  if (rate == 0) {
    state->rateLimited = false;
    return;
  }
  state->rateLimited = true;
  state->frameBudgetMillis = static_cast<int>(1000.0f * (1.0f / rate));
  state->smoothedRate = rate;
}

void ofAppGlutWindow::setCaption(std::string title) {
  glutSetWindowTitle(title.c_str());
  if (!ofX11WindowGone()) ofIdentifyWindowTitle(title);
}

int ofAppGlutWindow::getScreenMode() { return state->screenMode; }

void ofAppGlutWindow::setFullScreenMode(bool on) {
  if (state->screenMode == OF_MODE_GAME) return;
  const int wanted = on ? OF_MODE_FULL_SCREEN : OF_MODE_WINDOWED;
  if (state->screenMode == wanted) return;
  state->screenMode = wanted;
  state->screenModePending = true;
}

void ofAppGlutWindow::toggleFullScreenMode() {
  if (state->screenMode == OF_MODE_GAME) return;
  state->screenMode = state->screenMode == OF_MODE_FULL_SCREEN ? OF_MODE_WINDOWED : OF_MODE_FULL_SCREEN;
  state->screenModePending = true;
}

void ofAppGlutWindow::enableAutoProjection() { ofFrameSetAutoProjection(true); }

void ofAppGlutWindow::disableAutoProjection() { ofFrameSetAutoProjection(false); }

void ofAppGlutWindow::setRedrawOnDemand(bool on) {
  const bool was = state->onDemand;
  state->onDemand = on;
  // Turning it on lets the current frame finish; turning it off starts the loop again.
  if (was && !on) glutIdleFunc(handleIdle);
}

void ofAppGlutWindow::requestRedraw() { frameWanted(*state); }

void ofAppGlutWindow::raise() {
  if (state->screenMode == OF_MODE_GAME) return;
  glutShowWindow();
  glutPopWindow();
}

namespace {
void periodicTick(int generation) {
  ofGlutWindowState& w = running();
  if (generation != w.periodicGeneration || !w.periodicTask) return;
  w.periodicTask();
  glutTimerFunc(static_cast<unsigned>(w.periodicMs), periodicTick, generation);
}
}  // namespace

void ofAppGlutWindow::setPeriodicTask(int ms, std::function<void()> task) {
  state->periodicTask = std::move(task);
  state->periodicMs = ms < 1 ? 1 : ms;
  ++state->periodicGeneration;
  if (state->periodicTask)
    glutTimerFunc(static_cast<unsigned>(state->periodicMs), periodicTick, state->periodicGeneration);
}

void ofOpenGlutWindow(int width, int height, int mode) { ofOpenWindow(new ofAppGlutWindow(), width, height, mode); }
