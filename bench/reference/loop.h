#pragma once
// The frame loop the reference programs share: a 1000 x 1000 GLUT window set up as the
// framework's window sets it up, and per frame the viewport, the clear to black, the screen
// projection, the program's drawing and the swap, with nothing of the framework in between.
//
// Timing as the visualiser's frame bench times itself: BENCH_WARMUP frames (default 30), then
// BENCH_SECONDS (default 10) timed, then one line on standard output:
//   peer=NAME frames seconds fps cpu_ms_per_frame (user + system time of the whole process, the GL
//   driver's threads included) xvfb_cpu_ms_per_frame (when BENCH_XVFB_PID names the X server)
// BENCH_SHOT=FILE instead draws frames up to BENCH_SHOT_FRAME (default 100), writes that frame's
// pixels to FILE as a binary PPM and exits, for comparing pictures.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "measure.h"

namespace reference {

constexpr int size = 1000;

inline double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

inline double processCpu() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

inline double envNumber(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

struct Loop {
  const char* name = "";
  void (*draw)(long frame) = nullptr;
  long warmup = 30, frames = 0, shotFrame = 100;
  double seconds = 10, start = 0, cpuStart = 0, xvfbStart = -1;
  long xvfbPid = 0;
  const char* shot = nullptr;
};
inline Loop LOOP;

inline void display() {
  glViewport(0, 0, size, size);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Pixels as drawing units, origin top left, y down: a 60-degree perspective from exactly far
  // enough back, then a flip.
  const float half = size / 2, eye = half / 0.57735026f;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60, 1, eye / 10, eye * 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(half, half, eye, half, half, 0, 0, 1, 0);
  glScalef(1, -1, 1);
  glTranslatef(0, -size, 0);
  if (LOOP.draw) LOOP.draw(LOOP.frames);
  if (LOOP.shot && LOOP.frames == LOOP.shotFrame) {
    const bool written = writeShot(LOOP.shot, size);
    if (!written) std::fprintf(stderr, "could not write %s\n", LOOP.shot);
    std::exit(written ? 0 : 1);
  }
  glutSwapBuffers();
  ++LOOP.frames;
  if (LOOP.shot) return;
  if (LOOP.frames == LOOP.warmup) {
    LOOP.start = now();
    LOOP.cpuStart = processCpu();
    LOOP.xvfbStart = otherProcessCpu(LOOP.xvfbPid);
  } else if (LOOP.frames > LOOP.warmup && now() - LOOP.start >= LOOP.seconds) {
    const long frames = LOOP.frames - LOOP.warmup;
    const double seconds = now() - LOOP.start, ms = 1000.0 / frames;
    const double xvfbEnd = otherProcessCpu(LOOP.xvfbPid);
    char xvfb[32] = "n/a";
    if (LOOP.xvfbStart >= 0 && xvfbEnd >= 0) std::snprintf(xvfb, sizeof xvfb, "%.3f", (xvfbEnd - LOOP.xvfbStart) * ms);
    std::printf("peer=%s frames=%ld seconds=%.3f fps=%.2f cpu_ms_per_frame=%.3f xvfb_cpu_ms_per_frame=%s\n",
                LOOP.name, frames, seconds, frames / seconds, (processCpu() - LOOP.cpuStart) * ms, xvfb);
    std::fflush(stdout);
    std::exit(0);
  }
}

inline void idle() { glutPostRedisplay(); }

// Opens the window with the framework's display mode and drawing defaults (client vertex
// arrays, blending on) and runs the loop; never returns.
inline void run(const char* name, void (*draw)(long frame), int argc, char** argv) {
  LOOP.name = name;
  LOOP.draw = draw;
  LOOP.warmup = static_cast<long>(envNumber("BENCH_WARMUP", 30));
  if (LOOP.warmup < 1) LOOP.warmup = 1;
  LOOP.seconds = envNumber("BENCH_SECONDS", 10);
  LOOP.xvfbPid = static_cast<long>(envNumber("BENCH_XVFB_PID", 0));
  LOOP.shotFrame = static_cast<long>(envNumber("BENCH_SHOT_FRAME", 100));
  const char* shot = std::getenv("BENCH_SHOT");
  LOOP.shot = shot && *shot ? shot : nullptr;
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(size, size);
  glutCreateWindow("");
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glutDisplayFunc(display);
  glutIdleFunc(idle);
  glutMainLoop();
}

}  // namespace reference
