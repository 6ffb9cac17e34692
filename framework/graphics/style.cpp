/*
 * Holds the drawing style in one file-scope record and sends each setting to OpenGL as it is set
 * where OpenGL keeps that state (colour, line width, blending); winding rule, anchor, curve
 * segments, smoothing and fill are only stored for the shape code to read. Saved styles form a
 * stack of at most 32, newest at index 0. Restoring a style replays it through the same setters,
 * so OpenGL and the record stay in step.
 */
#include "graphics/style.h"

#include <cmath>

#include "utils/log.h"

namespace {
// The table holds a cos, sin pair per segment, hence twice this many floats.
constexpr int maxCircleSegments = 1024;
constexpr int maxSavedStyles = 32;

// The style fields are the working values themselves, except the fill state, which the shape
// code reads as the number fillMode and which is kept equal to currentStyle.filled.
struct {
  ofStyle currentStyle;
  // 1 means filled and 2 means outlines; the shape code tests for 2 to draw boundaries only.
  float fillMode = 1;
  int curveSegments = 20;
  float backdropColor[4] = {0, 0, 0, 0};
  bool autoClear = true;
  ofStyle styleStack[maxSavedStyles];  // newest first
  int savedStyles = 0;
  float circleTable[maxCircleSegments * 2] = {};
  int circleTableSize = 0;
  bool circleTableReady = false;
} STYLE;

// Scales 0..255 to 0..1 with clamping: 128 gives about 0.502, 300 gives 1 and -5 gives 0.
float unitComponent(int k) {
  const float v = k / 255.0f;
  return v >= 1 ? 1.0f : (v < 0 ? 0.0f : v);
}

int clampComponent(int k) { return k > 255 ? 255 : (k < 0 ? 0 : k); }

// Accepts only the run of GLU winding-rule constants from ODD through ABS_GEQ_TWO.
bool isWindingRule(int rule) {
  return rule >= GLU_TESS_WINDING_ODD && rule <= GLU_TESS_WINDING_ABS_GEQ_TWO;
}

void setBlending(bool on) {
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  STYLE.currentStyle.blending = on;
}

void setFill(bool on) {
  STYLE.fillMode = on ? 1.0f : 2.0f;
  STYLE.currentStyle.filled = on;
}
}  // namespace

// The stored colour and the OpenGL colour are clamped alike: (300, 128, -1, 255) stores (255, 128,
// 0, 255) and sends (1, 0.502, 0, 1).
void ofSetDrawColor(int r, int g, int b, int a) {
  STYLE.currentStyle.color = ofColor(static_cast<float>(clampComponent(r)), static_cast<float>(clampComponent(g)),
                                     static_cast<float>(clampComponent(b)), static_cast<float>(clampComponent(a)));
  glColor4f(unitComponent(r), unitComponent(g), unitComponent(b), unitComponent(a));
}

void ofSetDrawColor(int r, int g, int b) { ofSetDrawColor(r, g, b, 255); }

// 0xFF8000 gives (255, 128, 0) at full alpha; bits above the low 24 are dropped.
void ofSetDrawColorHex(int rgb) { ofSetDrawColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Alpha is always 1. With auto-clear off, the buffer is cleared to the new colour at once.
void ofSetBackdropColor(int r, int g, int b) {
  STYLE.backdropColor[0] = r / 255.0f;
  STYLE.backdropColor[1] = g / 255.0f;
  STYLE.backdropColor[2] = b / 255.0f;
  STYLE.backdropColor[3] = 1.0f;
  if (!STYLE.autoClear) ofClearToBackdrop();
}

float* ofGetBackdropColor() { return STYLE.backdropColor; }

void ofSetAutoClear(bool on) { STYLE.autoClear = on; }

bool ofGetAutoClear() { return STYLE.autoClear; }

void ofClearToBackdrop() {
  glClearColor(STYLE.backdropColor[0], STYLE.backdropColor[1], STYLE.backdropColor[2],
               STYLE.backdropColor[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofEnableFill() { setFill(true); }

void ofDisableFill() { setFill(false); }

void ofEnableLineSmoothing() { STYLE.currentStyle.smoothing = true; }

void ofDisableLineSmoothing() { STYLE.currentStyle.smoothing = false; }

void ofEnableBlending() { setBlending(true); }

void ofDisableBlending() { setBlending(false); }

void ofSetStrokeWidth(float width) {
  glLineWidth(width);
  STYLE.currentStyle.lineWidth = width;
}

// Any other mode is ignored without a message.
void ofSetRectAnchor(int mode) {
  if (mode == OF_ANCHOR_CORNER || mode == OF_ANCHOR_CENTRE) STYLE.currentStyle.rectAnchor = mode;
}

int ofGetRectAnchor() { return STYLE.currentStyle.rectAnchor; }

// A value outside the winding rules is logged and the previous rule kept.
void ofSetPolyMode(int rule) {
  if (!isWindingRule(rule)) {
    ofLogMessage(OF_ERROR, " error in ofSetPolyMode");
    return;
  }
  STYLE.currentStyle.polyMode = rule;
}

int ofGetPolyMode() { return STYLE.currentStyle.polyMode; }

// Not checked: shapes treat 1 as start points only, and 0 or less adds no points.
void ofSetCurveSegments(int n) { STYLE.curveSegments = n; }

int ofGetCurveSegments() { return STYLE.curveSegments; }

// Counts above 1024 are cut to 1024, while 1 or less and the current size change nothing. For n =
// 4 the step is a quarter turn, giving roughly (1,0), (0,1), (-1,0), (0,-1).
void ofSetCircleSegments(int n) {
  if (n > maxCircleSegments) n = maxCircleSegments;
  if (n <= 1 || n == STYLE.circleTableSize) return;
  STYLE.circleTableSize = n;
  STYLE.currentStyle.circleSegments = n;
  // The angle accumulates by float addition, as the table has always been built.
  const float step = static_cast<float>(6.283185307179586 / n);
  float angle = 0;
  STYLE.circleTable[0] = 1;
  STYLE.circleTable[1] = 0;
  for (int i = 1; i < n; ++i) {
    angle += step;
    STYLE.circleTable[2 * i] = static_cast<float>(std::cos(static_cast<double>(angle)));
    STYLE.circleTable[2 * i + 1] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
  STYLE.circleTableReady = true;
}

// Builds the 22-segment table only when no table has been built yet.
void ofEnsureCircleTable() {
  if (!STYLE.circleTableReady && STYLE.circleTableSize != 22) ofSetCircleSegments(22);
}

const float* ofGetCircleTable() { return STYLE.circleTable; }

int ofGetCircleTableSize() { return STYLE.circleTableSize; }

float ofGetFillMode() { return STYLE.fillMode; }

bool ofGetLineSmoothing() { return STYLE.currentStyle.smoothing; }

// Line smoothing is wrapped around a shape only when it is drawn as an outline.
bool ofGetOutlineSmoothing() { return STYLE.currentStyle.smoothing && STYLE.fillMode == 2; }

ofStyle ofCurrentStyle() { return STYLE.currentStyle; }

// Going through the setters keeps OpenGL in step; the circle size is skipped when unchanged or 1
// or less.
void ofApplyStyle(const ofStyle& style) {
  ofSetDrawColor(static_cast<int>(style.color.r), static_cast<int>(style.color.g),
                 static_cast<int>(style.color.b), static_cast<int>(style.color.a));
  ofSetCircleSegments(style.circleSegments);
  ofSetStrokeWidth(style.lineWidth);
  ofSetRectAnchor(style.rectAnchor);
  ofSetPolyMode(style.polyMode);
  setFill(style.filled);
  STYLE.currentStyle.smoothing = style.smoothing;
  setBlending(style.blending);
}

// When the stack is full, kept is 31, the oldest entry at index 31 is overwritten, and the count
// stays 32.
void ofSaveStyle() {
  const int kept = STYLE.savedStyles < maxSavedStyles ? STYLE.savedStyles : maxSavedStyles - 1;
  for (int i = kept; i > 0; --i) STYLE.styleStack[i] = STYLE.styleStack[i - 1];
  STYLE.styleStack[0] = STYLE.currentStyle;
  STYLE.savedStyles = kept + 1;
}

// Does nothing on an empty stack. The newest style is copied out before the shift overwrites index
// 0.
void ofRestoreStyle() {
  if (STYLE.savedStyles == 0) return;
  const ofStyle newest = STYLE.styleStack[0];
  for (int i = 1; i < STYLE.savedStyles; ++i) STYLE.styleStack[i - 1] = STYLE.styleStack[i];
  STYLE.savedStyles--;
  ofApplyStyle(newest);
}

void ofSetupDrawingDefaults() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  ofDisableLineSmoothing();
  ofEnableBlending();
  ofSetBackdropColor(200, 200, 200);
  ofSetDrawColor(255, 255, 255, 255);
}

// Pushes the blend and enable state so that ofEndLineSmoothing's pop undoes these changes; the two
// calls must be paired.
void ofBeginLineSmoothing() {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void ofEndLineSmoothing() { glPopAttrib(); }
