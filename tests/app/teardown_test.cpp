// The end of the process: one teardown, whatever ends it, running its stages in order around the
// exit sequence, each step once.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/teardown.h"
#include "framework.h"

namespace {
void say(const char* line) { std::fprintf(stderr, "%s\n", line); }

struct Listener {
  void exiting(ofEventArgs&) { say("exiting"); }
} listener;

class Leaving : public ofBaseApp {
 public:
  ~Leaving() override { say("destroyed"); }
  void onStart() override { say("onStart"); }
  void onExit() override { say("onExit"); }
};

// A window whose loop starts the application and then ends the process, as a window does.
class EndingWindow : public ofAppBaseWindow {
 public:
  void runLoop(ofBaseApp* app) override {
    app->onStart();
    ofEndProcess(3);
  }
};

void launchAndEnd() {
  appEvents.exiting += Poco::delegate(&listener, &Listener::exiting);
  // Added latest stage first, and one step twice: the stages keep their order, a step runs once.
  ofAddTeardownStep(OF_TEARDOWN_CONTEXT, [] { say("context"); });
  ofAddTeardownStep(OF_TEARDOWN_WINDOW, [] { say("window one"); });
  ofAddTeardownStep(OF_TEARDOWN_WINDOW, [] { say("window two"); });
  ofAddTeardownStep(OF_TEARDOWN_FINISH, [] { say("finish"); });
  static void (*const twice)() = [] { say("context again"); };
  ofAddTeardownStep(OF_TEARDOWN_CONTEXT, twice);
  ofAddTeardownStep(OF_TEARDOWN_CONTEXT, twice);
  EndingWindow window;
  ofOpenWindow(&window, 10, 10, 0);
  ofLaunchApp(new Leaving());
}

TEST(TeardownDeathTest, RunsItsStagesInOrderAroundTheExitSequenceWithTheStatusGiven) {
  EXPECT_EXIT(launchAndEnd(), testing::ExitedWithCode(3),
              "^onStart\nfinish\nonExit\nexiting\ndestroyed\nwindow one\nwindow two\ncontext\ncontext again\n$");
}
}  // namespace
