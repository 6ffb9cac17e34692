/*
 * Draws circles, ellipses, rectangles, triangles and lines from OpenGL client vertex arrays,
 * writing coordinates into one static scratch struct so that no call allocates. Each shape picks a
 * filled primitive or a line loop from the fill mode. Each brackets its draw with line smoothing
 * when the matching style flag is on. The scratch arrays are shared by every call.
 */
#include "graphics/primitives.h"

#include "graphics/style.h"

namespace {
// circlePoints holds this many (x, y) pairs; paintRound writes ofGetCircleTableSize() of them, so
// the table must be no larger.
constexpr int maxCirclePoints = 1024;

// Scratch arrays of (x, y) pairs, reused by every call.
struct {
  float circlePoints[maxCirclePoints * 2];
  float rectPoints[4 * 2];
  float linePoints[2 * 2];
  float trianglePoints[3 * 2];
} PRIMITIVES;

bool isFilled() { return ofGetFillMode() == 1; }

void drawPoints(GLenum primitive, const float* points, int count) {
  // The vertex array is left enabled after the draw.
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, points);
  glDrawArrays(primitive, 0, count);
}

// Circle table points scaled by (rx, ry) around (x, y), as a fan or a loop.
void paintRound(float x, float y, float rx, float ry) {
  // The table is built before its pointer and size are read.
  ofEnsureCircleTable();
  // Circles and ellipses follow the outline smoothing flag, whether filled or not.
  if (ofGetOutlineSmoothing()) ofBeginLineSmoothing();
  const float* table = ofGetCircleTable();
  const int n = ofGetCircleTableSize();
  float* points = PRIMITIVES.circlePoints;
  for (int i = 0; i < n; ++i) {
    points[2 * i] = x + table[2 * i] * rx;
    points[2 * i + 1] = y + table[2 * i + 1] * ry;
  }
  drawPoints(isFilled() ? GL_TRIANGLE_FAN : GL_LINE_LOOP, points, n);
  if (ofGetOutlineSmoothing()) ofEndLineSmoothing();
}
}  // namespace

void ofPaintCircle(float x, float y, float radius) { paintRound(x, y, radius, radius); }

void ofPaintEllipse(float x, float y, float width, float height) {
  paintRound(x, y, width * 0.5f, height * 0.5f);
}

void ofPaintRect(float x, float y, float width, float height) {
  if (ofGetOutlineSmoothing()) ofBeginLineSmoothing();
  // With the centre anchor, x = 10 and width = 4 give left 8 and right 12; otherwise (x, y) is the
  // top-left corner.
  const bool centred = ofGetRectAnchor() == OF_ANCHOR_CENTRE;
  const float left = centred ? x - width / 2 : x;
  const float top = centred ? y - height / 2 : y;
  const float right = centred ? x + width / 2 : x + width;
  const float bottom = centred ? y + height / 2 : y + height;
  float* p = PRIMITIVES.rectPoints;
  p[0] = left;
  p[1] = top;
  p[2] = right;
  p[3] = top;
  p[4] = right;
  p[5] = bottom;
  p[6] = left;
  p[7] = bottom;
  // The corners go in order around the rectangle, so the same four points serve as a fan and as a
  // loop.
  drawPoints(isFilled() ? GL_TRIANGLE_FAN : GL_LINE_LOOP, p, 4);
  if (ofGetOutlineSmoothing()) ofEndLineSmoothing();
}

void ofPaintTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (ofGetOutlineSmoothing()) ofBeginLineSmoothing();
  float* p = PRIMITIVES.trianglePoints;
  p[0] = x1;
  p[1] = y1;
  p[2] = x2;
  p[3] = y2;
  p[4] = x3;
  p[5] = y3;
  drawPoints(isFilled() ? GL_TRIANGLES : GL_LINE_LOOP, p, 3);
  if (ofGetOutlineSmoothing()) ofEndLineSmoothing();
}

void ofPaintLine(float x1, float y1, float x2, float y2) {
  // Lines follow the line smoothing flag, not the outline one.
  if (ofGetLineSmoothing()) ofBeginLineSmoothing();
  float* p = PRIMITIVES.linePoints;
  p[0] = x1;
  p[1] = y1;
  p[2] = x2;
  p[3] = y2;
  drawPoints(GL_LINES, p, 2);
  if (ofGetLineSmoothing()) ofEndLineSmoothing();
}
