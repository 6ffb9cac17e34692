#pragma once
// The process-wide drawing state: colour, fill, smoothing, blending, background, styles and the
// unit circle table. Every call acts on the current OpenGL context.
#include <GL/gl.h>
#include <GL/glu.h>

// Rectangle anchors.
enum { OF_ANCHOR_CORNER = 0, OF_ANCHOR_CENTRE = 1 };

// A colour on the 0-255 scale.
struct ofColor {
  ofColor() = default;
  ofColor(float r_, float g_, float b_, float a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  virtual ~ofColor() = default;
  float r = 255;
  float g = 255;
  float b = 255;
  float a = 255;
};

// A complete drawing style.
struct ofStyle {
  virtual ~ofStyle() = default;
  ofColor color;                         // drawing colour, 0-255
  int polyMode = GLU_TESS_WINDING_ODD;   // winding rule of the shape builder
  int rectAnchor = OF_ANCHOR_CORNER;     // rectangle anchor
  bool filled = true;                    // shapes filled (true) or outlined
  bool blending = false;                 // alpha blending on
  bool smoothing = false;                // line smoothing on
  int circleSegments = 20;               // points of the circle table
  float lineWidth = 1.0f;                // OpenGL line width
};

// Sets the drawing colour (components limited to 0-255), alpha 255.
void ofSetDrawColor(int r, int g, int b);
// Sets the drawing colour and alpha (components limited to 0-255).
void ofSetDrawColor(int r, int g, int b, int a);
// Sets the drawing colour from 0xRRGGBB (higher bits ignored), alpha 255.
void ofSetDrawColorHex(int rgb);
// Sets the background colour (not limited); clears at once only when automatic clearing is off.
void ofSetBackdropColor(int r, int g, int b);
// The four background floats r, g, b, a on a 0-1 scale.
float* ofGetBackdropColor();
// Switches the frame's automatic background clear on or off.
void ofSetAutoClear(bool on);
// Whether the frame clears the background before every frame.
bool ofGetAutoClear();
// Clears colour and depth to the background colour, now.
void ofClearToBackdrop();
// Shapes are filled.
void ofEnableFill();
// Shapes are outlined.
void ofDisableFill();
// Outlines are smoothed (per primitive, through the smoothing wrapper).
void ofEnableLineSmoothing();
// Outlines are not smoothed.
void ofDisableLineSmoothing();
// Alpha blending on, with source-alpha blending.
void ofEnableBlending();
// Alpha blending off.
void ofDisableBlending();
// Sets the OpenGL line width.
void ofSetStrokeWidth(float width);
// Sets the rectangle anchor (OF_ANCHOR_CORNER or OF_ANCHOR_CENTRE; other values ignored).
void ofSetRectAnchor(int mode);
// The rectangle anchor.
int ofGetRectAnchor();
// Sets the winding rule (one of the five GLU_TESS_WINDING_* values; others are reported).
void ofSetPolyMode(int rule);
// The winding rule.
int ofGetPolyMode();
// Sets the number of points per curve or Bezier segment (any value accepted).
void ofSetCurveSegments(int n);
// The number of points per curve or Bezier segment.
int ofGetCurveSegments();
// Rebuilds the circle table with n points (2..1024; n <= 1 ignored).
void ofSetCircleSegments(int n);
// Builds the 22-point circle table if none was built yet.
void ofEnsureCircleTable();
// The circle table: circleTableSize (cos, sin) pairs, point 0 at angle 0.
const float* ofGetCircleTable();
// The number of valid points in the circle table (0 before it is built).
int ofGetCircleTableSize();
// 1 when shapes are filled, 2 when outlined.
float ofGetFillMode();
// Whether line smoothing is on.
bool ofGetLineSmoothing();
// Whether an outline drawn now goes through the smoothing wrapper: smoothing on and shapes
// outlined (filled shapes are never smoothed).
bool ofGetOutlineSmoothing();
// A copy of the current style.
ofStyle ofCurrentStyle();
// Applies a whole style.
void ofApplyStyle(const ofStyle& style);
// Saves the current style (the 32 newest are kept).
void ofSaveStyle();
// Restores and drops the newest saved style; nothing when none is saved.
void ofRestoreStyle();
// Client-state and drawing defaults, applied once when the window has been created.
void ofSetupDrawingDefaults();
// Opens the line smoothing wrapper around one outlined primitive.
void ofBeginLineSmoothing();
// Closes the line smoothing wrapper.
void ofEndLineSmoothing();
