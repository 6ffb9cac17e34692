// Fitting a fixed-size scene into a view of any size: the rectangle, and what is drawn through
// the scene projection, read back from a real window.
#include <gtest/gtest.h>

#include "graphics/fit.h"
#include "graphics/primitives.h"
#include "support/gl_window.h"

TEST(FitScene, LargestCentredRectangleOfTheSceneProportions) {
  struct Case {
    int sceneW, sceneH, viewW, viewH;
    ofFitRect want;
  };
  const Case cases[] = {
      {1000, 1000, 1000, 1000, {0, 0, 1000, 1000, 1.0f}},
      {1000, 1000, 1920, 1080, {420, 0, 1080, 1080, 1.08f}},
      {1000, 1000, 800, 1000, {0, 100, 800, 800, 0.8f}},
      {1000, 1000, 1001, 1000, {0, 0, 1000, 1000, 1.0f}},  // an odd pixel left over goes right
      {1000, 1000, 333, 333, {0, 0, 333, 333, 0.333f}},
      {1280, 720, 1000, 1000, {0, 218, 1000, 563, 1000.0f / 1280}},
      {1000, 1000, 0, 600, {0, 0, 0, 0, 1.0f}},  // a minimised window: nothing to fit
  };
  for (const Case& c : cases) {
    const ofFitRect got = ofFitScene(c.sceneW, c.sceneH, c.viewW, c.viewH);
    SCOPED_TRACE(testing::Message() << c.viewW << "x" << c.viewH);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_FLOAT_EQ(got.scale, c.want.scale);
  }
}

TEST(FitScene, ViewPositionsMapBackIntoTheScene) {
  const ofFitRect fit = ofFitScene(1000, 1000, 1920, 1080);
  EXPECT_FLOAT_EQ(ofViewToSceneX(fit, 420), 0);
  EXPECT_FLOAT_EQ(ofViewToSceneX(fit, 1500), 1000);
  EXPECT_FLOAT_EQ(ofViewToSceneY(fit, 540), 500);
  EXPECT_FLOAT_EQ(ofViewToSceneX(fit, 0), -420 / 1.08f);  // in a bar: outside the scene
  const ofFitRect same = ofFitScene(1000, 1000, 1000, 1000);
  EXPECT_EQ(ofViewToSceneY(same, 737), 737);
}

class SceneProjection : public GlWindowTest {
 protected:
  SceneProjection() {
    width = 300;
    height = 200;
  }
};

TEST_F(SceneProjection, TheSceneFillsItsRectangleAndTheBarsKeepTheBackground) {
  clear();
  const ofFitRect fit = ofApplySceneProjection(100, 100, width, height);
  EXPECT_EQ(fit.x, 50);
  EXPECT_EQ(fit.width, 200);
  glColor4f(1, 0, 0, 1);
  glRectf(0, 0, 100, 100);  // the whole scene
  EXPECT_EQ(countRed(50, 0, 250, 200), 200 * 200);
  EXPECT_EQ(countRed(0, 0, 50, 200), 0);
  EXPECT_EQ(countRed(250, 0, 300, 200), 0);

  clear();
  glRectf(0, 0, 10, 5);  // the scene's top-left corner, twice as large
  EXPECT_EQ(countRed(50, 0, 70, 10), 20 * 10);
  EXPECT_EQ(countRed(0, 0, 300, 200), 20 * 10);
}
