#include "graphics/transform.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
// The drawing area's size: the frame sets it, every view-size getter reads it.
struct {
  int width = 0, height = 0;
} VIEW;
}  // namespace

void ofSetViewSize(int width, int height) {
  VIEW.width = width;
  VIEW.height = height;
}

void ofGetViewSize(int* width, int* height) {
  *width = VIEW.width;
  *height = VIEW.height;
}

void ofApplyScreenProjection() { ofApplyPixelProjection(VIEW.width, VIEW.height); }

void ofApplyPixelProjection(int w, int h) {
  // A minimised window reports a height of 0; use 1, as the viewport does, so the aspect
  // ratio and the eye distance stay finite.
  if (h <= 0) h = 1;
  const float halfWidth = w / 2.0f;
  const float halfHeight = h / 2.0f;
  const float tan30 = 0.57735026f;
  const float eyeDistance = halfHeight / tan30;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60, static_cast<float>(w) / h, eyeDistance / 10, eyeDistance * 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(halfWidth, halfHeight, eyeDistance, halfWidth, halfHeight, 0, 0, 1, 0);
  glScalef(1, -1, 1);
  glTranslatef(0, static_cast<float>(-h), 0);
}

void ofMoveOrigin(float x, float y, float z) { glTranslatef(x, y, z); }

void ofScaleAxes(float x, float y, float z) { glScalef(x, y, z); }

void ofRotateAbout(float degrees) { glRotatef(degrees, 0, 0, 1); }

void ofRotateAbout(float degrees, float x, float y, float z) { glRotatef(degrees, x, y, z); }

void ofRotateAboutX(float degrees) { glRotatef(degrees, 1, 0, 0); }

void ofRotateAboutY(float degrees) { glRotatef(degrees, 0, 1, 0); }

void ofRotateAboutZ(float degrees) { glRotatef(degrees, 0, 0, 1); }

void ofSaveTransform() { glPushMatrix(); }

void ofRestoreTransform() { glPopMatrix(); }
