// The GLUT window on a private Xvfb display, opened through the runner and stepped frame by
// frame: its queries, the drawing defaults it applies, screen-mode switching and clearing.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework.h"
#include "support/services.h"
#include "support/app_window.h"

class GlutWindow : public AppWindowTest {
 protected:
  static void drawCorners() {
    ofSetDrawColor(255, 0, 0);
    ofPaintRect(0, 0, 1, 1);
    ofSetDrawColor(0, 0, 255);
    ofPaintRect(static_cast<float>(ofGetViewWidth() - 1), static_cast<float>(ofGetViewHeight() - 1), 1, 1);
  }

  // With no window manager on the display (as on a kiosk), full screen is the window laid over
  // the whole screen from its corner: what is drawn at the view's corners is at the screen's.
  void expectCoversTheScreen() {
    EXPECT_EQ(ofGetWindowLeft(), 0);
    EXPECT_EQ(ofGetWindowTop(), 0);
    EXPECT_EQ(ofGetViewWidth(), 1000);
    EXPECT_EQ(ofGetViewHeight(), 1000);
    // The screen as another X client sees it, once the frame's pixels have reached it.
    std::vector<int> topLeft, bottomRight;
    frameUntil([&] {
      glFinish();
      XSync(glXGetCurrentDisplay(), False);
      const std::vector<uint8_t> screen = session->grab();
      auto at = [&](int x, int y) {
        const uint8_t* p = &screen[(static_cast<size_t>(y) * 1000 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
      };
      topLeft = at(0, 0);
      bottomRight = at(999, 999);
      return topLeft == std::vector<int>{255, 0, 0} && bottomRight == std::vector<int>{0, 0, 255};
    });
    EXPECT_EQ(topLeft, (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(bottomRight, (std::vector<int>{0, 0, 255}));
  }
};

TEST_F(GlutWindow, QueriesBeforeTheFirstFrame) {
  EXPECT_EQ(ofGetFramesDrawn(), 0);
  EXPECT_EQ(ofGetMeasuredFrameRate(), 60.0f);
  EXPECT_EQ(ofGetLastFrameSeconds(), 0.0);
  EXPECT_EQ(ofGetScreenMode(), OF_MODE_WINDOWED);
  EXPECT_EQ(ofGetViewWidth(), 300);
  EXPECT_EQ(ofGetViewHeight(), 200);
  EXPECT_EQ(ofGetDisplayWidth(), 1000);
  EXPECT_EQ(ofGetDisplayHeight(), 1000);
  EXPECT_EQ(ofGetCurrentApp(), nullptr);
}

TEST_F(GlutWindow, FrameRateLimitSetsTheReportedRateAtOnce) {
  ofLimitFrameRate(30);
  EXPECT_EQ(ofGetMeasuredFrameRate(), 30.0f);
  ofLimitFrameRate(0);  // removes the limit, keeps the rate
  EXPECT_EQ(ofGetMeasuredFrameRate(), 30.0f);
  ofLimitFrameRate(60);
  EXPECT_EQ(ofGetMeasuredFrameRate(), 60.0f);
}

TEST_F(GlutWindow, DrawsTheDefaultsOfANewWindow) {
  AppPixel centre{}, corner{};
  bool blend = false, lineSmooth = true, vertexArray = false;
  float colour[4] = {};
  onDrawn = [&] {
    centre = pixel(150, 100);
    corner = pixel(0, 0);
    blend = glIsEnabled(GL_BLEND);
    lineSmooth = glIsEnabled(GL_LINE_SMOOTH);
    vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    glGetFloatv(GL_CURRENT_COLOR, colour);
  };
  ofEnableLineSmoothing();  // smoothing alone changes no GL state outside a primitive
  ASSERT_TRUE(framesDrawn(1));
  EXPECT_EQ(centre.r, 200);
  EXPECT_EQ(centre.g, 200);
  EXPECT_EQ(centre.b, 200);
  EXPECT_EQ(corner.r, 200);
  EXPECT_TRUE(blend);
  EXPECT_FALSE(lineSmooth);
  EXPECT_TRUE(vertexArray);
  EXPECT_FLOAT_EQ(colour[0], 1);
  EXPECT_FLOAT_EQ(colour[1], 1);
  EXPECT_FLOAT_EQ(colour[2], 1);
  EXPECT_FLOAT_EQ(colour[3], 1);
}

TEST_F(GlutWindow, ClearsWithTheBackdropSetBetweenFrames) {
  AppPixel seen{};
  onDrawn = [&] { seen = pixel(10, 10); };
  ASSERT_TRUE(framesDrawn(1));
  EXPECT_EQ(seen.r, 200);
  ofSetBackdropColor(0, 0, 255);  // stored only: the next frame clears with it
  ASSERT_TRUE(framesDrawn(2));
  EXPECT_EQ(seen.r, 0);
  EXPECT_EQ(seen.b, 255);
}

TEST_F(GlutWindow, WithoutAutoClearTheFrontBufferIsWipedForThreeFramesAfterAReshape) {
  ofSetAutoClear(false);
  ofSetBackdropColor(255, 0, 0);
  onDrawn = [&] {
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(10, 10);
    glVertex2f(30, 10);
    glVertex2f(30, 30);
    glVertex2f(10, 30);
    glEnd();
  };
  ASSERT_TRUE(framesDrawn(1));
  ASSERT_GE(resizes, 1);
  // After each display step: wiped to the backdrop while at most three steps followed the
  // latest reshape, the drawing kept on screen after that.
  for (int step = 0; step < 8; ++step) {
    const AppPixel p = pixel(20, 20, GL_FRONT);
    if (framesSinceResize <= 3)
      EXPECT_EQ(p.g, 0) << "step " << step << ", " << framesSinceResize << " since the reshape";
    else
      EXPECT_EQ(p.g, 255) << "step " << step << ", " << framesSinceResize << " since the reshape";
    frame();
  }
  const int resizesBefore = resizes;
  ofResizeWindow(240, 160);
  ASSERT_TRUE(frameUntil([&] { return resizes > resizesBefore; }));
  EXPECT_LE(framesSinceResize, 1);
  EXPECT_EQ(pixel(20, 20, GL_FRONT).g, 0);
}

TEST_F(GlutWindow, SwitchesToFullScreenAndBack) {
  onDrawn = drawCorners;
  ASSERT_TRUE(framesDrawn(1));
  ofMoveWindow(120, 80);
  ASSERT_TRUE(frameUntil([] { return ofGetWindowLeft() == 120 && ofGetWindowTop() == 80; }));

  ofSetFullScreenMode(true);
  EXPECT_EQ(ofGetScreenMode(), OF_MODE_FULL_SCREEN);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 1000 && ofGetViewHeight() == 1000; }));
  expectCoversTheScreen();

  ofToggleFullScreenMode();
  EXPECT_EQ(ofGetScreenMode(), OF_MODE_WINDOWED);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 300 && ofGetViewHeight() == 200; }));
  // Leaving full screen puts the window back where it was.
  ASSERT_TRUE(frameUntil([] { return ofGetWindowLeft() == 120 && ofGetWindowTop() == 80; }));
}

class FullScreenStart : public GlutWindow {
 protected:
  void SetUp() override {
    mode = OF_MODE_FULL_SCREEN;
    GlutWindow::SetUp();
  }
};

TEST_F(FullScreenStart, CoversTheScreenFromTheFirstFrame) {
  onDrawn = drawCorners;
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 1000 && ofGetViewHeight() == 1000; }));
  expectCoversTheScreen();
}

TEST_F(GlutWindow, TwoTogglesKeepTheModeButStillRestoreTheWindowedSize) {
  ASSERT_TRUE(framesDrawn(1));
  glutReshapeWindow(250, 150);  // behind the window's back: the windowed size stays 300 x 200
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 250; }));
  ofToggleFullScreenMode();
  ofToggleFullScreenMode();
  EXPECT_EQ(ofGetScreenMode(), OF_MODE_WINDOWED);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 300 && ofGetViewHeight() == 200; }));
}

TEST_F(GlutWindow, SettingTheCurrentModeAgainChangesNothing) {
  ASSERT_TRUE(framesDrawn(1));
  glutReshapeWindow(250, 150);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 250; }));
  ofSetFullScreenMode(false);  // already windowed: no pending change, no restore
  ASSERT_TRUE(framesDrawn(ofGetFramesDrawn() + 5));
  EXPECT_EQ(ofGetViewWidth(), 250);
  EXPECT_EQ(ofGetViewHeight(), 150);
}

TEST_F(GlutWindow, ResizeMovesCaptionAndPointer) {
  ASSERT_TRUE(framesDrawn(1));
  ofResizeWindow(320, 240);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 320 && ofGetViewHeight() == 240; }));
  ofMoveWindow(30, 40);
  ASSERT_TRUE(frameUntil([] { return ofGetWindowLeft() == 30 && ofGetWindowTop() == 40; }));

  ofSetWindowCaption("lumetra probe");
  ofHidePointer();
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_NONE);
  ofShowPointer();
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_LEFT_ARROW);
  frame();
  glFinish();

  // The title as another X client sees it.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window = session->waitForWindow(std::chrono::seconds(2));
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display, window, &name));
  EXPECT_STREQ(name, "lumetra probe");
  XFree(name);
  XCloseDisplay(display);
}

TEST_F(GlutWindow, ResizeAfterFullScreenIsTheNewWindowedSize) {
  ASSERT_TRUE(framesDrawn(1));
  ofSetFullScreenMode(true);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 1000; }));
  ofResizeWindow(200, 100);
  ofSetFullScreenMode(false);
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 200 && ofGetViewHeight() == 100; }));
}

// A periodic task goes on while the window waits for a frame to be asked for, and draws none.
TEST_F(GlutWindow, APeriodicTaskRunsWhileFramesWaitOnDemand) {
  ASSERT_TRUE(framesDrawn(2));
  ofSetRedrawOnDemand(true);
  // Passes of GLUT's loop, with no display step asked for, until done() or up to `most` of them.
  const auto spin = [](int most, const std::function<bool()>& done) {
    for (int i = 0; i < most && !done(); ++i) {
      glutMainLoopEvent();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  spin(5, [] { return false; });  // the frame under way when on demand began finishes
  const int drawn = ofGetFramesDrawn();
  int calls = 0;
  ofSetPeriodicTask(10, [&calls] { ++calls; });
  spin(300, [&calls] { return calls >= 5; });
  EXPECT_GE(calls, 5);
  EXPECT_EQ(ofGetFramesDrawn(), drawn) << "no frame is drawn for it";
  ofSetPeriodicTask(10, nullptr);
  const int stopped = calls;
  spin(5, [] { return false; });
  EXPECT_EQ(calls, stopped) << "a null task stops it";
  ofSetRedrawOnDemand(false);
}

TEST(Runner, OpensAGlutWindowOfItsOwnAndPausesTheCaller) {
  XSession session(1000, 1000);
  if (!session.ok()) SERVICE_MISSING("Xvfb did not start");
  setenv("DISPLAY", session.environment().substr(8).c_str(), 1);
  EXPECT_EQ(ofGetCurrentApp(), nullptr);
  ofOpenGlutWindow(240, 120, OF_MODE_FULL_SCREEN);
  // Full screen opens an ordinary window first; the first display step switches it.
  EXPECT_EQ(ofGetScreenMode(), OF_MODE_FULL_SCREEN);
  EXPECT_EQ(ofGetViewWidth(), 240);
  EXPECT_EQ(ofGetViewHeight(), 120);

  const auto before = std::chrono::steady_clock::now();
  ofPauseMillis(30);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));

  glXMakeCurrent(glXGetCurrentDisplay(), 0, nullptr);
  glutDestroyWindow(glutGetWindow());
  glutExit();
}
