#pragma once
// The per-frame screen projection and the matrix operations applications use inside a frame.

// The size in pixels of the area drawn to (a window's, or an offscreen picture's); the frame
// sets it when a window opens and whenever the size changes.
void ofSetViewSize(int width, int height);
// The view size last set (0 x 0 before): the one record every view-size getter reads.
void ofGetViewSize(int* width, int* height);
// Makes window pixels the drawing coordinates: origin top-left, y down, one unit per pixel in
// the plane z = 0 (a 60-degree perspective whose eye sits just far enough back, then a flip).
void ofApplyScreenProjection();
// The same projection for an area of w x h pixels, whatever the view's size (the viewport is the
// caller's).
void ofApplyPixelProjection(int w, int h);
// Moves the origin (glTranslatef).
void ofMoveOrigin(float x, float y, float z);
// Scales the axes (glScalef).
void ofScaleAxes(float x, float y, float z);
// Rotates about the z axis, in degrees.
void ofRotateAbout(float degrees);
// Rotates about the axis (x, y, z), in degrees.
void ofRotateAbout(float degrees, float x, float y, float z);
// Rotates about the x axis, in degrees.
void ofRotateAboutX(float degrees);
// Rotates about the y axis, in degrees.
void ofRotateAboutY(float degrees);
// Rotates about the z axis, in degrees.
void ofRotateAboutZ(float degrees);
// Saves the current matrix (glPushMatrix).
void ofSaveTransform();
// Restores the last saved matrix (glPopMatrix).
void ofRestoreTransform();
