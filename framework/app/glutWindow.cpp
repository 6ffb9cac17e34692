#include "app/glutWindow.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/baseApp.h"
#include "app/events.h"
#include "app/frame.h"
#include "app/runner.h"
#include "app/windowIdentity.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "utils/appName.h"
#include "utils/clock.h"
#include "utils/log.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <GL/glx.h>
#include <X11/Xatom.h>

// Threads: everything here runs on the thread that opened the window and runs GLUT's main
// loop; the callbacks, the application slots they call and the listeners they notify all run
// there, so nothing is locked. The exit paths (escape, window close) call exit on that thread.

namespace {
// What a window construction resets.
struct FrameState {
  int screenMode = OF_MODE_WINDOWED;
  bool screenModePending = true;
  float secondsNow = 0;
  float secondsBefore = 0;
  float instantRate = 60.0f;
  float smoothedRate = 60.0f;
  double lastFrameSeconds = 0.0;
  int framesDrawn = 0;
  int framesSinceResize = 0;
  int heldButton = 0;
  bool autoProjection = true;
  bool rateLimited = false;
  int frameBudgetMillis = 0;
  int frameStartMillis = 0;
  int windowedWidth = 0;
  int windowedHeight = 0;
  int windowedLeft = -1;
  int windowedTop = -1;
};

// One argument record per callback, reused every call so the frame loop allocates nothing.
struct {
  FrameState frame;
  // Left alone by a window construction: a window object made while another runs must not
  // take the running one's view size or application away.
  int viewWidth = 0;
  int viewHeight = 0;
  ofBaseApp* app = nullptr;
  ofMouseEventArgs passiveArgs, motionArgs, mouseArgs;
  ofKeyEventArgs keyboardArgs, keyboardUpArgs, specialArgs, specialUpArgs;
  // Frames run only when something asks for one (ofSetRedrawOnDemand): no idle callback then.
  bool onDemand = false;
  // The window was asked to close or was destroyed; never reset, so the process exits once.
  bool closing = false;
  bool windowGone = false;
  bool exitCloseRegistered = false;
  // The X connection and window GLUT draws to, and the X error handler before ours.
  Display* display = nullptr;
  XID nativeWindow = 0;
  int (*previousErrorHandler)(Display*, XErrorEvent*) = nullptr;
} WINDOW;

FrameState& F = WINDOW.frame;

// Mesa frees a window's buffers only if the window's context is no longer current when the
// window is destroyed; freeglut destroys windows with their context current, so release it.
void releaseContext() {
  if (Display* display = glXGetCurrentDisplay()) glXMakeCurrent(display, 0, nullptr);
}

// Runs at exit after the exit hook and before freeglut's own teardown: the window goes with its
// context released, and without the close callback, which would make the context current again.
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
  std::exit(0);
}

// The window manager asked to close the window (WM_DELETE_WINDOW). freeglut destroys the window
// as soon as this returns, and also calls this again when it tears its windows down inside an
// exit. Calling exit from here would re-enter freeglut's teardown on a half-destroyed window;
// instead a timer that fires in the same pass of the loop, once the window is gone, exits from
// a plain callback. Only the first close counts.
void handleClose() {
  if (WINDOW.closing) return;
  WINDOW.closing = true;
  glutTimerFunc(0, exitAfterClose, 0);
}

// A window destroyed by another X client (the equivalent of a destroy message) shows up only as
// X errors on the next drawing or query; Xlib's own handler would end the process with status
// 1. Mark it instead: exit must not be called from in here (Xlib is in the middle of a reply,
// and closing the display from inside it hangs), so the next idle step ends the process.
int handleXError(Display* display, XErrorEvent* error) {
  const bool windowGone = display == WINDOW.display && error->resourceid == WINDOW.nativeWindow &&
                          (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (!windowGone) return WINDOW.previousErrorHandler ? WINDOW.previousErrorHandler(display, error) : 0;
  WINDOW.windowGone = true;
  return 0;
}

void handleIdle();

// While frames run on demand, the idle step runs once for each frame asked for.
void frameWanted() {
  if (WINDOW.onDemand) glutIdleFunc(handleIdle);
}

// A destroyed window is first unmapped, and while it is hidden nothing draws to it that could
// fail; a query on hiding finds out whether it still exists (handleXError takes the answer).
void handleWindowStatus(int state) {
  if (state == GLUT_HIDDEN) glutGet(GLUT_WINDOW_X);
  if (WINDOW.windowGone) frameWanted();  // its idle step ends the process
}

void watchForDestruction() {
  WINDOW.display = glXGetCurrentDisplay();
  WINDOW.nativeWindow = glXGetCurrentDrawable();
  if (!WINDOW.previousErrorHandler) WINDOW.previousErrorHandler = XSetErrorHandler(handleXError);
}

// The value of a root or window property of the given type, or an empty list; errors (a window
// that no longer exists) read as no value.
std::vector<unsigned long> readProperty(Display* display, XID window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  XSync(display, False);
  int (*handler)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && actualType == type && format == 32) {
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  XSync(display, False);
  XSetErrorHandler(handler);
  return values;
}

// A running window manager that keeps the EWMH conventions names a live check window of its
// own on the root window, and lists the full-screen state among those it supports.
bool windowManagerOffersFullScreen(Display* display) {
  const XID root = DefaultRootWindow(display);
  const auto check = readProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty()) return false;
  const auto self = readProperty(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.empty() || self[0] != check[0]) return false;
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  for (unsigned long atom : readProperty(display, root, "_NET_SUPPORTED", XA_ATOM))
    if (atom == fullScreen) return true;
  return false;
}

// With a window manager, its full-screen state (GLUT asks for it). Without one, GLUT moves the
// window by its offset inside a frame that does not exist, that is to minus its position, and
// the screen is left partly uncovered; there the window itself is laid over the whole screen.
// Full screen is left the same way in either case, by GLUT's reshape and position.
void enterFullScreen() {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (!display || !window || windowManagerOffersFullScreen(display)) {
    glutFullScreen();
    return;
  }
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(glutGet(GLUT_SCREEN_WIDTH)),
                    static_cast<unsigned>(glutGet(GLUT_SCREEN_HEIGHT)));
  XFlush(display);
}

void handleIdle() {
  if (WINDOW.windowGone && !WINDOW.closing) {
    WINDOW.closing = true;
    std::exit(0);
  }
  if (F.framesDrawn != 0 && F.rateLimited) {
    const int spent = ofElapsedMillis() - F.frameStartMillis;
    if (spent <= F.frameBudgetMillis)
      std::this_thread::sleep_for(std::chrono::milliseconds(F.frameBudgetMillis - spent));
  }
  F.frameStartMillis = ofElapsedMillis();
  F.secondsNow = ofElapsedSeconds();
  const float dt = F.secondsNow - F.secondsBefore;
  if (dt > 0.00001f) {
    F.instantRate = 1.0f / dt;
    F.smoothedRate = 0.9f * F.smoothedRate + 0.1f * F.instantRate;
  }
  F.lastFrameSeconds = dt;
  F.secondsBefore = F.secondsNow;
  ofFrameUpdate();
  glutPostRedisplay();
  if (WINDOW.onDemand) glutIdleFunc(nullptr);
}

void handleDisplay() {
  if (F.screenMode != OF_MODE_GAME && F.screenModePending) {
    if (F.screenMode == OF_MODE_FULL_SCREEN) {
      F.windowedLeft = glutGet(GLUT_WINDOW_X);
      F.windowedTop = glutGet(GLUT_WINDOW_Y);
      enterFullScreen();
    } else if (F.screenMode == OF_MODE_WINDOWED) {
      // A window object constructed while this one runs leaves no windowed size (0), which X
      // refuses with a fatal error; the window then keeps the size it has.
      if (F.windowedWidth > 0 && F.windowedHeight > 0) glutReshapeWindow(F.windowedWidth, F.windowedHeight);
      if (F.framesDrawn > 0) glutPositionWindow(F.windowedLeft, F.windowedTop);
    }
    F.screenModePending = false;
  }

  const int w = ofGetViewWidth();
  int h = ofGetViewHeight();
  if (h <= 0) h = 1;
  glViewport(0, 0, w, h);

  const bool autoClear = ofGetAutoClear();
  if (autoClear) {
    ofFrameClear();
  } else {
    // Draw over what is on screen; the first frames still start from the background.
    glDrawBuffer(GL_FRONT);
    if (F.framesDrawn <= 2) ofFrameClear();
  }

  ofFrameDraw(F.autoProjection);

  if (autoClear) {
    glutSwapBuffers();
  } else if (F.framesSinceResize <= 2) {
    // The front buffer is wiped for three frames after every reshape.
    ofFrameClear();
  } else if (F.framesDrawn <= 2) {
    glutSwapBuffers();
  } else {
    glFlush();
  }
  F.framesSinceResize++;
  F.framesDrawn++;
}

void handleReshape(int width, int height) {
  WINDOW.viewWidth = width;
  WINDOW.viewHeight = height;
  ofFrameResize(width, height);
  F.framesSinceResize = 0;
  frameWanted();
}

void setPointer(int x, int y) {
  if (!WINDOW.app) return;
  WINDOW.app->pointerX = x;
  WINDOW.app->pointerY = y;
}

// Pointer input before the first displayed frame is dropped without trace.
bool pointerGateClosed() { return F.framesDrawn <= 0; }

void handlePassiveMotion(int x, int y) {
  if (pointerGateClosed()) return;
  setPointer(x, y);
  if (WINDOW.app) WINDOW.app->onPointerMove(x, y);
  WINDOW.passiveArgs.x = x;
  WINDOW.passiveArgs.y = y;
  ofFireEvent(appEvents.pointerMoved, WINDOW.passiveArgs);
  frameWanted();
}

void handleMotion(int x, int y) {
  if (pointerGateClosed()) return;
  setPointer(x, y);
  if (WINDOW.app) WINDOW.app->onPointerDrag(x, y, F.heldButton);
  WINDOW.motionArgs.x = x;
  WINDOW.motionArgs.y = y;
  WINDOW.motionArgs.button = F.heldButton;
  ofFireEvent(appEvents.pointerDragged, WINDOW.motionArgs);
  frameWanted();
}

void handleMouse(int button, int state, int x, int y) {
  if (pointerGateClosed()) return;
  setPointer(x, y);
  if (state == GLUT_DOWN) {
    if (WINDOW.app) WINDOW.app->onPointerDown(x, y, button);
    WINDOW.mouseArgs.x = x;
    WINDOW.mouseArgs.y = y;
    WINDOW.mouseArgs.button = button;
    ofFireEvent(appEvents.pointerDown, WINDOW.mouseArgs);
  } else if (state == GLUT_UP) {
    if (WINDOW.app) {
      WINDOW.app->onPointerUp(x, y, button);
      WINDOW.app->onPointerUp();
    }
    WINDOW.mouseArgs.x = x;
    WINDOW.mouseArgs.y = y;
    WINDOW.mouseArgs.button = button;
    ofFireEvent(appEvents.pointerUp, WINDOW.mouseArgs);
  }
  F.heldButton = button;
  frameWanted();
}

void keyDown(int key, ofKeyEventArgs& args) {
  if (WINDOW.app) WINDOW.app->onKeyDown(key);
  args.key = key;
  ofFireEvent(appEvents.keyDown, args);
  frameWanted();
}

void keyUp(int key, ofKeyEventArgs& args) {
  if (WINDOW.app) WINDOW.app->onKeyUp(key);
  args.key = key;
  ofFireEvent(appEvents.keyUp, args);
  frameWanted();
}

void handleKeyboard(unsigned char character, int, int) {
  keyDown(character, WINDOW.keyboardArgs);
  if (character == 27) {
    ofLogMessage(OF_VERBOSE, "GLUT app is being terminated!");
    std::exit(0);
  }
}

void handleKeyboardUp(unsigned char character, int, int) { keyUp(character, WINDOW.keyboardUpArgs); }

void handleSpecial(int code, int, int) { keyDown(code | 0x100, WINDOW.specialArgs); }

void handleSpecialUp(int code, int, int) { keyUp(code | 0x100, WINDOW.specialUpArgs); }

}  // namespace

ofAppGlutWindow::ofAppGlutWindow() { F = FrameState(); }

ofAppGlutWindow::~ofAppGlutWindow() = default;

void ofAppGlutWindow::setGlutModeString(const std::string& text) { glutModeString = text; }

void ofAppGlutWindow::openWindow(int width, int height, int mode) {
  // GLUT sees the application's name (its messages carry it), never the process's command line.
  static std::string programName;
  programName = ofGetAppName();
  static char* argv[] = {nullptr, nullptr};
  argv[0] = &programName[0];
  int argc = 1;
  // A second open in the same process must not re-initialise GLUT (a fatal GLUT error).
  if (!glutGet(GLUT_INIT_STATE)) glutInit(&argc, argv);
  // Registered after GLUT's own exit handler and before the runner's exit hook, so it runs
  // between the two.
  if (!WINDOW.exitCloseRegistered) {
    WINDOW.exitCloseRegistered = true;
    std::atexit(closeWindowAtExit);
  }

  auto setDisplayMode = [this] {
    if (!glutModeString.empty())
      glutInitDisplayString(glutModeString.c_str());
    else
      glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  };
  setDisplayMode();
  F.screenMode = mode;
  F.screenModePending = true;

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
    WINDOW.viewWidth = glutGet(GLUT_WINDOW_WIDTH);
    WINDOW.viewHeight = glutGet(GLUT_WINDOW_HEIGHT);
    ofSetViewSize(WINDOW.viewWidth, WINDOW.viewHeight);
    // No drawing defaults in game mode: its context starts from OpenGL's own state, and the
    // primitives enable the vertex array they draw from themselves.
    ofKeepGlDriverMapped();
    return;
  }

  glutInitWindowSize(width, height);
  glutCreateWindow("");
  ofIdentifyWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable());
  ofSetupDrawingDefaults();
  ofKeepGlDriverMapped();
  F.windowedWidth = glutGet(GLUT_WINDOW_WIDTH);
  F.windowedHeight = glutGet(GLUT_WINDOW_HEIGHT);
  WINDOW.viewWidth = F.windowedWidth;
  WINDOW.viewHeight = F.windowedHeight;
  ofSetViewSize(WINDOW.viewWidth, WINDOW.viewHeight);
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
  F.framesSinceResize = 0;

  // freeglut itself never ends the process on a close; handleClose does, once.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutCloseFunc(handleClose);
  glutWindowStatusFunc(handleWindowStatus);
  watchForDestruction();
}

void ofAppGlutWindow::runLoop(ofBaseApp* app) {
  WINDOW.app = app;
  ofFrameSetApp(app);
  ofFrameStart();
  glutMainLoop();
  // Only a closed window ends the loop (when the exit timer of handleClose did not come first).
  std::exit(0);
}

void ofAppGlutWindow::hidePointer() { glutSetCursor(GLUT_CURSOR_NONE); }

void ofAppGlutWindow::showPointer() { glutSetCursor(GLUT_CURSOR_LEFT_ARROW); }

void ofAppGlutWindow::moveTo(int x, int y) { glutPositionWindow(x, y); }

void ofAppGlutWindow::resizeTo(int width, int height) {
  glutReshapeWindow(width, height);
  F.windowedWidth = width;
  F.windowedHeight = height;
}

int ofAppGlutWindow::getFramesDrawn() { return F.framesDrawn; }

float ofAppGlutWindow::getMeasuredFrameRate() { return F.smoothedRate; }

double ofAppGlutWindow::getLastFrameSeconds() { return F.lastFrameSeconds; }

ofPoint ofAppGlutWindow::getWindowOrigin() {
  return ofPoint(static_cast<float>(glutGet(GLUT_WINDOW_X)), static_cast<float>(glutGet(GLUT_WINDOW_Y)));
}

ofPoint ofAppGlutWindow::getViewSize() {
  return ofPoint(static_cast<float>(WINDOW.viewWidth), static_cast<float>(WINDOW.viewHeight));
}

ofPoint ofAppGlutWindow::getDisplaySize() {
  return ofPoint(static_cast<float>(glutGet(GLUT_SCREEN_WIDTH)),
                 static_cast<float>(glutGet(GLUT_SCREEN_HEIGHT)));
}

void ofAppGlutWindow::limitFrameRate(float rate) {
  if (rate == 0) {
    F.rateLimited = false;
    return;
  }
  F.rateLimited = true;
  F.frameBudgetMillis = static_cast<int>(1000.0f * (1.0f / rate));
  F.smoothedRate = rate;
}

void ofAppGlutWindow::setCaption(std::string title) {
  glutSetWindowTitle(title.c_str());
  // GLUT names the window in Latin-1; window managers read _NET_WM_NAME first, as UTF-8, so a
  // title with other characters shows as written.
  if (WINDOW.display && WINDOW.nativeWindow && !WINDOW.windowGone) {
    XChangeProperty(WINDOW.display, WINDOW.nativeWindow, XInternAtom(WINDOW.display, "_NET_WM_NAME", False),
                    XInternAtom(WINDOW.display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(WINDOW.display);
    ofIdentifyWindowTitle(title);
  }
}

int ofAppGlutWindow::getScreenMode() { return F.screenMode; }

void ofAppGlutWindow::setFullScreenMode(bool on) {
  if (F.screenMode == OF_MODE_GAME) return;
  const int wanted = on ? OF_MODE_FULL_SCREEN : OF_MODE_WINDOWED;
  if (F.screenMode == wanted) return;
  F.screenMode = wanted;
  F.screenModePending = true;
}

void ofAppGlutWindow::toggleFullScreenMode() {
  if (F.screenMode == OF_MODE_GAME) return;
  F.screenMode = F.screenMode == OF_MODE_FULL_SCREEN ? OF_MODE_WINDOWED : OF_MODE_FULL_SCREEN;
  F.screenModePending = true;
}

void ofAppGlutWindow::enableAutoProjection() { F.autoProjection = true; }

void ofAppGlutWindow::disableAutoProjection() { F.autoProjection = false; }

void ofAppGlutWindow::setRedrawOnDemand(bool on) {
  const bool was = WINDOW.onDemand;
  WINDOW.onDemand = on;
  // Turning it on lets the current frame finish; turning it off starts the loop again.
  if (was && !on) glutIdleFunc(handleIdle);
}

void ofAppGlutWindow::requestRedraw() { frameWanted(); }
