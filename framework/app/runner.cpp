#include "app/runner.h"

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/baseApp.h"
#include "app/baseWindow.h"
#include "app/events.h"
#include "app/teardown.h"
#include "sound/soundEngine.h"
#include "utils/clock.h"
#include "utils/random.h"

namespace {
constexpr int STAGES = 3;
constexpr int STEPS_PER_STAGE = 4;

// Constant-initialised, so it exists before main and outlives the teardown.
struct {
  ofAppBaseWindow* currentWindow = nullptr;
  ofBaseApp* currentApp = nullptr;
  ofEventArgs exitArgs;
  void (*steps[STAGES][STEPS_PER_STAGE])() = {};
  bool teardownAttached = false;
  bool tearingDown = false;
} RUNNER;

void runSteps(ofTeardownStage stage) {
  for (void (*step)() : RUNNER.steps[stage])
    if (step) step();
}

// The order and its reasons are in teardown.h.
void teardown() {
  if (RUNNER.tearingDown) return;
  RUNNER.tearingDown = true;
  runSteps(OF_TEARDOWN_FINISH);
  ofExitHook();
  runSteps(OF_TEARDOWN_WINDOW);
  ofSoundCloseEngine();
  runSteps(OF_TEARDOWN_CONTEXT);
}

// Mesa allocates and frees a 64 KiB buffer on every draw call. With glibc's defaults that memory
// is handed back to the system after each free and faulted in again on the next draw, which costs
// more CPU per frame than the drawing itself. Keep freed memory on the heap instead.
void keepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TOP_PAD, 1024 * 1024);
}
}  // namespace

void ofAddTeardownStep(ofTeardownStage stage, void (*step)()) {
  for (void (*&slot)() : RUNNER.steps[stage]) {
    if (slot == step) return;
    if (!slot) {
      slot = step;
      return;
    }
  }
}

void ofEndProcess(int status) { std::exit(status); }

void ofOpenWindow(ofAppBaseWindow* window, int width, int height, int mode) {
  keepFreedMemory();
  RUNNER.currentWindow = window;
  window->openWindow(width, height, mode);
}

void ofLaunchApp(ofBaseApp* app) {
  RUNNER.currentApp = app;
  if (app) {
    app->pointerX = 0;
    app->pointerY = 0;
  }
  // Attached after the application events were built, so it runs before they are destroyed, and
  // after the window opened (GLUT initialised), so it runs before GLUT's own teardown. Once only:
  // a window whose loop returns must not get it run twice at exit.
  if (!RUNNER.teardownAttached) {
    RUNNER.teardownAttached = true;
    std::atexit(teardown);
  }
  RUNNER.currentWindow->installCallbacks();
  ofSeedRandomFromClock();
  ofResetTimeBase();
  RUNNER.currentWindow->runLoop(RUNNER.currentApp);
}

void ofExitHook() {
  ofSoundCloseEngine();
  if (RUNNER.currentApp) RUNNER.currentApp->onExit();
  ofFireEvent(appEvents.exiting, RUNNER.exitArgs);
  ofBaseApp* app = RUNNER.currentApp;
  RUNNER.currentApp = nullptr;
  delete app;
}

ofBaseApp* ofGetCurrentApp() { return RUNNER.currentApp; }

void ofPauseMillis(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int ofGetFramesDrawn() { return RUNNER.currentWindow->getFramesDrawn(); }

float ofGetMeasuredFrameRate() { return RUNNER.currentWindow->getMeasuredFrameRate(); }

double ofGetLastFrameSeconds() { return RUNNER.currentWindow->getLastFrameSeconds(); }

void ofLimitFrameRate(int rate) { RUNNER.currentWindow->limitFrameRate(static_cast<float>(rate)); }

void ofHidePointer() { RUNNER.currentWindow->hidePointer(); }

void ofShowPointer() { RUNNER.currentWindow->showPointer(); }

void ofMoveWindow(int x, int y) { RUNNER.currentWindow->moveTo(x, y); }

void ofResizeWindow(int width, int height) { RUNNER.currentWindow->resizeTo(width, height); }

int ofGetWindowLeft() { return static_cast<int>(RUNNER.currentWindow->getWindowOrigin().x); }

int ofGetWindowTop() { return static_cast<int>(RUNNER.currentWindow->getWindowOrigin().y); }

int ofGetDisplayWidth() { return static_cast<int>(RUNNER.currentWindow->getDisplaySize().x); }

int ofGetDisplayHeight() { return static_cast<int>(RUNNER.currentWindow->getDisplaySize().y); }

int ofGetViewWidth() { return static_cast<int>(RUNNER.currentWindow->getViewSize().x); }

int ofGetViewHeight() { return static_cast<int>(RUNNER.currentWindow->getViewSize().y); }

void ofEnableAutoProjection() { RUNNER.currentWindow->enableAutoProjection(); }

void ofDisableAutoProjection() { RUNNER.currentWindow->disableAutoProjection(); }

void ofToggleFullScreenMode() { RUNNER.currentWindow->toggleFullScreenMode(); }

void ofSetFullScreenMode(bool on) { RUNNER.currentWindow->setFullScreenMode(on); }

int ofGetScreenMode() { return RUNNER.currentWindow->getScreenMode(); }

void ofSetWindowCaption(const std::string& title) { RUNNER.currentWindow->setCaption(title); }

void ofSetRedrawOnDemand(bool on) { RUNNER.currentWindow->setRedrawOnDemand(on); }

void ofRequestRedraw() { RUNNER.currentWindow->requestRedraw(); }

void ofRaiseWindow() { RUNNER.currentWindow->raise(); }

void ofSetPeriodicTask(int ms, std::function<void()> task) { RUNNER.currentWindow->setPeriodicTask(ms, std::move(task)); }
