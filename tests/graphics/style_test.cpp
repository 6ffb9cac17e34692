/*
 * Checks the global drawing state kept by style.h against both its own record, read through
 * ofCurrentStyle, and the OpenGL state it sets, using GlWindowTest under the name DrawingState.
 * The tests cover defaults, colour clamping, backdrop clearing, argument checks, applying a whole
 * style at once, the circle lookup table, the depth of the style stack and the line-smoothing
 * wrapper.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/style.h"
#include "support/gl_window.h"

namespace {
using DrawingState = GlWindowTest;

// Reads the colour OpenGL will draw with, as floats from 0 to 1.
void expectGlColor(float r, float g, float b, float a) {
  float c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], r);
  EXPECT_FLOAT_EQ(c[1], g);
  EXPECT_FLOAT_EQ(c[2], b);
  EXPECT_FLOAT_EQ(c[3], a);
}

// Reads the library's own copy of the colour, in 0 to 255 units.
void expectStyleColor(float r, float g, float b, float a) {
  const ofColor c = ofCurrentStyle().color;
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
  EXPECT_EQ(c.a, a);
}
}  // namespace

TEST_F(DrawingState, DefaultsAtWindowCreation) {
  ofSetupDrawingDefaults();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  expectGlColor(1, 1, 1, 1);
  expectStyleColor(255, 255, 255, 255);
  const float* backdrop = ofGetBackdropColor();
  EXPECT_FLOAT_EQ(backdrop[0], 0.78431374f);
  EXPECT_FLOAT_EQ(backdrop[1], 0.78431374f);
  EXPECT_FLOAT_EQ(backdrop[2], 0.78431374f);
  EXPECT_FLOAT_EQ(backdrop[3], 1.0f);
  const ofStyle style = ofCurrentStyle();
  EXPECT_TRUE(style.filled);
  EXPECT_TRUE(style.blending);
  EXPECT_FALSE(style.smoothing);
  EXPECT_EQ(style.polyMode, GLU_TESS_WINDING_ODD);
  EXPECT_EQ(style.circleSegments, 20);
  // Fill mode is reported as a float: 1 here with fill on, and 2 after a style with filled false
  // is applied.
  EXPECT_EQ(ofGetFillMode(), 1.0f);
}

TEST_F(DrawingState, DrawColourIsLimitedAndReachesOpenGl) {
  // Components are clamped to 0 to 255, so 300 becomes 255 and -20 becomes 0, and alpha defaults
  // to 255. OpenGL receives each value divided by 255.
  ofSetDrawColor(300, -20, 128);
  expectStyleColor(255, 0, 128, 255);
  expectGlColor(1, 0, 128 / 255.0f, 1);
  ofSetDrawColor(255, 255, 255, 20);
  expectStyleColor(255, 255, 255, 20);
  expectGlColor(1, 1, 1, 20 / 255.0f);
  // The top byte 0x7F is ignored: a hex colour takes its low 24 bits as RGB and is always opaque.
  ofSetDrawColorHex(0x7F102030);
  expectStyleColor(0x10, 0x20, 0x30, 255);
  ofSetDrawColorHex(0x102030);
  expectStyleColor(0x10, 0x20, 0x30, 255);
}

TEST_F(DrawingState, BackdropClearsAtOnceOnlyWithoutAutoClear) {
  clear(0, 0, 1);
  ofSetBackdropColor(0, 255, 0);
  // With auto-clear on, setting the backdrop only stores it; the blue cleared earlier stays.
  EXPECT_EQ(pixel(50, 50).b, 255);  // stored only
  ofSetAutoClear(false);
  EXPECT_FALSE(ofGetAutoClear());
  // With auto-clear off, setting the backdrop clears the window at once.
  ofSetBackdropColor(255, 0, 0);
  const Rgba p = pixel(50, 50);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.b, 0);
  ofSetBackdropColor(300, 0, 0);
  // The stored backdrop is not clamped: 300 becomes 300 / 255, a float above 1.
  EXPECT_FLOAT_EQ(ofGetBackdropColor()[0], 300 / 255.0f);
}

TEST_F(DrawingState, InvalidAnchorIsIgnoredAndInvalidRuleReported) {
  testing::internal::CaptureStdout();
  ofSetRectAnchor(OF_ANCHOR_CENTRE);
  // 2 is not an anchor and is ignored silently, leaving centre. 7 is not a winding rule; it prints
  // one error line and leaves nonzero in place.
  ofSetRectAnchor(2);
  ofSetPolyMode(GLU_TESS_WINDING_NONZERO);
  ofSetPolyMode(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR:  error in ofSetPolyMode\n");
  EXPECT_EQ(ofGetRectAnchor(), OF_ANCHOR_CENTRE);
  EXPECT_EQ(ofGetPolyMode(), GLU_TESS_WINDING_NONZERO);
}

TEST_F(DrawingState, ApplyStyleReportsABadRuleAndAppliesTheRest) {
  ofStyle style;
  // The test expects the fractional components to be truncated: 127.9 to 127 and 30.5 to 30.
  style.color = ofColor(127.9f, 10, 20, 30.5f);
  style.polyMode = 12345;
  style.filled = false;
  style.smoothing = true;
  style.blending = false;
  style.lineWidth = 3;
  // Blending is switched on first, so the style's blending false has to turn it off.
  ofEnableBlending();
  testing::internal::CaptureStdout();
  ofApplyStyle(style);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR:  error in ofSetPolyMode\n");
  expectStyleColor(127, 10, 20, 30);
  EXPECT_EQ(ofGetPolyMode(), GLU_TESS_WINDING_ODD);
  EXPECT_EQ(ofGetFillMode(), 2.0f);
  // Smoothing is recorded, but GL_LINE_SMOOTH stays off because it is enabled only inside the
  // smoothing wrapper.
  EXPECT_TRUE(ofGetLineSmoothing());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  float width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 3.0f);
}

TEST_F(DrawingState, CircleTable) {
  EXPECT_EQ(ofGetCircleTableSize(), 0);
  ofEnsureCircleTable();
  // The table holds one (cos, sin) pair per segment, starting at angle 0 as (1, 0), and the
  // style's segment count follows it.
  EXPECT_EQ(ofGetCircleTableSize(), 22);
  EXPECT_EQ(ofCurrentStyle().circleSegments, 22);
  const float* table = ofGetCircleTable();
  EXPECT_EQ(table[0], 1.0f);
  EXPECT_EQ(table[1], 0.0f);
  for (int i = 0; i < 22; ++i)
    EXPECT_NEAR(table[2 * i] * table[2 * i] + table[2 * i + 1] * table[2 * i + 1], 1.0, 1e-6);
  EXPECT_GT(table[3], 0.0f);  // angles increase: the second point lies at positive sine

  // The same pointer is read afterwards, so a resize to 4 is expected to refill the table in place
  // with points at 0, 90, 180 and 270 degrees.
  ofSetCircleSegments(4);
  EXPECT_NEAR(table[2], 0, 1e-6);
  EXPECT_NEAR(table[3], 1, 1e-6);
  EXPECT_NEAR(table[4], -1, 1e-6);
  EXPECT_NEAR(table[7], -1, 1e-6);
  ofEnsureCircleTable();  // a table exists: nothing changes
  EXPECT_EQ(ofGetCircleTableSize(), 4);

  // Counts of 1, 0 and below are ignored and keep the 4-point table.
  for (int ignored : {1, 0, -3}) {
    ofSetCircleSegments(ignored);
    EXPECT_EQ(ofGetCircleTableSize(), 4);
  }
  // Larger counts are capped at 1024.
  ofSetCircleSegments(5000);
  EXPECT_EQ(ofGetCircleTableSize(), 1024);
  EXPECT_EQ(ofCurrentStyle().circleSegments, 1024);
}

TEST_F(DrawingState, StyleStackKeepsTheThirtyTwoNewest) {
  // 33 saves with red 0 to 32; the stack keeps 32 of them, so the save with red 0 is dropped.
  for (int i = 0; i <= 32; ++i) {
    ofSetDrawColor(i, 0, 0);
    ofSaveStyle();
  }
  ofSetDrawColor(200, 0, 0);
  for (int expected = 32; expected >= 1; --expected) {
    ofRestoreStyle();
    EXPECT_EQ(ofCurrentStyle().color.r, static_cast<float>(expected));
  }
  // The extra restore finds the stack empty and leaves red 1, the last colour restored.
  ofRestoreStyle();  // the oldest was dropped: nothing left
  EXPECT_EQ(ofCurrentStyle().color.r, 1.0f);
}

TEST_F(DrawingState, SmoothingTouchesOpenGlOnlyInsideTheWrapper) {
  ofDisableBlending();
  // Enabling only records the setting. The begin call turns on smoothing and blending, and the end
  // call returns blending to off as set above.
  ofEnableLineSmoothing();
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  ofBeginLineSmoothing();
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  ofEndLineSmoothing();
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(DrawingState, BlendedColourCoversAtItsAlpha) {
  clear(0, 0, 0);
  ofSetupDrawingDefaults();
  ofSetDrawColor(255, 255, 255, 20);
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(100, 0);
  glVertex2f(100, 100);
  glVertex2f(0, 100);
  glEnd();
  // Alpha 20 over black with the default source-alpha blend leaves about 255 * 20 / 255 = 20 in
  // red.
  EXPECT_NEAR(pixel(50, 50).r, 20, 1);
  EXPECT_EQ(pixel(150, 150).r, 0);
}
