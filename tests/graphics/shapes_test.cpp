/*
 * Drives the shape builder (ofShapeBegin, the vertex calls, ofShapeNextContour, ofShapeEnd) on a
 * red-on-black window and checks both what reaches OpenGL and the pixels that result. A typical
 * test records a call once through feedback() to inspect its primitives, line strips versus
 * polygon tokens, and once for real so red() can count inked pixels; vertexArray(n) gives the n
 * points the test compares against expected curves. Local helpers recompute Bezier and Catmull-Rom
 * points with plain float formulas so those comparisons can be exact. Style settings made between
 * shapes (fill, line smoothing, winding rule, curve segments) carry into the next shape, so each
 * test sets what it relies on.
 */
#include "graphics/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/style.h"
#include "support/gl_window.h"

namespace {
// Fixture that adds one neighbourhood check to RedOnBlackTest; every test below uses its red()
// counts and feedback() captures.
class ShapeBuilder : public RedOnBlackTest {
 protected:
  // Whether any pixel of the 3 x 3 block around (x, y) is red.
  bool redNear(float x, float y) {
    // The upper corners are x + 2 and y + 2 against lower corners x - 1 and y - 1, three pixels
    // each way; the casts truncate, so a fractional point such as 112.5 uses row 112 as its
    // centre.
    return red(static_cast<int>(x) - 1, static_cast<int>(y) - 1, static_cast<int>(x) + 2,
               static_cast<int>(y) + 2) > 0;
  }
};

// The sketch's strand, with its integer arithmetic.
void drawStrand(int x, int top, int height, int bulge) {
  // Integer division, as the sketch does it: height 160 gives q 40 and half 80. A height not
  // divisible by 4 drops the remainder, and the two halves then differ in length.
  const int q = height / 4;
  const int half = height / 2;
  auto f = [](int v) { return static_cast<float>(v); };
  ofShapeBegin();
  ofShapeVertex(f(x), f(top));
  // The first control point repeats the current vertex. The upper half bends toward x - bulge and
  // ends on x at top + half, and the lower half mirrors it toward x + bulge.
  ofShapeBezierVertex(f(x), f(top), f(x - bulge), f(top + q), f(x), f(top + half));
  ofShapeBezierVertex(f(x), f(top + half), f(x + bulge), f(top + 3 * q), f(x), f(top + height));
  // Repeats the last Bezier end point as a straight vertex, giving the duplicate the test checks
  // at index 40.
  ofShapeVertex(f(x), f(top + height));
  // false leaves the strand open, so no closing copy of the first point is added.
  ofShapeEnd(false);
}

// Points of a cubic Bezier segment: C3 t^3 + C2 t^2 + C1 t + P0 per axis in floats, t = i/(n-1).
std::vector<FedPoint> bezier(FedPoint p0, FedPoint p1, FedPoint p2, FedPoint p3, int n) {
  std::vector<FedPoint> points;
  auto axis = [](float a0, float a1, float a2, float a3, float t) {
    // Power-basis coefficients per axis. For the strand's first segment in x (100, 100, 60, 100):
    // c1 0, c2 -120, c3 120, so t 0.5 gives 15 - 30 + 100 = 85.
    const float c1 = 3 * (a1 - a0);
    const float c2 = 3 * (a2 - a1) - c1;
    const float c3 = a3 - a0 - c1 - c2;
    return c3 * (t * t * t) + c2 * (t * t) + c1 * t + a0;
  };
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 puts the first point at t 0 and the last at t 1; with n 1 the division is
    // 0 by 0 and gives NaN.
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    points.push_back({axis(p0.x, p1.x, p2.x, p3.x, t), axis(p0.y, p1.y, p2.y, p3.y, t)});
  }
  return points;
}

// Points of a Catmull-Rom segment from p1 to p2, in floats, t = i/(n-1).
std::vector<FedPoint> catmullRom(FedPoint p0, FedPoint p1, FedPoint p2, FedPoint p3, int n) {
  std::vector<FedPoint> points;
  auto axis = [](float a0, float a1, float a2, float a3, float t) {
    // Uniform Catmull-Rom in polynomial form: t 0 gives a1 and t 1 gives a2, so the segment runs
    // between the middle two points while the outer two only shape its tangents.
    return 0.5f * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * (t * t) +
                   (-a0 + 3 * a1 - 3 * a2 + a3) * (t * t * t));
  };
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    points.push_back({axis(p0.x, p1.x, p2.x, p3.x, t), axis(p0.y, p1.y, p2.y, p3.y, t)});
  }
  return points;
}

void expectSamePoints(const std::vector<FedPoint>& actual, const std::vector<FedPoint>& expected) {
  // ASSERT stops the check before indexing when the sizes differ.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Exact float equality, valid only where the code under test uses the same formulas and float
    // types as bezier() and catmullRom().
    EXPECT_EQ(actual[i].x, expected[i].x) << "point " << i;
    EXPECT_EQ(actual[i].y, expected[i].y) << "point " << i;
  }
}

void expectNearPoints(const std::vector<FedPoint>& actual, const std::vector<FedPoint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The tolerance of 1e-3 is for points that come back through feedback() rather than straight
    // from the vertex array.
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "point " << i;
  }
}

// Five-pointed star around (100, 100) as one self-intersecting contour (every second tip).
void starContour(float radius = 80) {
  for (int k = 0; k < 5; ++k) {
    // (k * 2 % 5) visits tips 0, 2, 4, 1, 3, so each edge skips a tip and the edges cross. Angle
    // -pi/2 puts tip 0 at (100, 20) for radius 80, the point the tests call the upper tip.
    const double angle = -M_PI / 2 + (k * 2 % 5) * 2 * M_PI / 5;
    ofShapeVertex(static_cast<float>(100 + radius * std::cos(angle)),
                  static_cast<float>(100 + radius * std::sin(angle)));
  }
}

// Midpoint of an edge of the star's inner pentagon (radius 80): lies on one of the star's lines.
FedPoint innerEdgeMidpoint() {
  // Distance from the centre to the corners of the inner pentagon, where the star's lines cross:
  // 80 * cos 72 deg / cos 36 deg, about 30.6.
  const double inner = 80 * std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);
  // a and b are two neighbouring inner corners, 36 and 108 degrees past the upper direction. The
  // chord between them is part of one star line, so its midpoint lies on an edge that only the odd
  // rule outlines.
  const double a = -M_PI / 2 + M_PI / 5, b = a + 2 * M_PI / 5;
  return {static_cast<float>(100 + inner * (std::cos(a) + std::cos(b)) / 2),
          static_cast<float>(100 + inner * (std::sin(a) + std::sin(b)) / 2)};
}

size_t countTokens(const std::vector<FedPrimitive>& primitives, GLenum token) {
  size_t n = 0;
  // The bool counts as 0 or 1, adding one for each primitive with that token.
  for (const FedPrimitive& p : primitives) n += p.token == token;
  return n;
}
}  // namespace

// 42 points: the start vertex, 20 points for each of the two Bezier segments with both ends
// included, and the final straight vertex.
TEST_F(ShapeBuilder, SketchStrandIsOne42PointStripWithItsJointsRepeated) {
  ofDisableFill();
  ofEnableLineSmoothing();
  // x 100, top 20, height 160, bulge 40: q = 40, half = 80.
  const auto fed = feedback([] { drawStrand(100, 20, 160, 40); });
  drawStrand(100, 20, 160, 40);

  std::vector<FedPoint> expected = {{100, 20}};
  // Each segment includes its own start, so every joint point appears twice in the list.
  for (FedPoint p : bezier({100, 20}, {100, 20}, {60, 60}, {100, 100}, 20)) expected.push_back(p);
  for (FedPoint p : bezier({100, 100}, {100, 100}, {140, 140}, {100, 180}, 20)) expected.push_back(p);
  expected.push_back({100, 180});
  // 1 + 20 + 20 + 1.
  ASSERT_EQ(expected.size(), 42u);

  const std::vector<FedPoint> drawn = vertexArray(42);
  expectSamePoints(drawn, expected);
  // Joint 0 pairs the start vertex with the first Bezier's t 0 point, 20 pairs that segment's end
  // with the next one's start, and 40 pairs the last end with the final vertex.
  for (int joint : {0, 20, 40}) {
    EXPECT_EQ(drawn[joint].x, drawn[joint + 1].x) << joint;
    EXPECT_EQ(drawn[joint].y, drawn[joint + 1].y) << joint;
  }
  // The t 1 samples land exactly on the segment ends, 100 and 180.
  EXPECT_EQ(drawn[20].y, 100.0f);
  EXPECT_EQ(drawn[40].y, 180.0f);

  const auto strips = lineStrips(fed);
  ASSERT_EQ(strips.size(), 1u);
  // With fill off the strand is only outlined, so no polygon reaches OpenGL.
  EXPECT_EQ(countTokens(fed, GL_POLYGON_TOKEN), 0u);
  expectNearPoints(strips[0], expected);

  // Left of x in the upper half, right of it in the lower half.
  EXPECT_GT(red(60, 25, 96, 95), 20);
  EXPECT_EQ(red(104, 25, 200, 95), 0);
  EXPECT_GT(red(104, 105, 140, 175), 20);
  EXPECT_EQ(red(0, 105, 96, 175), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShapeBuilder, SmoothingWrapsOutlinesOnlyAndRestoresState) {
  struct Case {
    bool filled;
    bool smoothing;
    bool wrapped;
  };
  // Only an outline with smoothing on is expected to be wrapped. Filled shapes and plain outlines
  // must leave the attribute stack and the enable bits untouched.
  for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "filled " << c.filled << " smoothing " << c.smoothing);
    ofDisableBlending();
    // Blending off with GL_ONE and GL_ZERO is a starting state the wrap differs from, so its
    // undoing can be seen afterwards.
    glBlendFunc(GL_ONE, GL_ZERO);
    c.filled ? ofEnableFill() : ofDisableFill();
    c.smoothing ? ofEnableLineSmoothing() : ofDisableLineSmoothing();
    GLint depth = -1;
    ofShapeBegin();
    // Read between begin and end: the wrap is expected to be active from ofShapeBegin onwards, one
    // attribute level deep.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, c.wrapped ? 1 : 0);
    EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH), c.wrapped);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.wrapped);
    ofShapeVertex(20, 20);
    ofShapeVertex(180, 40);
    ofShapeVertex(60, 180);
    ofShapeEnd(true);
    // After ofShapeEnd the stack depth, both enable bits and the blend factors must be back as set
    // above.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ZERO);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShapeBuilder, SmoothedOutlineIsAntialiased) {
  auto partialPixels = [this] {
    const std::vector<uint8_t> f = frame();
    int n = 0;
    // f holds four bytes per pixel; a first channel strictly between 0 and 255 marks a partly
    // covered pixel.
    for (size_t i = 0; i < f.size(); i += 4) n += f[i] > 0 && f[i] < 255;
    return n;
  };
  ofDisableFill();
  ofShapeBegin();
  ofShapeVertex(10, 10);
  // A slope of 67 over 180 keeps the line off the pixel axes, so antialiasing has to leave partial
  // coverage along it.
  ofShapeVertex(190, 77);
  ofShapeEnd(false);
  // Without smoothing every pixel is fully on or off, yet the line still inks more than 150
  // pixels.
  EXPECT_EQ(partialPixels(), 0);
  EXPECT_GT(red(0, 0, 200, 200), 150);
  clear();
  ofEnableLineSmoothing();
  ofShapeBegin();
  ofShapeVertex(10, 10);
  ofShapeVertex(190, 77);
  ofShapeEnd(false);
  EXPECT_GT(partialPixels(), 100);
}

TEST_F(ShapeBuilder, FilledStarFollowsTheWindingRule) {
  for (int rule : {GLU_TESS_WINDING_ODD, GLU_TESS_WINDING_NONZERO}) {
    SCOPED_TRACE(rule);
    clear();
    ofSetPolyMode(rule);
    const auto fed = feedback([] {
      ofShapeBegin();
      starContour();
      ofShapeEnd(false);
    });
    // Filled: the star must come out as tessellated polygons and no outline strips.
    EXPECT_GT(countTokens(fed, GL_POLYGON_TOKEN), 0u);
    EXPECT_EQ(lineStrips(fed).size(), 0u);
    ofShapeBegin();
    starContour();
    ofShapeEnd(false);
    // The centre pentagon is wound twice. The odd rule leaves it empty, and nonzero fills the
    // whole 6 x 6 block, 36 pixels.
    EXPECT_EQ(red(97, 97, 103, 103), rule == GLU_TESS_WINDING_ODD ? 0 : 36) << "centre";
    EXPECT_TRUE(redNear(100, 30)) << "upper tip";
    EXPECT_EQ(red(0, 0, 200, 15), 0) << "outside";
  }
}

TEST_F(ShapeBuilder, OutlinedStarUnderNonzeroShowsOnlyItsOuterBoundary) {
  ofDisableFill();
  const FedPoint inner = innerEdgeMidpoint();
  for (int rule : {GLU_TESS_WINDING_ODD, GLU_TESS_WINDING_NONZERO}) {
    SCOPED_TRACE(rule);
    clear();
    ofSetPolyMode(rule);
    const auto fed = feedback([] {
      ofShapeBegin();
      starContour();
      ofShapeEnd(true);
    });
    ofShapeBegin();
    starContour();
    ofShapeEnd(true);
    const auto strips = lineStrips(fed);
    // Both rules produce one closed strip and no polygons.
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(countTokens(fed, GL_POLYGON_TOKEN), 0u);
    if (rule == GLU_TESS_WINDING_ODD) {
      EXPECT_EQ(strips[0].size(), 6u);  // the five points and the closing copy
      EXPECT_TRUE(redNear(inner.x, inner.y));
    } else {
      EXPECT_EQ(strips[0].size(), 11u);  // a loop through five tips and five crossings
      EXPECT_FALSE(redNear(inner.x, inner.y));
    }
    // (100, 20) is tip 0, at angle -pi/2.
    EXPECT_TRUE(redNear(100, 20)) << "upper tip";
    // An outline never inks the centre.
    EXPECT_EQ(red(90, 90, 110, 110), 0) << "centre";
  }
}

TEST_F(ShapeBuilder, ContourInsideAnotherDrawsARing) {
  ofShapeBegin();
  // Outer square from 40 to 160.
  for (FedPoint p : std::vector<FedPoint>{{40, 40}, {160, 40}, {160, 160}, {40, 160}}) ofShapeVertex(p.x, p.y);
  // true closes the outer square before the inner one starts.
  ofShapeNextContour(true);
  for (FedPoint p : std::vector<FedPoint>{{80, 80}, {120, 80}, {120, 120}, {80, 120}}) ofShapeVertex(p.x, p.y);
  ofShapeEnd(true);
  // The inner square lies inside the outer one, so their shared area stays empty while the band
  // between them is filled; 45 to 75 lies inside the band, a 30 x 30 block that must be fully red.
  EXPECT_EQ(red(85, 85, 115, 115), 0) << "hole";
  EXPECT_EQ(red(45, 45, 75, 75), 30 * 30) << "ring";
  EXPECT_EQ(red(0, 0, 200, 38), 0) << "outside";
}

TEST_F(ShapeBuilder, ClosingAppendsTheContoursFirstPoint) {
  ofDisableFill();
  // ofShapeNextContour(true) closes its contour, and an odd-rule outline is drawn at once.
  ofShapeBegin();
  ofShapeVertex(20, 20);
  ofShapeVertex(100, 20);
  ofShapeVertex(60, 80);
  // Captured on its own, ofShapeNextContour must already emit the first contour's strip, closed by
  // a copy of (20, 20).
  const auto fed = feedback([] { ofShapeNextContour(true); });
  ofShapeVertex(120, 120);
  ofShapeVertex(180, 180);
  // ofShapeEnd then emits only the second contour, closed back to (120, 120).
  const auto last = feedback([] { ofShapeEnd(true); });
  auto strips = lineStrips(fed);
  ASSERT_EQ(strips.size(), 1u);
  expectNearPoints(strips[0], {{20, 20}, {100, 20}, {60, 80}, {20, 20}});
  strips = lineStrips(last);
  ASSERT_EQ(strips.size(), 1u);
  expectNearPoints(strips[0], {{120, 120}, {180, 180}, {120, 120}});

  // Drawn for real: the first contour is on screen before the shape ends.
  ofShapeBegin();
  ofShapeVertex(20, 20);
  ofShapeVertex(100, 20);
  ofShapeVertex(60, 80);
  ofShapeNextContour(true);
  // (40, 50) lies halfway along the edge from (60, 80) back to (20, 20), an edge that exists only
  // because of the closing.
  EXPECT_TRUE(redNear(40, 50)) << "closing edge";
  ofShapeEnd(false);

  // Closing an empty shape draws and adds nothing.
  EXPECT_TRUE(feedback([] {
                // An empty shape must not emit even a closing point.
                ofShapeBegin();
                ofShapeEnd(true);
              }).empty());
}

TEST_F(ShapeBuilder, CatmullRomWindow) {
  ofDisableFill();
  const FedPoint a{20, 150}, b{60, 40}, c{140, 60}, d{180, 160}, e{100, 190};
  auto curve = [](std::vector<FedPoint> points) {
    ofShapeBegin();
    for (FedPoint p : points) ofShapeCurveVertex(p.x, p.y);
    ofShapeEnd(false);
  };

  // Three curve vertices are one short of a segment.
  EXPECT_TRUE(feedback([&] { curve({a, b, c}); }).empty()) << "three add nothing";

  curve({a, b, c, d});
  // Four vertices give exactly one segment, from b to c.
  expectSamePoints(vertexArray(20), catmullRom(a, b, c, d, 20));
  auto strips = lineStrips(feedback([&] { curve({a, b, c, d}); }));
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0].size(), 20u);
  EXPECT_NEAR(strips[0].front().x, b.x, 1e-3);
  EXPECT_NEAR(strips[0].back().x, c.x, 1e-3);
  EXPECT_NEAR(strips[0].back().y, c.y, 1e-3);

  // A fifth vertex adds the next segment, starting where the last one ended.
  curve({a, b, c, d, e});
  // The fifth vertex moves the window to b, c, d, e. drawn[19] is c as the first segment's t 1 and
  // drawn[20] is c again as the next segment's t 0.
  std::vector<FedPoint> expected = catmullRom(a, b, c, d, 20);
  for (FedPoint p : catmullRom(b, c, d, e, 20)) expected.push_back(p);
  const std::vector<FedPoint> drawn = vertexArray(40);
  expectSamePoints(drawn, expected);
  EXPECT_NEAR(drawn[20].x, drawn[19].x, 1e-4);
  EXPECT_NEAR(drawn[20].y, drawn[19].y, 1e-4);

  // A straight vertex empties the window: three more curve vertices add nothing, a fourth does.
  auto restarted = [&](bool fourth) {
    ofShapeBegin();
    ofShapeCurveVertex(a.x, a.y);
    ofShapeCurveVertex(b.x, b.y);
    ofShapeCurveVertex(c.x, c.y);
    // A straight vertex between curve vertices resets the window, so b, c and d after it do not
    // form a segment yet.
    ofShapeVertex(10, 10);
    ofShapeCurveVertex(b.x, b.y);
    ofShapeCurveVertex(c.x, c.y);
    ofShapeCurveVertex(d.x, d.y);
    if (fourth) ofShapeCurveVertex(e.x, e.y);
    ofShapeEnd(false);
  };
  EXPECT_TRUE(feedback([&] { restarted(false); }).empty()) << "a single point draws nothing";
  restarted(true);
  // The straight vertex (10, 10) followed by the one segment from c to d.
  expected = {{10, 10}};
  for (FedPoint p : catmullRom(b, c, d, e, 20)) expected.push_back(p);
  expectSamePoints(vertexArray(21), expected);
}

TEST_F(ShapeBuilder, CurveResolution) {
  ofDisableFill();
  // With two segments each curve yields just its t 0 and t 1 points: the Bezier adds (20, 20) and
  // (20, 180) after the start vertex.
  ofSetCurveSegments(2);
  ofShapeBegin();
  ofShapeVertex(20, 20);
  ofShapeBezierVertex(180, 20, 180, 180, 20, 180);
  ofShapeEnd(false);
  expectSamePoints(vertexArray(3), {{20, 20}, {20, 20}, {20, 180}});

  ofShapeBegin();
  for (FedPoint p : std::vector<FedPoint>{{0, 0}, {30, 40}, {150, 90}, {200, 200}}) ofShapeCurveVertex(p.x, p.y);
  ofShapeEnd(false);
  // The Catmull-Rom segment reduces to its middle two points.
  expectSamePoints(vertexArray(2), {{30, 40}, {150, 90}});

  // Zero and negative resolutions must leave the whole shape with no primitive at all; the lone
  // straight start vertex draws nothing on its own either.
  for (int none : {0, -5}) {
    ofSetCurveSegments(none);
    EXPECT_TRUE(feedback([] {
                  ofShapeBegin();
                  ofShapeVertex(20, 20);
                  ofShapeBezierVertex(180, 20, 180, 180, 20, 180);
                  for (int k = 0; k < 5; ++k) ofShapeCurveVertex(40.0f * k, 30.0f * k);
                  ofShapeEnd(false);
                }).empty())
        << none;
  }

  // One point per segment: the segment's start.
  ofSetCurveSegments(1);
  ofPaintBezier(20, 30, 180, 20, 180, 180, 20, 180);
  ofShapeBegin();
  ofShapeVertex(5, 6);
  // With one segment the Bezier contributes only its t 0 point, which is the current vertex (5, 6)
  // again.
  ofShapeBezierVertex(180, 20, 180, 180, 20, 180);
  ofShapeEnd(false);
  expectSamePoints(vertexArray(2), {{5, 6}, {5, 6}});
}

TEST_F(ShapeBuilder, BezierNeedsAStartingVertex) {
  ofDisableFill();
  ofShapeBegin();
  // With no vertex before it the Bezier has no start point and must add nothing. The straight
  // vertices that follow draw as usual, and nothing may appear below y 40, where the curve would
  // run.
  ofShapeBezierVertex(180, 20, 180, 180, 20, 180);
  ofShapeVertex(30, 30);
  ofShapeVertex(170, 30);
  ofShapeEnd(false);
  expectSamePoints(vertexArray(2), {{30, 30}, {170, 30}});
  EXPECT_EQ(red(0, 40, 200, 200), 0);
}

TEST_F(ShapeBuilder, OneCallCurvesInBothFillModes) {
  ofDisableFill();
  ofPaintBezier(20, 20, 180, 20, 180, 180, 20, 180);
  // At the curve resolution that is in effect here, ofPaintBezier yields 20 points equal to
  // bezier() sampled the same way.
  expectSamePoints(vertexArray(20), bezier({20, 20}, {180, 20}, {180, 180}, {20, 180}, 20));
  ofPaintCurve(0, 0, 20, 100, 180, 100, 200, 0);
  // ofPaintCurve takes four points and draws the segment between the middle two.
  expectSamePoints(vertexArray(20), catmullRom({0, 0}, {20, 100}, {180, 100}, {200, 0}, 20));
  EXPECT_TRUE(redNear(100, 112.5f)) << "the curve's middle";

  // Filled, the Bezier's region is tessellated and filled.
  clear();
  ofEnableFill();
  const auto fed = feedback([] { ofPaintBezier(20, 20, 180, 20, 180, 180, 20, 180); });
  // Filled, ofPaintBezier closes the curve and tessellates the region.
  EXPECT_GT(countTokens(fed, GL_POLYGON_TOKEN), 0u);
  ofPaintBezier(20, 20, 180, 20, 180, 180, 20, 180);
  // The Bezier reaches x 140 at t 0.5 and is closed along x 20, so the 40 x 20 block around the
  // centre lies inside and must be fully red.
  EXPECT_EQ(red(80, 90, 120, 110), 40 * 20);
}

TEST_F(ShapeBuilder, LargeShapesAcrossManyFrames) {
  // A 1000-point filled contour and a 1000-point outline, many times over: every vertex the
  // tessellator holds must stay valid while the storage grows and is reused.
  auto round = [] {
    ofShapeBegin();
    for (int i = 0; i < 1000; ++i) {
      const double angle = 2 * M_PI * i / 1000;
      ofShapeVertex(static_cast<float>(100 + 90 * std::cos(angle)), static_cast<float>(100 + 90 * std::sin(angle)));
    }
    ofShapeEnd(true);
  };
  for (int frame = 0; frame < 20; ++frame) {
    clear();
    ofEnableFill();
    round();
    // The 120 x 120 square around the centre has corners about 85 from it, inside radius 90, so
    // every pixel must be red.
    ASSERT_EQ(red(40, 40, 160, 160), 120 * 120) << frame;
    ASSERT_EQ(red(0, 0, 200, 8), 0) << frame;
    clear();
    ofDisableFill();
    round();
    // Outlined, the inside stays black; (190, 100) lies on the circle at angle 0.
    ASSERT_EQ(red(40, 40, 160, 160), 0) << frame;
    ASSERT_TRUE(redNear(190, 100)) << frame;
  }
}

TEST_F(ShapeBuilder, VerticesOutsideABegunShape) {
  // Outlined under the odd rule they are drawn as a strip by the end; otherwise nothing is drawn.
  ofDisableFill();
  ofShapeVertex(20, 20);
  ofShapeVertex(180, 20);
  auto fed = feedback([] { ofShapeEnd(false); });
  // Two vertices given without ofShapeBegin, outlined, come out as one strip when ofShapeEnd runs.
  ASSERT_EQ(lineStrips(fed).size(), 1u);
  ofEnableFill();
  ofShapeVertex(20, 20);
  ofShapeVertex(180, 20);
  ofShapeVertex(100, 180);
  // Filled, stray vertices draw nothing.
  EXPECT_TRUE(feedback([] { ofShapeEnd(true); }).empty());

  // A beginning discards them.
  ofShapeVertex(20, 20);
  ofShapeVertex(180, 20);
  ofShapeBegin();
  ofShapeVertex(100, 100);
  ofShapeVertex(150, 100);
  ofShapeVertex(150, 150);
  fed = feedback([] { ofShapeEnd(false); });
  // Only the three vertices after ofShapeBegin form the single polygon; the two before it were
  // discarded.
  EXPECT_EQ(countTokens(fed, GL_POLYGON_TOKEN), 1u);
}

TEST_F(ShapeBuilder, ShapeBegunAgainBeforeItEndedIsDropped) {
  // Stdout is captured to require that dropping the unfinished shape prints nothing.
  testing::internal::CaptureStdout();
  ofShapeBegin();
  starContour();
  ofShapeNextContour(false);
  // Beginning again while the star is open, its contour already ended, throws the star away.
  ofShapeBegin();
  ofShapeVertex(20, 180);
  ofShapeVertex(60, 180);
  ofShapeVertex(60, 140);
  ofShapeEnd(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The star would reach up to y 20; no part of it may show above y 130.
  EXPECT_EQ(red(0, 0, 200, 130), 0) << "the unfinished star";
  // The triangle covers half of the 40 x 40 block, about 800 pixels; more than 300 shows it was
  // filled.
  EXPECT_GT(red(20, 140, 60, 180), 300);
}

TEST_F(ShapeBuilder, TessellatorErrorIsLoggedAndDrawingGoesOn) {
  // Takes the tessellator library's own wording for GLU_TESS_COORD_TOO_LARGE, so the expectation
  // matches whatever text it gives.
  const std::string tooLarge = reinterpret_cast<const char*>(gluErrorString(GLU_TESS_COORD_TOO_LARGE));
  struct Case {
    float x;
    std::string message;
  };
  const Case cases[] = {{std::numeric_limits<float>::infinity(), tooLarge},
                        {std::numeric_limits<float>::quiet_NaN(), "coordinate is not a number, contour skipped"}};
  for (const Case& c : cases) {
    for (bool filled : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.x << " filled " << filled);
      filled ? ofEnableFill() : ofDisableFill();
      ofSetPolyMode(GLU_TESS_WINDING_NONZERO);
      testing::internal::CaptureStdout();
      ofShapeBegin();
      ofShapeVertex(20, 20);
      ofShapeVertex(c.x, 20);
      ofShapeVertex(100, 180);
      ofShapeEnd(true);
      const std::string out = testing::internal::GetCapturedStdout();
      const std::string expected = "OF_ERROR: tessError: " + c.message + "\n";
      // Only the prefix is compared, so output after the first error line is allowed.
      EXPECT_EQ(out.substr(0, expected.size()), expected);

      clear();
      // A sound triangle drawn after the error must still render normally.
      ofShapeBegin();
      ofShapeVertex(20, 20);
      ofShapeVertex(180, 20);
      ofShapeVertex(180, 180);
      ofShapeEnd(true);
      // (180, 100) is on the right edge, and the block from (20, 60) to (60, 180) lies on the far
      // side of the diagonal from (20, 20) to (180, 180).
      EXPECT_TRUE(redNear(180, 100));
      EXPECT_EQ(red(20, 60, 60, 180), 0);
    }
  }
}
