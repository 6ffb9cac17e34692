#include "graphics/shapes.h"

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/style.h"
#include "utils/log.h"

namespace {
// One shape point: x, y, z (z is always 0). The tessellator reads the three coordinates
// through the record's address and hands the address back as its vertex data.
struct VertexRecord {
  double xyz[3];
};

// Records whose addresses stay fixed until the pool is cleared, as the tessellator needs
// until its polygon ends. Clearing keeps the storage, so steady-state shapes allocate nothing.
class RecordPool {
 public:
  VertexRecord* add(double x, double y, double z = 0) {
    if (count == chunks.size() * chunkSize) chunks.push_back(std::make_unique<VertexRecord[]>(chunkSize));
    VertexRecord* record = &chunks[count / chunkSize][count % chunkSize];
    record->xyz[0] = x;
    record->xyz[1] = y;
    record->xyz[2] = z;
    ++count;
    return record;
  }
  VertexRecord& operator[](size_t i) { return chunks[i / chunkSize][i % chunkSize]; }
  size_t size() const { return count; }
  void clear() { count = 0; }

 private:
  static constexpr size_t chunkSize = 256;
  std::vector<std::unique_ptr<VertexRecord[]>> chunks;
  size_t count = 0;
};

// The tessellator lives for the whole run; its properties are set afresh for every shape.
struct Tessellator {
  GLUtesselator* object = nullptr;
  ~Tessellator();
};

struct {
  RecordPool shapeVertices;      // the shape's points in drawing order, all contours
  RecordPool combinedVertices;   // points made by the tessellator's combine callback
  float curveWindow[4][2] = {};  // the newest four curve vertices, oldest first
  int curveCount = 0;            // curve vertices since the window was last emptied (max 4)
  size_t contourStart = 0;       // first record of the current contour
  Tessellator tessellator;
  bool building = false;         // between ofShapeBegin and ofShapeEnd
  bool polygonOpen = false;      // the tessellator's polygon of this shape has begun
  std::vector<float> tessOutput; // x, y, z per vertex of the primitive being emitted
  GLenum tessPrimitive = GL_TRIANGLES;
  std::vector<float> polyline;   // x, y per point of the contour drawn as a line strip
} SHAPES;

void GLAPIENTRY ofTessBegin(GLenum type) {
  SHAPES.tessPrimitive = type;
  SHAPES.tessOutput.clear();
}

void GLAPIENTRY ofTessVertex(void* data) {
  const VertexRecord* v = static_cast<const VertexRecord*>(data);
  for (double c : v->xyz) SHAPES.tessOutput.push_back(static_cast<float>(c));
}

void GLAPIENTRY ofTessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out) {
  *out = SHAPES.combinedVertices.add(coords[0], coords[1], coords[2]);
}

void GLAPIENTRY ofTessEnd() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, SHAPES.tessOutput.data());
  glDrawArrays(SHAPES.tessPrimitive, 0, static_cast<GLsizei>(SHAPES.tessOutput.size() / 3));
  SHAPES.tessOutput.clear();
}

void GLAPIENTRY ofTessError(GLenum code) {
  const GLubyte* text = gluErrorString(code);
  ofLogMessage(OF_ERROR, "tessError: %s", text ? reinterpret_cast<const char*>(text) : "unknown");
}

GLUtesselator* newTessellator() {
  GLUtesselator* t = gluNewTess();
  gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(ofTessBegin));
  gluTessCallback(t, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(ofTessVertex));
  gluTessCallback(t, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(ofTessCombine));
  gluTessCallback(t, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(ofTessEnd));
  gluTessCallback(t, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(ofTessError));
  return t;
}

// Drops a tessellator, also one whose polygon was never ended, without drawing or reporting.
void deleteTessellator(GLUtesselator* t) {
  gluTessCallback(t, GLU_TESS_ERROR, nullptr);
  gluDeleteTess(t);
}

Tessellator::~Tessellator() {
  if (object) deleteTessellator(object);
}

bool drawsPolyline() { return ofGetPolyMode() == GLU_TESS_WINDING_ODD && ofGetFillMode() == 2; }

void clearShape() {
  SHAPES.shapeVertices.clear();
  SHAPES.combinedVertices.clear();
  SHAPES.curveCount = 0;
  SHAPES.contourStart = 0;
}

// Parameter of point i of n along a segment; a resolution of 1 gives the start point only.
float segmentParameter(int i, int n) {
  return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

// The n points of the cubic Bezier segment p0 (start), p1, p2 (controls), p3 (end), in
// 32-bit floats, each handed to emit(x, y).
template <typename Emit>
void bezierPoints(const float p0[2], const float p1[2], const float p2[2], const float p3[2], int n,
                  Emit emit) {
  float c1[2], c2[2], c3[2];
  for (int k = 0; k < 2; ++k) {
    c1[k] = 3 * (p1[k] - p0[k]);
    c2[k] = 3 * (p2[k] - p1[k]) - c1[k];
    c3[k] = p3[k] - p0[k] - c1[k] - c2[k];
  }
  for (int i = 0; i < n; ++i) {
    const float t = segmentParameter(i, n);
    const float t2 = t * t;
    const float t3 = t2 * t;
    emit(c3[0] * t3 + c2[0] * t2 + c1[0] * t + p0[0], c3[1] * t3 + c2[1] * t2 + c1[1] * t + p0[1]);
  }
}

float catmullRom(float p0, float p1, float p2, float p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                 (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
}

// The n points of the Catmull-Rom segment from p1 to p2, each handed to emit(x, y).
template <typename Emit>
void curvePoints(const float p0[2], const float p1[2], const float p2[2], const float p3[2], int n,
                 Emit emit) {
  for (int i = 0; i < n; ++i) {
    const float t = segmentParameter(i, n);
    emit(catmullRom(p0[0], p1[0], p2[0], p3[0], t), catmullRom(p0[1], p1[1], p2[1], p3[1], t));
  }
}

void addPoint(float x, float y) { SHAPES.shapeVertices.add(x, y); }

// Appends a copy of the current contour's first point.
void closeContour() {
  if (SHAPES.contourStart < SHAPES.shapeVertices.size()) {
    const VertexRecord& first = SHAPES.shapeVertices[SHAPES.contourStart];
    SHAPES.shapeVertices.add(first.xyz[0], first.xyz[1]);
  }
}

// The current contour as one line strip; a closed contour returns through its closing copy.
void drawContourAsPolyline() {
  const size_t end = SHAPES.shapeVertices.size();
  if (end <= SHAPES.contourStart) return;
  const size_t n = end - SHAPES.contourStart;
  if (SHAPES.polyline.size() < 2 * n) SHAPES.polyline.resize(2 * n);
  float* points = SHAPES.polyline.data();
  for (size_t i = 0; i < n; ++i) {
    const VertexRecord& v = SHAPES.shapeVertices[SHAPES.contourStart + i];
    points[2 * i] = static_cast<float>(v.xyz[0]);
    points[2 * i + 1] = static_cast<float>(v.xyz[1]);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, points);
  glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(n));
}

// The tessellator crashes on a NaN coordinate (infinities it clamps and reports itself).
bool contourHasNan() {
  for (size_t i = SHAPES.contourStart; i < SHAPES.shapeVertices.size(); ++i) {
    const VertexRecord& v = SHAPES.shapeVertices[i];
    if (std::isnan(v.xyz[0]) || std::isnan(v.xyz[1])) return true;
  }
  return false;
}

// Hands the current contour to the tessellator, beginning the shape's polygon on first use.
void tessellateContour() {
  if (!SHAPES.building) return;
  if (contourHasNan()) {
    ofLogMessage(OF_ERROR, "tessError: %s", "coordinate is not a number, contour skipped");
    return;
  }
  GLUtesselator* t = SHAPES.tessellator.object;
  if (!SHAPES.polygonOpen) {
    gluTessBeginPolygon(t, nullptr);
    SHAPES.polygonOpen = true;
  }
  gluTessBeginContour(t);
  for (size_t i = SHAPES.contourStart; i < SHAPES.shapeVertices.size(); ++i) {
    VertexRecord* v = &SHAPES.shapeVertices[i];
    gluTessVertex(t, v->xyz, v);
  }
  gluTessEndContour(t);
}

void endContour(bool close) {
  if (close) closeContour();
  if (drawsPolyline())
    drawContourAsPolyline();
  else
    tessellateContour();
}
}  // namespace

void ofShapeBegin() {
  if (ofGetOutlineSmoothing()) ofBeginLineSmoothing();
  clearShape();
  GLUtesselator*& t = SHAPES.tessellator.object;
  if (t && SHAPES.polygonOpen) {
    // The previous shape never ended: its polygon is dropped undrawn.
    deleteTessellator(t);
    t = nullptr;
  }
  if (!t) t = newTessellator();
  gluTessProperty(t, GLU_TESS_WINDING_RULE, ofGetPolyMode());
  gluTessProperty(t, GLU_TESS_BOUNDARY_ONLY, ofGetFillMode() == 2 ? 1 : 0);
  gluTessProperty(t, GLU_TESS_TOLERANCE, 0);
  gluTessNormal(t, 0, 0, 1);
  SHAPES.building = true;
  SHAPES.polygonOpen = false;
}

void ofShapeVertex(float x, float y) {
  addPoint(x, y);
  SHAPES.curveCount = 0;
}

void ofShapeCurveVertex(float x, float y) {
  float(&window)[4][2] = SHAPES.curveWindow;
  if (SHAPES.curveCount == 4) {
    for (int i = 0; i < 3; ++i) {
      window[i][0] = window[i + 1][0];
      window[i][1] = window[i + 1][1];
    }
  } else {
    ++SHAPES.curveCount;
  }
  window[SHAPES.curveCount - 1][0] = x;
  window[SHAPES.curveCount - 1][1] = y;
  if (SHAPES.curveCount == 4)
    curvePoints(window[0], window[1], window[2], window[3], ofGetCurveSegments(), addPoint);
}

void ofShapeBezierVertex(float x1, float y1, float x2, float y2, float x3, float y3) {
  SHAPES.curveCount = 0;
  const size_t n = SHAPES.shapeVertices.size();
  if (n == 0) return;
  const VertexRecord& last = SHAPES.shapeVertices[n - 1];
  const float p0[2] = {static_cast<float>(last.xyz[0]), static_cast<float>(last.xyz[1])};
  const float p1[2] = {x1, y1}, p2[2] = {x2, y2}, p3[2] = {x3, y3};
  bezierPoints(p0, p1, p2, p3, ofGetCurveSegments(), addPoint);
}

void ofShapeNextContour(bool close) {
  endContour(close);
  SHAPES.contourStart = SHAPES.shapeVertices.size();
}

void ofShapeEnd(bool close) {
  endContour(close);
  if (SHAPES.polygonOpen) gluTessEndPolygon(SHAPES.tessellator.object);  // draws through the callbacks
  SHAPES.polygonOpen = false;
  SHAPES.building = false;
  clearShape();
  if (ofGetOutlineSmoothing()) ofEndLineSmoothing();
}

void ofPaintBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float p0[2] = {x0, y0}, p1[2] = {x1, y1}, p2[2] = {x2, y2}, p3[2] = {x3, y3};
  const int n = ofGetCurveSegments();
  ofShapeBegin();
  bezierPoints(p0, p1, p2, p3, n, ofShapeVertex);
  ofShapeEnd(false);
}

void ofPaintCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float p0[2] = {x0, y0}, p1[2] = {x1, y1}, p2[2] = {x2, y2}, p3[2] = {x3, y3};
  const int n = ofGetCurveSegments();
  ofShapeBegin();
  curvePoints(p0, p1, p2, p3, n, ofShapeVertex);
  ofShapeEnd(false);
}
