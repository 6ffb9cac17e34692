// gl-scene: the visualiser's picture drawn with the OpenGL calls the drawing layer makes for it
// and nothing else: per strand, the colour, the line-smoothing attribute push, one GL_LINE_STRIP
// of its 42 points from a client vertex array and the pop; then per glow circle the colour and one
// 22-point GL_TRIANGLE_FAN. The geometry is computed as the framework computes it, so the pixels
// are the same; what the visualiser spends beyond this program is the framework's own cost.
//
// The scene: strand i stands at x and rests at a height drawn from the minimal-standard generator
// (multiplier 48271, seed 1; x then rest height per strand) and band i reads 0.5 + 0.5 sin(0.05 f + i)
// at frame f, as the frame bench's BENCH_SCENE=reference gives the visualiser.
#include <cmath>

#include "loop.h"
#include "measure.h"

namespace {

constexpr int strands = 128, curvePoints = 20, circlePoints = 22;

struct Scene {
  float x[strands], rest[strands];
  float circle[2 * circlePoints];  // unit circle, the angle summed in floats
  Scene() {
    reference::strandPlaces(x, rest, strands);
    const float step = static_cast<float>(6.283185307179586 / circlePoints);
    float angle = 0;
    circle[0] = 1;
    circle[1] = 0;
    for (int i = 1; i < circlePoints; ++i) {
      angle += step;
      circle[2 * i] = static_cast<float>(std::cos(static_cast<double>(angle)));
      circle[2 * i + 1] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
  }
} SCENE;

float line[2 * (2 + 2 * curvePoints)];
float fan[2 * circlePoints];

// The Bezier segment from the last point written, through controls (x1, y1) and (x2, y2), to
// (x3, y3): curvePoints points, the first repeating the start.
int bezier(int n, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float p0[2] = {line[n - 2], line[n - 1]}, p1[2] = {x1, y1}, p2[2] = {x2, y2}, p3[2] = {x3, y3};
  float c1[2], c2[2], c3[2];
  for (int k = 0; k < 2; ++k) {
    c1[k] = 3 * (p1[k] - p0[k]);
    c2[k] = 3 * (p2[k] - p1[k]) - c1[k];
    c3[k] = p3[k] - p0[k] - c1[k] - c2[k];
  }
  for (int i = 0; i < curvePoints; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(curvePoints - 1), t2 = t * t, t3 = t2 * t;
    line[n++] = c3[0] * t3 + c2[0] * t2 + c1[0] * t + p0[0];
    line[n++] = c3[1] * t3 + c2[1] * t2 + c1[1] * t + p0[1];
  }
  return n;
}

void strand(int x, int top, int height, int bulge) {
  const int q = height / 4, half = height / 2;
  int n = 0;
  line[n++] = static_cast<float>(x);
  line[n++] = static_cast<float>(top);
  n = bezier(n, x, top, x - bulge, top + q, x, top + half);
  n = bezier(n, x, top + half, x + bulge, top + 3 * q, x, top + height);
  line[n++] = static_cast<float>(x);
  line[n++] = static_cast<float>(top + height);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, line);
  glDrawArrays(GL_LINE_STRIP, 0, n / 2);
  glPopAttrib();
}

void circle(float x, float y, float radius) {
  for (int i = 0; i < circlePoints; ++i) {
    fan[2 * i] = x + SCENE.circle[2 * i] * radius;
    fan[2 * i + 1] = y + SCENE.circle[2 * i + 1] * radius;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, fan);
  glDrawArrays(GL_TRIANGLE_FAN, 0, circlePoints);
}

void draw(long frame) {
  for (int i = 0; i < strands; ++i) {
    const float band = static_cast<float>(0.5 + 0.5 * std::sin(0.05 * frame + i));
    float top = SCENE.rest[i] + band * -700.0f;
    if (top < 20) top = 20;
    glColor4f(1, 0, 0, 1);
    strand(static_cast<int>(SCENE.x[i]), static_cast<int>(top), static_cast<int>(1000 - top), i + 25);
    glColor4f(1, 1, 1, 20 / 255.0f);
    circle(SCENE.x[i], top, 30);
    glColor4f(1, 1, 1, 125 / 255.0f);
    circle(SCENE.x[i], top, 10);
    glColor4f(1, 0, 0, 225 / 255.0f);
    circle(SCENE.x[i], top, 5);
  }
}

}  // namespace

int main(int argc, char** argv) { reference::run("gl-scene", draw, argc, argv); }
