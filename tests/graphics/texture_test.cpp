// Textures drawn on the display-less EGL context, judged by the pixels read back: rows top
// first, the colour as a tint, the current transform, resizing, and sizes refused.
#include "graphics/texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/style.h"
#include "graphics/transform.h"
#include "support/gl_window.h"

namespace {
// Fixture that sets a white draw colour, so a texture is not tinted unless a test changes it; a
// skipped setup returns before touching OpenGL.
class Texture : public RedOnBlackTest {
 protected:
  void SetUp() override {
    RedOnBlackTest::SetUp();
    if (IsSkipped()) return;
    ofSetDrawColor(255, 255, 255);
  }
};

// A 3 x 2 picture with a different colour in every pixel, rows top first.
const std::vector<unsigned char> sixColours = {
    255, 0, 0, 255,   0, 255, 0, 255,   0, 0, 255, 255,   // top row: red, green, blue
    255, 255, 0, 255, 0, 255, 255, 255, 255, 0, 255, 255  // bottom row: yellow, cyan, magenta
};

// Compares red, green and blue only; the alpha read back is not checked.
void expectPixel(const Rgba& got, int r, int g, int b, int tolerance, const std::string& where) {
  EXPECT_NEAR(got.r, r, tolerance) << where;
  EXPECT_NEAR(got.g, g, tolerance) << where;
  EXPECT_NEAR(got.b, b, tolerance) << where;
}

TEST_F(Texture, DrawsItsPixelsOneToOneTopRowFirst) {
  ofTexture t;
  EXPECT_FALSE(t.isAllocated());
  EXPECT_EQ(t.getId(), 0u);
  // Drawing an unallocated texture must leave the frame black.
  t.draw(0, 0, 200, 200);  // not allocated: nothing
  EXPECT_EQ(pixel(100, 100).r + pixel(100, 100).g + pixel(100, 100).b, 0);

  t.loadData(sixColours.data(), 3, 2);
  ASSERT_TRUE(t.isAllocated());
  EXPECT_NE(t.getId(), 0u);
  EXPECT_EQ(t.getWidth(), 3);
  EXPECT_EQ(t.getHeight(), 2);
  // Drawn at its own size, so each texel maps to one pixel and must match exactly.
  t.draw(20, 30, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Byte offset of texel (x, y) in rows of four-byte RGBA, top row first; (2, 1) gives byte
      // 20, magenta.
      const unsigned char* p = &sixColours[(y * 3 + x) * 4];
      expectPixel(pixel(20 + x, 30 + y), p[0], p[1], p[2], 0, "texel " + std::to_string(x) + "," + std::to_string(y));
    }
  expectPixel(pixel(19, 30), 0, 0, 0, 0, "left of it");
  // (20, 32) is the first row past the two drawn rows.
  expectPixel(pixel(20, 32), 0, 0, 0, 0, "below it");
}

TEST_F(Texture, TheColourTintsAndTheTransformPlacesAndScales) {
  ofTexture t;
  std::vector<unsigned char> grey(4 * 4 * 4, 200);
  // 4 x 4 texels of four bytes, all 200, then every fourth byte, the alpha, set to 255.
  for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;  // opaque
  t.loadData(grey.data(), 4, 4);
  ofSetDrawColor(255, 128, 0);
  ofSaveTransform();
  ofMoveOrigin(100, 50, 0);
  ofScaleAxes(2, 2, 1);
  t.draw(0, 0, 20, 10);  // 40 x 20 pixels from (100, 50)
  ofRestoreTransform();
  // Grey 200 tinted by (255, 128, 0) gives about 200, 100 and 0; the tolerance of 1 allows for
  // rounding.
  expectPixel(pixel(100, 50), 200, 100, 0, 1, "top-left");
  // (139, 69) is the last pixel inside the 40 x 20 area that starts at (100, 50).
  expectPixel(pixel(139, 69), 200, 100, 0, 1, "bottom-right");
  expectPixel(pixel(140, 60), 0, 0, 0, 0, "right of it");
  expectPixel(pixel(120, 70), 0, 0, 0, 0, "below it");
  expectPixel(pixel(99, 60), 0, 0, 0, 0, "left of it");
}

TEST_F(Texture, LoadingAnotherSizeResizesAndAllocateClears) {
  ofTexture t;
  ASSERT_TRUE(t.allocate(8, 8));
  EXPECT_EQ(t.getWidth(), 8);
  t.draw(0, 0, 8, 8);
  // allocate without data is expected to give transparent black, which drawn over black stays
  // black.
  expectPixel(pixel(4, 4), 0, 0, 0, 0, "allocated: transparent black");

  t.loadData(sixColours.data(), 3, 2);
  EXPECT_EQ(t.getWidth(), 3);
  EXPECT_EQ(t.getHeight(), 2);
  // Offset 12 skips the three top-row texels; loading 3 x 1 resizes the texture to that size.
  t.loadData(sixColours.data() + 12, 3, 1);  // the bottom row alone
  EXPECT_EQ(t.getHeight(), 1);
  t.draw(0, 0, 3, 1);
  expectPixel(pixel(0, 0), 255, 255, 0, 0, "yellow");
  expectPixel(pixel(2, 0), 255, 0, 255, 0, "magenta");

  ofTexture moved(std::move(t));
  // After the move the source reports itself unallocated.
  EXPECT_FALSE(t.isAllocated());
  EXPECT_EQ(moved.getWidth(), 3);
}

TEST_F(Texture, SizesOpenGlCannotHoldAreRefusedWithOneLine) {
  struct Case {
    int width, height;
  };
  // Zero and negative sizes, and a width of 1 << 20, which the test expects to exceed
  // GL_MAX_TEXTURE_SIZE.
  for (const Case c : {Case{0, 4}, Case{4, -1}, Case{1 << 20, 1}}) {
    ofTexture t;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.allocate(c.width, c.height));
    const std::string out = testing::internal::GetCapturedStdout();
    // The message quotes the current context's limit, so the test reads it here rather than fixing
    // a number.
    EXPECT_EQ(out, "OF_ERROR: ofTexture: allocate: " + std::to_string(c.width) + " x " +
                       std::to_string(c.height) + " is not a texture size (1 to " +
                       std::to_string([] { GLint m = 0; glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m); return m; }()) +
                       " each way)\n");
    EXPECT_FALSE(t.isAllocated());
  }
}
}  // namespace
