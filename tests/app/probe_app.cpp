// A small application run as a separate process by the window tests: it logs every slot call
// and every event notification to standard output, one line each, so a test can drive it with
// real X input and read back what the frame did and in which order.
//
//   probe_app [events|limit|null|second|game WxH] [gate]
//
// "gate" makes onStart wait for a file "go" in the working folder, so that a test can send
// pointer input while no frame has been displayed yet.
#include <GL/gl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework.h"

namespace {
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the formatted text and a newline, then flushes standard output at once, so a test reading
// the pipe gets each line as soon as it is logged, including the last lines before std::exit.
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

// Frame slots and events are logged only for the first frames, input always.
bool earlyFrame() { return ofGetFramesDrawn() < 2; }

// Any path that stat can reach counts as existing; used only to poll for the gate's "go" file.
bool fileExists(const char* path) {
  struct stat s;
  return stat(path, &s) == 0;
}

// Each method logs one event notification as a single line; updated and the two drawn listeners
// log only while earlyFrame() holds, the rest on every call.
struct Listeners {
  void started(ofEventArgs&) { say("event started"); }
  void updated(ofEventArgs&) {
    if (earlyFrame()) say("event updated");
  }
  void drawnFirst(ofEventArgs&) {
    if (earlyFrame()) say("event drawn first");
  }
  void drawnSecond(ofEventArgs&) {
    if (earlyFrame()) say("event drawn second");
  }
  void exiting(ofEventArgs&) { say("event exiting"); }
  void resized(ofResizeEventArgs& a) { say("event resized %d %d", a.width, a.height); }
  void keyDown(ofKeyEventArgs& a) { say("event keyDown %d", a.key); }
  void keyUp(ofKeyEventArgs& a) { say("event keyUp %d", a.key); }
  void moved(ofMouseEventArgs& a) { say("event pointerMoved %d %d %d", a.x, a.y, a.button); }
  void dragged(ofMouseEventArgs& a) { say("event pointerDragged %d %d %d", a.x, a.y, a.button); }
  void down(ofMouseEventArgs& a) { say("event pointerDown %d %d %d", a.x, a.y, a.button); }
  void up(ofMouseEventArgs& a) { say("event pointerUp %d %d %d", a.x, a.y, a.button); }
};
Listeners listeners;

// Runs after the window is opened and before ofLaunchApp, so every notification from the launch on
// reaches these listeners.
void addListeners() {
  appEvents.started += Poco::delegate(&listeners, &Listeners::started);
  appEvents.updated += Poco::delegate(&listeners, &Listeners::updated);
  // Two delegates on the same event, so the log shows the order in which one event calls its
  // listeners.
  appEvents.drawn += Poco::delegate(&listeners, &Listeners::drawnFirst);
  appEvents.drawn += Poco::delegate(&listeners, &Listeners::drawnSecond);
  appEvents.exiting += Poco::delegate(&listeners, &Listeners::exiting);
  appEvents.resized += Poco::delegate(&listeners, &Listeners::resized);
  appEvents.keyDown += Poco::delegate(&listeners, &Listeners::keyDown);
  appEvents.keyUp += Poco::delegate(&listeners, &Listeners::keyUp);
  appEvents.pointerMoved += Poco::delegate(&listeners, &Listeners::moved);
  appEvents.pointerDragged += Poco::delegate(&listeners, &Listeners::dragged);
  appEvents.pointerDown += Poco::delegate(&listeners, &Listeners::down);
  appEvents.pointerUp += Poco::delegate(&listeners, &Listeners::up);
}

// Logs each slot call with the same one-line format as the listeners; the scenario string adds
// extra steps in onStart, onUpdate and onDraw.
class Probe : public ofBaseApp {
 public:
  Probe(std::string scenario, bool gate) : scenario_(std::move(scenario)), gate_(gate) {}
  ~Probe() override { say("slot destructor"); }

  void onStart() override {
    say("slot onStart pointer %d %d", pointerX, pointerY);
    say("current app %s", ofGetCurrentApp() == this ? "this" : "other");
    say("state frames %d rate %.1f last %.1f mode %d view %d %d", ofGetFramesDrawn(),
        ofGetMeasuredFrameRate(), ofGetLastFrameSeconds(), ofGetScreenMode(), ofGetViewWidth(),
        ofGetViewHeight());
    ofSoundStartEngine();
    say("engine on %d", soundEngine.initialised ? 1 : 0);
    if (scenario_ == "game") {
      // Asks for windowed mode and then toggles, logging the mode that results, so a test sees how
      // switching behaves when the window was opened in game mode.
      ofSetFullScreenMode(false);
      ofToggleFullScreenMode();
      say("mode after switching %d", ofGetScreenMode());
      const float* backdrop = ofGetBackdropColor();
      say("game blending %d backdrop %.3f %.3f %.3f %.3f", ofCurrentStyle().blending ? 1 : 0,
          backdrop[0], backdrop[1], backdrop[2], backdrop[3]);
    }
    if (scenario_ == "second") {
      { ofAppGlutWindow another; }
      say("after a second window view %d %d", ofGetViewWidth(), ofGetViewHeight());
    }
    if (scenario_ == "limit") {
      ofLimitFrameRate(30);
      say("limit 30 rate %.1f", ofGetMeasuredFrameRate());
    }
    if (gate_) {
      say("waiting");
      // Polls up to 1000 times at 10 ms, about ten seconds, then goes on even if "go" never
      // appears.
      for (int i = 0; i < 1000 && !fileExists("go"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void onUpdate() override {
    const int frames = ofGetFramesDrawn();
    if (earlyFrame()) say("slot onUpdate");
    // "ready" is printed once, on the first update after at least one frame has been drawn.
    if (frames >= 1 && !ready_) {
      ready_ = true;
      say("ready");
    }
    if (scenario_ == "limit") measure(frames);
  }

  void onDraw() override {
    if (earlyFrame()) say("slot onDraw");
    // Only before the first frame is counted: paints a 20 x 20 rectangle at (10, 10), then reads
    // red inside it at (20, 20) and outside it at (0, 0).
    if (scenario_ == "game" && ofGetFramesDrawn() == 0) {
      ofSetDrawColor(255, 255, 255);
      ofPaintRect(10, 10, 20, 20);
      say("game pixels rect %d corner %d", redAt(20, 20), redAt(0, 0));
    }
  }
  void onExit() override { say("slot onExit engine on %d", soundEngine.initialised ? 1 : 0); }
  void onResize(int w, int h) override { say("slot onResize %d %d", w, h); }
  void onKeyDown(int key) override { say("slot onKeyDown %d", key); }
  void onKeyUp(int key) override { say("slot onKeyUp %d", key); }
  void onPointerMove(int x, int y) override {
    say("slot onPointerMove %d %d pointer %d %d", x, y, pointerX, pointerY);
  }
  void onPointerDrag(int x, int y, int b) override {
    say("slot onPointerDrag %d %d %d pointer %d %d", x, y, b, pointerX, pointerY);
  }
  void onPointerDown(int x, int y, int b) override {
    say("slot onPointerDown %d %d %d pointer %d %d", x, y, b, pointerX, pointerY);
  }
  void onPointerUp(int x, int y, int b) override { say("slot onPointerUp %d %d %d", x, y, b); }
  // The overload with no arguments logs under the same name without coordinates.
  void onPointerUp() override { say("slot onPointerUp"); }

 private:
  // 20 frames under a limit of 30, then 20 frames with the limit removed, then exit.
  void measure(int frames) {
    // Times frames 3 to 23 under the limit of 30, about 667 ms if the limit holds, then removes
    // the limit and times frames 23 to 43 before exiting the process.
    constexpr int span = 20;
    if (frames == 3) {
      markMillis_ = ofElapsedMillis();
    } else if (frames == 3 + span) {
      say("limited %d frames %d ms", span, ofElapsedMillis() - markMillis_);
      ofLimitFrameRate(0);
      say("limit 0 rate %.1f", ofGetMeasuredFrameRate());
      markMillis_ = ofElapsedMillis();
    } else if (frames == 3 + 2 * span) {
      say("unlimited %d frames %d ms", span, ofElapsedMillis() - markMillis_);
      std::exit(0);
    }
  }

  // The red value of the back buffer's pixel at (x, y) from the top left.
  static int redAt(int x, int y) {
    unsigned char p[4] = {};
    // GL rows count from the bottom, so y is flipped: with a view 480 high, y = 20 reads row 459.
    glReadPixels(x, ofGetViewHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0];
  }

  std::string scenario_;
  bool gate_;
  bool ready_ = false;
  int markMillis_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
  // argv[1] is always taken as the scenario, so "probe_app gate" runs a scenario named "gate",
  // which matches no branch and behaves like "events" apart from the gate.
  const std::string scenario = argc > 1 ? argv[1] : "events";
  bool gate = false;
  // "gate" is honoured in any argument position.
  for (int i = 1; i < argc; ++i) gate = gate || std::strcmp(argv[i], "gate") == 0;

  ofAppGlutWindow window;
  if (scenario == "game") {
    int w = 640, h = 480;
    // If "WxH" does not parse, sscanf leaves the defaults; if only the width parses, the height
    // stays 480.
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &w, &h);
    ofOpenWindow(&window, w, h, OF_MODE_GAME);
  } else {
    ofOpenWindow(&window, 300, 200, OF_MODE_WINDOWED);
  }
  say("opened mode %d view %d %d", ofGetScreenMode(), ofGetViewWidth(), ofGetViewHeight());
  addListeners();
  say("current app %s", ofGetCurrentApp() ? "set" : "null");
  if (scenario == "null") {
    // Launching with no application shows which events still fire when there are no slots to call.
    ofLaunchApp(nullptr);
  } else {
    ofLaunchApp(new Probe(scenario, gate));
  }
  return 0;
}
