#pragma once
// A real GLUT window on the current X display (Xvfb in the test command), for drawing tests
// that read pixels and GL state back. Each test case runs in its own process, so opening a
// window per test is cheap and leaves no state behind.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct Rgba {
  int r, g, b, a;
};

class GlWindowTest : public testing::Test {
 protected:
  int width = 200;
  int height = 200;

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: run under the test command";
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutCreateWindow("");
    glViewport(0, 0, width, height);
    usePixelProjection();
  }

  // Window pixels as drawing coordinates: origin top-left, y down.
  void usePixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  void clear(float r = 0, float g = 0, float b = 0) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The pixel at window coordinates (x, y), y counted from the top.
  Rgba pixel(int x, int y) {
    glFinish();
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  // The whole back buffer as RGBA rows, top row first.
  std::vector<uint8_t> frame() {
    glFinish();
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<uint8_t> flipped(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
      std::copy_n(rows.begin() + (height - 1 - y) * stride, stride, flipped.begin() + y * stride);
    return flipped;
  }

  // Number of pixels whose red channel exceeds threshold in [x0,x1) x [y0,y1), y from the top.
  int countRed(int x0, int y0, int x1, int y1, int threshold = 100) {
    const std::vector<uint8_t> f = frame();
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (f[(static_cast<size_t>(y) * width + x) * 4] > threshold) ++n;
    return n;
  }
};
