// Offscreen buffers on the display-less EGL context: what is drawn inside lands in the buffer
// the right way up, the screen's state comes back after end(), and buffers nest.
#include "graphics/fbo.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/primitives.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "support/gl_window.h"

namespace {
// Fixture for the buffer tests. When the base fixture has skipped the test, SetUp returns before
// any drawing call so that nothing touches a missing context.
class Fbo : public RedOnBlackTest {
 protected:
  void SetUp() override {
    RedOnBlackTest::SetUp();
    if (IsSkipped()) return;
    ofEnableFill();
  }
};

// Reads one pixel from tightly packed RGB rows, 3 bytes each, top row first. For example, width 40
// at (9, 4) reads index (4 * 40 + 9) * 3 = 507. Alpha is always reported as 255 because the data
// has no alpha. There is no bounds check, so the caller keeps x below width and y within the rows.
Rgba at(const std::vector<unsigned char>& rgb, int width, int x, int y) {
  const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return {p[0], p[1], p[2], 255};
}

// Compares only red, green and blue, so alpha never fails a check. `where` names the pixel in the
// failure message.
void expectColour(const Rgba& got, int r, int g, int b, const char* where) {
  EXPECT_EQ(got.r, r) << where;
  EXPECT_EQ(got.g, g) << where;
  EXPECT_EQ(got.b, b) << where;
}

TEST_F(Fbo, DrawingGoesIntoTheBufferTopLeftFirstAndTheScreenComesBack) {
  ofFbo fbo;
  ASSERT_TRUE(fbo.allocate(40, 30));
  EXPECT_EQ(fbo.getWidth(), 40);
  EXPECT_EQ(fbo.getHeight(), 30);
  // The screen's projection, its modelview after the origin move and its draw colour are captured
  // before begin(), so they can be compared once end() has run.
  GLint viewport[4];
  GLfloat projection[16], modelview[16], after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // The origin move makes the modelview differ from identity. A modelview that leaked into the
  // buffer would shift the rectangle off (0, 0), and one that end() failed to restore would fail
  // the loop below.
  ofMoveOrigin(7, 3, 0);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  ofSetDrawColor(10, 20, 30);

  fbo.begin();
  // Fills all 40 x 30 pixels with blue, so any pixel the rectangle misses reads 0, 0, 255.
  fbo.clear(0, 0, 255, 255);
  ofSetDrawColor(255, 0, 0);
  ofPaintRect(0, 0, 10, 5);  // the buffer's own pixels: the transform outside does not apply
  fbo.end();

  // readPixels gives 40 * 30 * 3 = 3600 bytes with no row padding, and row 0 is the top row.
  const std::vector<unsigned char> pixels = fbo.readPixels();
  ASSERT_EQ(pixels.size(), 40u * 30 * 3);
  // The 10 x 5 rectangle at (0, 0) covers x 0..9 and y 0..4. So (9, 4) is its last pixel, and (10,
  // 0) and (0, 5) are the first pixels outside it.
  expectColour(at(pixels, 40, 0, 0), 255, 0, 0, "top-left");
  expectColour(at(pixels, 40, 9, 4), 255, 0, 0, "the rectangle's last pixel");
  expectColour(at(pixels, 40, 10, 0), 0, 0, 255, "right of it");
  expectColour(at(pixels, 40, 0, 5), 0, 0, 255, "below it");
  expectColour(at(pixels, 40, 39, 29), 0, 0, 255, "bottom-right");

  // The viewport must match the window's size again after end(), not the buffer's 40 x 30.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], width);
  EXPECT_EQ(viewport[3], height);
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], projection[i]) << "projection " << i;
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], modelview[i]) << "transform " << i;
  // The colour set to 10, 20, 30 before begin() comes back even though red was set inside, so
  // begin/end also save and restore the draw colour.
  EXPECT_EQ(ofCurrentStyle().color.r, 10);
  expectColour(pixel(100, 100), 0, 0, 0, "the screen untouched");

  // Shown on the screen, the right way up, in the current transform.
  ofSetDrawColor(255, 255, 255);
  // Drawn at (43, 57) under the origin moved by (7, 3), the buffer's top-left lands at (50, 60)
  // and its bottom-right at (89, 89). (49, 60) is the column just left of it.
  fbo.draw(43, 57, 40, 30);
  expectColour(pixel(50, 60), 255, 0, 0, "shown: top-left");
  expectColour(pixel(50 + 39, 60 + 29), 0, 0, 255, "shown: bottom-right");
  expectColour(pixel(49, 60), 0, 0, 0, "shown: left of it");
}

// The inner buffer is begun while the outer one is bound. inner.end() must rebind the outer
// buffer, not the screen, or the later drawing would land on the window.
TEST_F(Fbo, NestedBuffersGiveBackTheOuterOne) {
  ofFbo outer, inner;
  ASSERT_TRUE(outer.allocate(50, 50));
  ASSERT_TRUE(inner.allocate(10, 10));
  outer.begin();
  outer.clear(0, 255, 0, 255);
  inner.begin();
  inner.clear(255, 0, 0, 255);
  ofSetDrawColor(255, 255, 0);
  // Covers x 5..9 and y 5..9 of the 10 x 10 inner buffer, so (7, 7) is yellow and (0, 0) keeps the
  // inner clear.
  ofPaintRect(5, 5, 5, 5);
  inner.end();
  ofSetDrawColor(255, 255, 255);
  ofPaintRect(40, 0, 10, 10);  // the outer buffer's pixels again
  // Places the inner buffer at outer (0, 40). Its (0, 0) maps to outer (0, 40) and its (9, 9) to
  // outer (9, 49), which the checks below read.
  inner.draw(0, 40, 10, 10);
  outer.end();

  const std::vector<unsigned char> o = outer.readPixels();
  // The white rectangle at (40, 0) of size 10 x 10 covers (45, 5). It reaching the outer buffer
  // proves the outer was bound again after inner.end().
  expectColour(at(o, 50, 45, 5), 255, 255, 255, "outer: drawn after the inner ended");
  expectColour(at(o, 50, 25, 25), 0, 255, 0, "outer: its clear");
  expectColour(at(o, 50, 0, 40), 255, 0, 0, "outer: the inner drawn in");
  expectColour(at(o, 50, 9, 49), 255, 255, 0, "outer: the inner's corner");
  const std::vector<unsigned char> i = inner.readPixels();
  expectColour(at(i, 10, 0, 0), 255, 0, 0, "inner: its clear");
  expectColour(at(i, 10, 7, 7), 255, 255, 0, "inner: its rectangle");
  expectColour(pixel(100, 100), 0, 0, 0, "the screen untouched");
  expectColour(pixel(45, 195), 0, 0, 0, "the screen untouched at the bottom");
}

TEST_F(Fbo, ABufferNotAllocatedRefusesWithOneLine) {
  ofFbo fbo;
  // An unallocated buffer reads back as empty rather than as zero bytes of some size.
  EXPECT_TRUE(fbo.readPixels().empty());
  testing::internal::CaptureStdout();
  fbo.begin();
  fbo.end();
  // begin() refuses with one error line, and the end() that follows reports the unmatched call as
  // a second line.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OF_ERROR: ofFbo: begin: not allocated\nOF_ERROR: ofFbo: end: begin was not called\n");
  testing::internal::CaptureStdout();
  // A zero width is refused with some message, and the size stays 0 x 0.
  EXPECT_FALSE(fbo.allocate(0, 10));
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fbo.getWidth(), 0);
}
}  // namespace
