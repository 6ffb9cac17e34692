/*
 * Tests the circle, ellipse, rectangle, triangle and line calls on a 200 x 200 window where red is
 * the draw colour and black the background. Each shape is checked three ways: `vertexArray`
 * returns the points handed to OpenGL, `feedback` records what OpenGL assembled as feedback
 * tokens, and `red` or `pixel` read what reached the window. Fill mode, circle segment count,
 * rectangle anchor and line smoothing are global style settings, which each test sets before
 * drawing. `everyShape` supplies the shapes shared by the fill and smoothing tests.
 */
#include "graphics/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/style.h"
#include "support/gl_window.h"

namespace {
class Primitives : public RedOnBlackTest {
 protected:
  // The highest red value in the window.
  int maxRed() {
    // `frame` is read as 4 bytes per pixel with red first; only the red bytes are looked at.
    const std::vector<uint8_t> f = frame();
    int m = 0;
    for (size_t i = 0; i < f.size(); i += 4) m = std::max(m, static_cast<int>(f[i]));
    return m;
  }
};

size_t countTokens(const std::vector<FedPrimitive>& primitives, GLenum token) {
  size_t n = 0;
  // The comparison gives 0 or 1, so this counts matching tokens.
  for (const FedPrimitive& p : primitives) n += p.token == token;
  return n;
}

struct Shape {
  const char* name;
  std::function<void()> draw;
  // The filled form is expected to be `outlinePoints - 2` triangles. A value of 0 marks a line,
  // which has no outline.
  size_t outlinePoints;  // points of the outline loop
};

// Every primitive once, inside the 200 x 200 window.
const std::vector<Shape>& everyShape() {
  static const std::vector<Shape> shapes = {
      {"circle", [] { ofPaintCircle(100, 100, 50); }, 22},
      {"ellipse", [] { ofPaintEllipse(100, 100, 120, 60); }, 22},
      {"rectangle", [] { ofPaintRect(40, 50, 120, 90); }, 4},
      {"triangle", [] { ofPaintTriangle(30, 30, 170, 60, 80, 170); }, 3},
  };
  return shapes;
}
}  // namespace

TEST_F(Primitives, CircleIsA22PointFanFromAngleZero) {
  ofPaintCircle(100, 100, 30);
  EXPECT_EQ(ofCurrentStyle().circleSegments, 22);
  // The first point is at angle zero, radius 30 to the right of the centre. Each following point
  // is the centre plus the table's cosine and sine pair times the radius.
  const std::vector<FedPoint> points = vertexArray(22);
  EXPECT_EQ(points[0].x, 130.0f);
  EXPECT_EQ(points[0].y, 100.0f);
  const float* table = ofGetCircleTable();
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(points[i].x, 100 + table[2 * i] * 30) << i;
    EXPECT_EQ(points[i].y, 100 + table[2 * i + 1] * 30) << i;
  }
  // Y grows downwards, so a larger y at the second point means the points go clockwise as seen on
  // screen.
  EXPECT_GT(points[1].y, 100.0f) << "clockwise on screen";

  const auto fed = feedback([] { ofPaintCircle(100, 100, 30); });
  // A fan through 22 points gives 22 - 2 = 20 triangles, with no other primitive fed back.
  EXPECT_EQ(countTokens(fed, GL_POLYGON_TOKEN), 20u) << "22-point fan";
  EXPECT_EQ(fed.size(), 20u);
  // Across rows 98 to 101, every pixel from x 73 to 126 is red: 54 columns by 4 rows gives 216.
  // The top of the circle at y 70 leaves rows above 68 empty.
  EXPECT_EQ(red(100 - 27, 98, 100 + 27, 102), 54 * 4);
  EXPECT_EQ(red(0, 0, 200, 68), 0);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));

  // Outlined: a loop through the same 22 points, closed by OpenGL.
  ofDisableFill();
  const auto loop = lineStrips(feedback([] { ofPaintCircle(100, 100, 30); }));
  ASSERT_EQ(loop.size(), 1u);
  // A line loop over 22 points feeds back 22 segments. Read as a strip that is 23 points, the last
  // back at the start.
  ASSERT_EQ(loop[0].size(), 23u);
  EXPECT_NEAR(loop[0].front().x, 130, 1e-3);
  EXPECT_NEAR(loop[0].back().x, 130, 1e-3);
  EXPECT_NEAR(loop[0].back().y, 100, 1e-3);
}

TEST_F(Primitives, ThreeSegmentCircleIsATriangle) {
  ofSetCircleSegments(3);
  const auto fed = feedback([] { ofPaintCircle(100, 100, 60); });
  ASSERT_EQ(fed.size(), 1u);
  ASSERT_EQ(fed[0].token, static_cast<GLenum>(GL_POLYGON_TOKEN));
  ASSERT_EQ(fed[0].points.size(), 3u);
  bool cornerAtZero = false;
  // With three segments the corner at angle zero sits at 100 + 60 = 160.
  for (FedPoint p : fed[0].points) cornerAtZero |= std::fabs(p.x - 160) < 1e-3 && std::fabs(p.y - 100) < 1e-3;
  EXPECT_TRUE(cornerAtZero);
}

TEST_F(Primitives, NegativeRadiusTurnsHalfATurn) {
  ofPaintCircle(100, 100, -30);
  const std::vector<FedPoint> points = vertexArray(1);
  // The negative radius puts the angle-zero point at 100 - 30 = 70, on the left, and the fill
  // still covers the centre.
  EXPECT_EQ(points[0].x, 70.0f);
  EXPECT_EQ(points[0].y, 100.0f);
  EXPECT_GT(red(80, 95, 120, 105), 0);
}

TEST_F(Primitives, EllipseSpansItsFullWidthAndHeight) {
  ofPaintEllipse(100, 100, 120, 60);
  const std::vector<FedPoint> points = vertexArray(22);
  EXPECT_EQ(points[0].x, 160.0f);
  EXPECT_EQ(points[0].y, 100.0f);
  for (const FedPoint& p : points)
    EXPECT_NEAR(std::pow((p.x - 100) / 60, 2) + std::pow((p.y - 100) / 30, 2), 1.0, 1e-5);
  EXPECT_GT(red(45, 98, 155, 102), 100);
  // The ellipse spans y 70 to 130, so rows 0 to 68 and from 131 down must stay black.
  EXPECT_EQ(red(0, 0, 200, 69), 0);
  EXPECT_EQ(red(0, 131, 200, 200), 0);
}

TEST_F(Primitives, FilledAndOutlinedForms) {
  for (const Shape& shape : everyShape()) {
    SCOPED_TRACE(shape.name);
    ofEnableFill();
    auto fed = feedback(shape.draw);
    // A fill of n outline points is n - 2 triangles, such as 2 for a rectangle and 1 for a
    // triangle.
    EXPECT_EQ(countTokens(fed, GL_POLYGON_TOKEN), shape.outlinePoints - 2) << "triangles";
    EXPECT_EQ(fed.size(), shape.outlinePoints - 2);
    ofDisableFill();
    fed = feedback(shape.draw);
    const auto strips = lineStrips(fed);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].size(), shape.outlinePoints + 1) << "a closed loop";
    EXPECT_EQ(countTokens(fed, GL_POLYGON_TOKEN), 0u);

    // On screen: the filled shape covers its middle, the outline leaves it empty.
    clear();
    ofEnableFill();
    shape.draw();
    // Every shape covers the window's centre, so the 10 x 10 square there is all 100 red pixels
    // when filled and none when outlined.
    EXPECT_EQ(red(95, 95, 105, 105), 100);
    clear();
    ofDisableFill();
    shape.draw();
    EXPECT_EQ(red(95, 95, 105, 105), 0);
    EXPECT_GT(red(0, 0, 200, 200), 100);
  }
}

TEST_F(Primitives, TriangleUsesItsThreePoints) {
  ofPaintTriangle(30, 30, 170, 60, 80, 170);
  const std::vector<FedPoint> points = vertexArray(3);
  EXPECT_EQ(points[0].x, 30.0f);
  EXPECT_EQ(points[1].x, 170.0f);
  EXPECT_EQ(points[2].y, 170.0f);
}

TEST_F(Primitives, RectangleAnchors) {
  struct Case {
    int anchor;
    int left, top, right, bottom;  // covered pixels, clipped to the window
  };
  // A corner anchor at (10, 20) covers x 10 to 110 and y 20 to 70. A centre anchor covers x -40 to
  // 60 and y -5 to 45, which the window clips to x 0 to 60 and y 0 to 45.
  for (const Case c : {Case{OF_ANCHOR_CORNER, 10, 20, 110, 70}, Case{OF_ANCHOR_CENTRE, 0, 0, 60, 45}}) {
    SCOPED_TRACE(c.anchor);
    clear();
    ofSetRectAnchor(c.anchor);
    ofPaintRect(10, 20, 100, 50);
    EXPECT_EQ(red(c.left, c.top, c.right, c.bottom), (c.right - c.left) * (c.bottom - c.top));
    // The count over the whole window must match, so nothing outside the expected rectangle is
    // red.
    EXPECT_EQ(red(0, 0, 200, 200), (c.right - c.left) * (c.bottom - c.top));
  }
  ofSetRectAnchor(OF_ANCHOR_CENTRE);
  ofPaintRect(10, 20, 100, 50);
  const std::vector<FedPoint> points = vertexArray(4);
  // The corners are expected top-left, top-right, bottom-right, bottom-left, with no clipping in
  // the vertex data.
  const FedPoint corners[] = {{-40, -5}, {60, -5}, {60, 45}, {-40, 45}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].x, corners[i].x) << i;
    EXPECT_EQ(points[i].y, corners[i].y) << i;
  }
  // A negative width puts a corner-anchored rectangle to the left of x.
  clear();
  ofSetRectAnchor(OF_ANCHOR_CORNER);
  ofPaintRect(100, 100, -50, 20);
  // A width of -50 from x 100 covers x 50 to 100: 50 columns by 20 rows.
  EXPECT_EQ(red(50, 100, 100, 120), 50 * 20);
  EXPECT_EQ(red(100, 0, 200, 200), 0);
}

TEST_F(Primitives, LowAlphaCircleBlendsOverBlack) {
  ofSetDrawColor(255, 255, 255, 20);
  ofPaintCircle(100, 100, 30);
  const Rgba p = pixel(100, 100);
  // Alpha 20 out of 255 over black leaves 20 in each channel. (100, 60) lies outside the radius of
  // 30.
  EXPECT_EQ(p.r, 20);
  EXPECT_EQ(p.g, 20);
  EXPECT_EQ(p.b, 20);
  EXPECT_EQ(pixel(100, 60).r, 0);
}

// The wrapper switches blending on with the source-alpha function, so with blending off a
// half-transparent shape shows whether it was drawn inside the wrapper.
TEST_F(Primitives, SmoothingWrapsOutlinesAndEveryLine) {
  std::vector<Shape> shapes = everyShape();
  shapes.push_back({"line", [] { ofPaintLine(20, 30, 180, 170); }, 0});
  for (const Shape& shape : shapes) {
    const bool isLine = shape.outlinePoints == 0;
    for (bool filled : {true, false}) {
      for (bool smoothing : {true, false}) {
        SCOPED_TRACE(testing::Message() << shape.name << " filled " << filled << " smoothing " << smoothing);
        clear();
        ofDisableBlending();
        // Blending is switched off and its function reset before each draw. Any blending seen can
        // then only come from the wrapper.
        glBlendFunc(GL_ONE, GL_ZERO);
        filled ? ofEnableFill() : ofDisableFill();
        smoothing ? ofEnableLineSmoothing() : ofDisableLineSmoothing();
        ofSetDrawColor(255, 0, 0, 128);
        shape.draw();
        // The wrapper is used only with smoothing on, and only for outlines or lines; filled
        // shapes are drawn without it.
        const bool wrapped = smoothing && (!filled || isLine);
        if (wrapped)
          EXPECT_LT(maxRed(), 200);  // about 128, more where smoothed segments overlap
        else
          EXPECT_EQ(maxRed(), 255);
        GLint depth = -1, source = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        glGetIntegerv(GL_BLEND_SRC, &source);
        // After drawing, the attribute stack must be empty and blending and smoothing back off.
        // The wrapper has to restore every state it changed.
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(source, GL_ONE);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Primitives, LineIsTwoPointsInEitherFillMode) {
  for (bool filled : {true, false}) {
    clear();
    filled ? ofEnableFill() : ofDisableFill();
    // Whatever the fill mode, a line feeds back one two-point segment.
    const auto fed = feedback([] { ofPaintLine(20, 30.5f, 180, 30.5f); });
    ASSERT_EQ(fed.size(), 1u);
    EXPECT_EQ(fed[0].points.size(), 2u);
    ofPaintLine(20, 30.5f, 180, 30.5f);
    // At y 30.5 the line runs through the middle of pixel row 30, so it should light one row of
    // about 160 pixels from x 20 to 180.
    EXPECT_NEAR(red(0, 29, 200, 32), 160, 1);
  }
}
