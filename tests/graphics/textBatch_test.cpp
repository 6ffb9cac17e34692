// A batch must draw exactly what the same ofFont::draw calls draw, whatever happened to the
// fonts' atlases in between.
#include "graphics/textBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/primitives.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "support/gl_window.h"

namespace {
const char* const emoji = "\U0001F3B5";  // musical note, from the colour emoji font

class TextBatch : public GlWindowTest {
 protected:
  TextBatch() { width = height = 300; }

  // The picture of scene drawn once with each text its own ofFont::draw, once through a batch
  // drawn at the end.
  void compare(const std::function<void(const std::function<void(const ofFont&, const std::string&, float, float,
                                                                  ofTextAlign)>&)>& scene,
               bool exact = true) {
    clear();
    scene([](const ofFont& f, const std::string& t, float x, float y, ofTextAlign a) { f.draw(t, x, y, a); });
    const std::vector<uint8_t> direct = frame();
    clear();
    ofTextBatch batch;
    scene([&](const ofFont& f, const std::string& t, float x, float y, ofTextAlign a) { batch.add(f, t, x, y, a); });
    const std::vector<uint8_t> before = frame();
    for (size_t i = 0; i < before.size(); i += 4) ASSERT_EQ(before[i] + before[i + 1] + before[i + 2], 0) << "drawn before draw()";
    batch.draw();
    EXPECT_TRUE(batch.empty());
    const std::vector<uint8_t> batched = frame();
    int differ = 0, most = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
      differ += direct[i] != batched[i];
      most = std::max(most, std::abs(direct[i] - batched[i]));
    }
    if (exact) {
      EXPECT_EQ(differ, 0) << "largest difference " << most;
    } else {
      EXPECT_LE(most, 1);
      EXPECT_LT(differ, static_cast<int>(direct.size() / 1000));
    }
    size_t inked = 0;
    for (size_t i = 0; i < direct.size(); i += 4) inked += direct[i] + direct[i + 1] + direct[i + 2] > 0;
    EXPECT_GT(inked, 500u) << "the scene draws too little to compare";
  }
};
}  // namespace

TEST_F(TextBatch, DrawsWhatTheSameCallsDrawWithColoursTransformsAndFonts) {
  ofFont sans, serif;
  ASSERT_TRUE(sans.load("DejaVu Sans", 20.4f));
  ASSERT_TRUE(serif.load("DejaVu Serif:bold", 31));
  compare([&](const auto& text) {
    ofSetDrawColor(255, 255, 255);
    text(sans, "plain", 10, 30, OF_ALIGN_LEFT);
    ofSetDrawColor(255, 40, 0, 128);
    text(serif, "two\nlines", 290.6f, 60.3f, OF_ALIGN_RIGHT);
    ofSetDrawColor(0, 200, 255);
    text(sans, "مرحبا 2024", 150, 140, OF_ALIGN_CENTER);
    ofSaveTransform();
    ofMoveOrigin(40, 200, 0);
    ofScaleAxes(1.5f, 1.5f, 1);
    text(serif, "scaled", 0, 0, OF_ALIGN_LEFT);
    ofSetDrawColor(255, 255, 255, 100);
    text(sans, emoji, 120, 10, OF_ALIGN_LEFT);
    ofRestoreTransform();
    ofSetDrawColor(255, 255, 0);
    text(sans, "overlaps", 12, 34, OF_ALIGN_LEFT);  // over the first, in the same order
  });
}

TEST_F(TextBatch, RotatedTextUnderThePerspectiveProjection) {
  ofSetViewSize(width, height);
  ofApplyScreenProjection();
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 28));
  compare([&](const auto& text) {
    for (int i = 0; i < 6; ++i) {
      ofSaveTransform();
      ofMoveOrigin(150, 150, 0);
      ofRotateAbout(i * 60.0f);
      ofRotateAboutX(i * 10.0f);
      ofSetDrawColor(255, i * 40, 255 - i * 40, 255 - i * 20);
      text(font, std::string(1, static_cast<char>('A' + i)) + "bc", 40, 0, OF_ALIGN_CENTER);
      ofRestoreTransform();
    }
  }, false);
}

TEST_F(TextBatch, RightAfterTheAtlasStartsAgainBetweenAddAndDraw) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 400));
  // Large glyphs enough to fill the atlas more than once: adding them starts it again, and so
  // does drawing them; the font drawn elsewhere in between starts it again once more.
  std::vector<std::string> words;
  for (char c = 'a'; c <= 'z'; ++c) words.push_back(std::string(1, c) + static_cast<char>(c - 32));
  std::string greek;
  for (char32_t c = 0x391; c < 0x3A9; ++c) greek += static_cast<char>(0xC0 | c >> 6), greek += static_cast<char>(0x80 | (c & 0x3F));
  compare([&](const auto& text) {
    for (size_t i = 0; i < words.size(); ++i) {
      ofSetDrawColor(255, static_cast<int>(i * 9), 0);
      text(font, words[i], static_cast<float>(i % 4 * 60 - 60), static_cast<float>(200 + i / 13 * 60), OF_ALIGN_LEFT);
    }
    font.prepare(greek);
  });
}

TEST_F(TextBatch, WhatIsDrawnBeforeDrawLiesUnderAndTheStateIsKept) {
  ofFont font;
  ASSERT_TRUE(font.load("DejaVu Sans", 60));
  ofTextBatch batch;
  ofSetDrawColor(255, 255, 255);
  batch.add(font, "I", 20, 100);
  ofSetDrawColor(0, 0, 255);
  ofSaveTransform();
  ofMoveOrigin(5, 0, 0);
  ofPaintRect(0, 0, 100, 150);
  EXPECT_EQ(pixel(30, 80).b, 255);
  batch.draw();
  const Rgba ink = pixel(30, 80);
  EXPECT_EQ(ink.r, 255);
  EXPECT_EQ(ink.b, 255);
  // The drawing state is as the sketch left it.
  GLfloat colour[4], m[16];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(colour[2], 1.0f);
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(m[12], 5.0f);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  ofRestoreTransform();
  // Drawn once: the batch is empty after.
  clear();
  batch.draw();
  EXPECT_EQ(pixel(30, 80).r, 0);
  // A font not loaded adds nothing.
  ofFont none;
  batch.add(none, "I", 20, 100);
  EXPECT_TRUE(batch.empty());
}
