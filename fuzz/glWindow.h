#pragma once
// A 400 x 400 GLUT window with pixel coordinates (origin top-left), for the drawing fuzz targets,
// when a display is at hand (DISPLAY set; start Xvfb); otherwise GL calls do nothing.
#include <GL/freeglut.h>

#include <cstdlib>

#include "app/glutWindow.h"

inline void openFuzzWindow(int* argc, char*** argv) {
  if (!std::getenv("DISPLAY")) return;
  glutInit(argc, *argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(400, 400);
  glutCreateWindow("");
  glViewport(0, 0, 400, 400);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 400, 400, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  ofKeepGlDriverMapped();
}
