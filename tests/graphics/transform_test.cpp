// The screen projection and the matrix operations, on the framework's own window: points are
// drawn through the real projection and found again in the read-back pixels.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "framework.h"
#include "support/app_window.h"

namespace {
using Pixels = std::vector<std::pair<int, int>>;

// Fixture with a 640 by 480 window. The perspective test derives its aspect 640/480 and its
// modelview terms -320 and 240 from these two sizes.
class Projection : public AppWindowTest {
 protected:
  Projection() {
    width = 640;
    height = 480;
  }

  // Draws one red point at (x, y) after transform() and returns every lit pixel of the frame.
  Pixels pointThrough(float x, float y, const std::function<void()>& transform = [] {}) {
    // Filled inside the draw callback and returned after the frame has been waited for.
    Pixels lit;
    // Black backdrop so that the red point is the only pixel that stands out from the background.
    ofSetBackdropColor(0, 0, 0);
    // The callback captures x, y, lit and transform by reference. It is cleared below before
    // returning, so it never runs once those locals are gone.
    onDrawn = [&] {
      // Blending is off so the point's red is written unchanged, whatever blend state the frame
      // started with.
      ofDisableBlending();
      // Runs just before the vertex is drawn, so its matrix calls apply to this one point.
      transform();
      glColor4f(1, 0, 0, 1);
      glPointSize(1);
      const float point[3] = {x, y, 0};
      glVertexPointer(3, GL_FLOAT, 0, point);
      glDrawArrays(GL_POINTS, 0, 1);
      // Read back inside the callback, while this frame's drawing is still in the buffer.
      lit = litPixels();
    };
    // Waits for one frame more than have been drawn so far, so the callback runs at least once.
    EXPECT_TRUE(framesDrawn(ofGetFramesDrawn() + 1));
    onDrawn = nullptr;
    return lit;
  }
};

TEST_F(Projection, APointLandsOnItsPixelCountedFromTheTopLeft) {
  // Coordinates at pixel centres: 10.5, 20.5 is the centre of column 10, row 20, with rows counted
  // from the top.
  EXPECT_EQ(pointThrough(10.5f, 20.5f), (Pixels{{10, 20}}));
  EXPECT_EQ(pointThrough(0.5f, 0.5f), (Pixels{{0, 0}}));
  EXPECT_EQ(pointThrough(639.5f, 479.5f), (Pixels{{639, 479}}));
}

TEST_F(Projection, FollowsTheWindowToANewSize) {
  // A first frame is drawn before the resize, so the new size replaces one already in use.
  ASSERT_TRUE(framesDrawn(1));
  ofResizeWindow(400, 300);
  // Frames are drawn until the view reports 400 by 300. The new projection is only checked after
  // that.
  ASSERT_TRUE(frameUntil([] { return ofGetViewWidth() == 400 && ofGetViewHeight() == 300; }));
  EXPECT_EQ(pointThrough(10.5f, 20.5f), (Pixels{{10, 20}}));
  // The centre of the last pixel of the 400 by 300 view must land on 399, 299, so the projection
  // uses the new size and not 640 by 480.
  EXPECT_EQ(pointThrough(399.5f, 299.5f), (Pixels{{399, 299}}));
}

TEST_F(Projection, SetsAPerspectiveWhoseEyeSeesExactlyTheWindow) {
  // Zeroed, so a matrix that was never read fails every check instead of comparing garbage.
  float projection[16] = {}, modelview[16] = {};
  onDrawn = [&] {
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  };
  ASSERT_TRUE(framesDrawn(1));
  // 60 degrees vertical, aspect 4/3, near and far a tenth and ten times the eye distance.
  const double f = 1 / std::tan(M_PI / 6);
  // eye = 240 / tan(30°) = 240 × 1.7321 = 415.69: the distance at which half the 480-pixel height
  // just fills the 60-degree view. Near plane is 41.57, far plane 4156.9.
  const double eye = 415.6922, nearPlane = eye / 10, farPlane = eye * 10;
  // f = 1.7321 divided by the aspect 1.3333 gives 1.2990 for the x scale.
  EXPECT_NEAR(projection[0], f / (640.0 / 480.0), 1e-5);
  EXPECT_NEAR(projection[5], f, 1e-5);
  EXPECT_NEAR(projection[10], (farPlane + nearPlane) / (nearPlane - farPlane), 1e-5);
  // This term is about -83.97, larger than the others, so it is given a looser tolerance.
  EXPECT_NEAR(projection[14], 2 * farPlane * nearPlane / (nearPlane - farPlane), 1e-3);
  // The eye over the centre looking down, y flipped, origin at the top left.
  const float expected[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, -320, 240, -415.6922f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(modelview[i], expected[i], 1e-3) << "element " << i;
}

TEST_F(Projection, MatrixOperationsMoveTheDrawnPoint) {
  struct Case {
    const char* name;
    std::function<void()> transform;
    float x, y;
    std::pair<int, int> pixel;
  };
  // A 0.5 in the origin shift puts whole-number points on pixel centres. Scale: (10, 20) becomes
  // (20, 60) + 0.5, giving pixel 20, 60. Rotating 90 about z maps (100, 0) to (0, 100); plus
  // (50.5, 50.5) that is pixel 50, 150. Rotating 180 about x maps (10, 20) to (10, -20); plus
  // (50.5, 100.5) that is pixel 60, 80. Rotating 180 about y gives (-10, 20) + (100.5, 50.5),
  // which is pixel 90, 70.
  const std::vector<Case> cases = {
      {"move origin", [] { ofMoveOrigin(100, 50, 0); }, 10.5f, 20.5f, {110, 70}},
      {"scale axes", [] { ofMoveOrigin(0.5f, 0.5f, 0); ofScaleAxes(2, 3, 1); }, 10, 20, {20, 60}},
      {"rotate", [] { ofMoveOrigin(50.5f, 50.5f, 0); ofRotateAbout(90); }, 100, 0, {50, 150}},
      {"rotate about z", [] { ofMoveOrigin(50.5f, 50.5f, 0); ofRotateAboutZ(90); }, 100, 0, {50, 150}},
      {"rotate about an axis", [] { ofMoveOrigin(50.5f, 50.5f, 0); ofRotateAbout(90, 0, 0, 1); },
       100, 0, {50, 150}},
      {"rotate about x", [] { ofMoveOrigin(50.5f, 100.5f, 0); ofRotateAboutX(180); }, 10, 20, {60, 80}},
      {"rotate about y", [] { ofMoveOrigin(100.5f, 50.5f, 0); ofRotateAboutY(180); }, 10, 20, {90, 70}},
      {"save and restore", [] { ofSaveTransform(); ofMoveOrigin(100, 100, 0); ofRestoreTransform(); },
       10.5f, 20.5f, {10, 20}},
  };
  // Each case's name is streamed into its failure message, since all cases share one loop.
  for (const Case& c : cases)
    EXPECT_EQ(pointThrough(c.x, c.y, c.transform), (Pixels{c.pixel})) << c.name;
}

TEST_F(Projection, WithoutAutoProjectionTheMatricesStayAsTheApplicationLeftThem) {
  // A first frame is drawn with auto projection on, before it is turned off.
  ASSERT_TRUE(framesDrawn(1));
  ofDisableAutoProjection();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);  // y up
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Two frames in a row, so the application's matrices must survive the start of a later frame as
  // well as the first. In the y-up ortho, y 20.5 lands on row 479 - 20 = 459 counted from the top.
  for (int frame = 0; frame < 2; ++frame)
    EXPECT_EQ(pointThrough(10.5f, 20.5f), (Pixels{{10, 479 - 20}})) << "frame " << frame;
  // Once re-enabled, the next frame's matrices are set again and the point is back at row 20 from
  // the top.
  ofEnableAutoProjection();
  EXPECT_EQ(pointThrough(10.5f, 20.5f), (Pixels{{10, 20}}));
}
}  // namespace
