#pragma once
// The framework's own GLUT window, opened through the runner on a private X display and driven
// one display step at a time (without entering GLUT's main loop), for tests that read the
// window's state, pixels and matrices back in-process.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework.h"
#include "support/services.h"
#include "support/x_session.h"

// One pixel's red, green, blue and alpha, 0-255.
struct AppPixel {
  int r, g, b, a;
};

class AppWindowTest : public testing::Test {
 protected:
  int width = 300;
  int height = 200;
  int mode = OF_MODE_WINDOWED;
  std::unique_ptr<XSession> session;
  ofAppGlutWindow window;
  // Runs inside every display step, after the application's draw and before the swap.
  std::function<void()> onDrawn;
  int resizes = 0;
  // Display steps completed since the latest reshape, counted as the window counts them.
  int framesSinceResize = 0;

  void SetUp() override {
    session = std::make_unique<XSession>(1000, 1000);
    if (!session->ok()) SERVICE_MISSING("Xvfb did not start");
    setenv("DISPLAY", session->environment().substr(8).c_str(), 1);
    ofOpenWindow(&window, width, height, mode);
    window.installCallbacks();
    appEvents.drawn += Poco::delegate(this, &AppWindowTest::drawn);
    appEvents.resized += Poco::delegate(this, &AppWindowTest::resized);
  }

  void TearDown() override {
    if (!session || !session->ok()) return;
    appEvents.drawn -= Poco::delegate(this, &AppWindowTest::drawn);
    appEvents.resized -= Poco::delegate(this, &AppWindowTest::resized);
    // Close GLUT while the display still exists, as the window does at exit: without the close
    // callback (it would end the process) and with the context released first (Mesa keeps the
    // buffers of a window destroyed under its current context).
    glutCloseFunc(nullptr);
    glXMakeCurrent(glXGetCurrentDisplay(), 0, nullptr);
    glutDestroyWindow(glutGetWindow());
    glutExit();
  }

  // One pass of GLUT's loop with a display step, as the main loop runs it.
  void frame() {
    glutPostRedisplay();
    glutMainLoopEvent();
  }

  // Runs display steps until the window has completed n of them in all.
  bool framesDrawn(int n) {
    return frameUntil([n] { return ofGetFramesDrawn() >= n; });
  }

  // Runs display steps until done() holds or about three seconds have passed.
  bool frameUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The pixel at (x, y) of the given buffer, y counted from the top of the drawing area.
  static AppPixel pixel(int x, int y, GLenum buffer = GL_BACK) {
    glFinish();
    uint8_t p[4] = {};
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, ofGetViewHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  // Every pixel of the back buffer whose red channel exceeds 128, as (x, y) from the top left.
  static std::vector<std::pair<int, int>> litPixels() {
    const int w = ofGetViewWidth(), h = ofGetViewHeight();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[(static_cast<size_t>(h - 1 - y) * w + x) * 4] > 128) lit.emplace_back(x, y);
    return lit;
  }

 private:
  void drawn(ofEventArgs&) {
    if (onDrawn) onDrawn();
    ++framesSinceResize;
  }
  void resized(ofResizeEventArgs&) {
    ++resizes;
    framesSinceResize = 0;
  }
};
