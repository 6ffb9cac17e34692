// Reading back what was drawn and writing it as PNG, on a real window.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/baseWindow.h"
#include "app/glutWindow.h"  // OF_MODE_WINDOWED
#include "app/runner.h"
#include "app/screenshot.h"
#include "graphics/pixels.h"
#include "support/gl_window.h"
#include "support/sound_files.h"

namespace {
class Pixels : public GlWindowTest {
 protected:
  Pixels() {
    // With 3 bytes per pixel a row is 603 bytes, not a multiple of 4. Any padding a readback might
    // add to align rows would show up as extra bytes.
    width = 201;  // rows of 603 bytes: no row padding may creep in
    height = 150;
  }

  // Red in the top-left 10 x 20 corner, green in the bottom-right pixel, blue elsewhere.
  void drawPattern() {
    // The rectangles are drawn in window coordinates with y growing downwards. `glFinish` makes
    // sure drawing is complete before any readback.
    clear(0, 0, 1);
    glColor4f(1, 0, 0, 1);
    glRectf(0, 0, 10, 20);
    glColor4f(0, 1, 0, 1);
    glRectf(200, 149, 201, 150);
    glFinish();
  }

  static const uint8_t* at(const std::vector<unsigned char>& rgb, int w, int x, int y) {
    // Packed RGB, 3 bytes per pixel, no row padding.
    return &rgb[(static_cast<size_t>(y) * w + x) * 3];
  }
};

// Uses libpng's simplified API and asks for RGB, so alpha is dropped. Returns an empty vector if
// the file cannot be opened or decoded, and sets `w` and `h` only after the header has been read.
std::vector<unsigned char> readPng(const std::string& path, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<unsigned char> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means packed rows, which matches the layout the saver is given.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  return rgb;
}
}  // namespace

TEST_F(Pixels, ReadBackTopRowFirst) {
  drawPattern();
  const std::vector<unsigned char> rgb = ofReadViewPixels(width, height);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * height * 3);
  const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
  EXPECT_EQ(std::memcmp(at(rgb, width, 0, 0), red, 3), 0);
  // (9, 19) and (10, 19) sit either side of the red rectangle's right edge, so its far edge must
  // be excluded.
  EXPECT_EQ(std::memcmp(at(rgb, width, 9, 19), red, 3), 0);
  EXPECT_EQ(std::memcmp(at(rgb, width, 10, 19), blue, 3), 0);
  // The green pixel is the last one in the buffer. A row-order flip or padding would move it.
  EXPECT_EQ(std::memcmp(at(rgb, width, 200, 149), green, 3), 0);
  EXPECT_EQ(std::memcmp(at(rgb, width, 199, 149), blue, 3), 0);
  // A zero width gives no pixels rather than an error.
  EXPECT_TRUE(ofReadViewPixels(0, 10).empty());
}

TEST_F(Pixels, APngHoldsExactlyThePixels) {
  SoundFiles folder;  // a temporary folder
  drawPattern();
  const std::vector<unsigned char> rgb = ofReadViewPixels(width, height);
  const std::string path = folder.path("frame.png");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ofSavePng(path, rgb.data(), width, height));
  // A successful save must log nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  int w = 0, h = 0;
  // The decoded file must equal the readback exactly.
  EXPECT_EQ(readPng(path, w, h), rgb);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
}

TEST_F(Pixels, AFileThatCannotBeWrittenGivesOneErrorLineNamingTheCallMade) {
  // ofSaveScreenshot reads the view's size from the current window: this one's.
  struct ThisWindow : ofAppBaseWindow {
    ofPoint getViewSize() override { return ofPoint(201, 150); }
  } window;
  ofOpenWindow(&window, width, height, OF_MODE_WINDOWED);
  drawPattern();
  // 30 bytes hold the 2 x 5 RGB picture passed to `ofSavePng`.
  const std::vector<unsigned char> rgb(30, 0);
  const struct {
    const char* call;
    std::function<bool()> save;
  } cases[] = {
      {"ofSavePng", [&] { return ofSavePng("/nonexistent-folder/frame.png", rgb.data(), 2, 5); }},
      {"ofSaveScreenshot", [] { return ofSaveScreenshot("/nonexistent-folder/frame.png"); }},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.save()) << c.call;
    const std::string said = testing::internal::GetCapturedStdout();
    // The message names the function that was called, then the path, then a reason.
    EXPECT_EQ(said.rfind("OF_ERROR: " + std::string(c.call) + ": could not write /nonexistent-folder/frame.png: ", 0), 0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}
