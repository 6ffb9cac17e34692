#pragma once
// A drawing target for tests that read pixels and GL state back: the framework's display-less
// EGL context (Mesa, as a window's) with an offscreen framebuffer of the test's size, so these
// tests need no X server. Each test case runs in its own process, so a context per test is
// cheap and leaves no state behind.
#include <gtest/gtest.h>

#include "graphics/style.h"
#include "support/offscreen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Rgba {
  int r, g, b, a;
};

// A point in window pixels, y counted from the top.
struct FedPoint {
  float x, y;
};

// One primitive as OpenGL's feedback mode reports it: GL_POLYGON_TOKEN (a triangle of a fan,
// strip or triangle list), GL_LINE_RESET_TOKEN (first segment of a strip or loop),
// GL_LINE_TOKEN (a further segment) or GL_POINT_TOKEN, with its points.
struct FedPrimitive {
  GLenum token;
  std::vector<FedPoint> points;
};

class GlWindowTest : public testing::Test {
 protected:
  int width = 200;
  int height = 200;

  std::unique_ptr<OffscreenTarget> target;

  void SetUp() override {
    target = std::make_unique<OffscreenTarget>(width, height);
    REQUIRE_OFFSCREEN(*target);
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
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  // The whole picture as RGBA rows, top row first.
  std::vector<uint8_t> frame() {
    glFinish();
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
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

  // Runs draw in feedback mode and returns what OpenGL would have rasterised, in order; no
  // pixel changes. Lines come back as segments, so a strip of n points is one reset segment
  // followed by n - 2 segments, and a loop of n points has n segments.
  std::vector<FedPrimitive> feedback(const std::function<void()>& draw, int capacity = 1 << 18) {
    std::vector<GLfloat> buffer(static_cast<size_t>(capacity));
    glFeedbackBuffer(capacity, GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    std::vector<FedPrimitive> primitives;
    auto point = [&](GLint& i) {
      const FedPoint p{buffer[i], static_cast<float>(height) - buffer[i + 1]};
      i += 2;
      return p;
    };
    for (GLint i = 0; i < used;) {
      FedPrimitive primitive{static_cast<GLenum>(buffer[i++]), {}};
      int count = 0;
      switch (primitive.token) {
        case GL_POINT_TOKEN: count = 1; break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: count = 2; break;
        case GL_POLYGON_TOKEN: count = static_cast<int>(buffer[i++]); break;
        case GL_PASS_THROUGH_TOKEN: i++; continue;
        default: count = 1; break;  // bitmap and pixel tokens: one raster position
      }
      for (int k = 0; k < count; ++k) primitive.points.push_back(point(i));
      primitives.push_back(primitive);
    }
    return primitives;
  }

  // The line primitives of a feedback result joined into strips: each reset segment starts a
  // strip, each further segment adds its end point. A loop's strip ends on its first point.
  static std::vector<std::vector<FedPoint>> lineStrips(const std::vector<FedPrimitive>& primitives) {
    std::vector<std::vector<FedPoint>> strips;
    for (const FedPrimitive& p : primitives) {
      if (p.token == GL_LINE_RESET_TOKEN || (p.token == GL_LINE_TOKEN && strips.empty()))
        strips.push_back({p.points[0], p.points[1]});
      else if (p.token == GL_LINE_TOKEN)
        strips.back().push_back(p.points[1]);
    }
    return strips;
  }

  // The client vertex array OpenGL last drew from: count points of its 2 or 3 coordinates,
  // returned as (x, y). Valid while the array it points to is still alive.
  static std::vector<FedPoint> vertexArray(int count) {
    GLvoid* pointer = nullptr;
    GLint size = 0, stride = 0;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 0);
    std::vector<FedPoint> points;
    const float* f = static_cast<const float*>(pointer);
    for (int i = 0; f && i < count; ++i) points.push_back({f[i * size], f[i * size + 1]});
    return points;
  }
};

// Drawing in red on black with the program's drawing defaults, as the sketch draws its strands.
class RedOnBlackTest : public GlWindowTest {
 protected:
  void SetUp() override {
    GlWindowTest::SetUp();
    if (IsSkipped()) return;
    ofSetupDrawingDefaults();
    clear();
    ofSetDrawColor(255, 0, 0);
  }

  // Red pixels in [x0,x1) x [y0,y1).
  int red(int x0, int y0, int x1, int y1) { return countRed(x0, y0, x1, y1, 60); }
};
