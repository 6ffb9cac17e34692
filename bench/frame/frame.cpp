// The visualiser itself, timed: the sketch's class with a fixed random seed, run by the real
// runner and window for BENCH_SECONDS (default 10) after BENCH_WARMUP (default 30) frames, with
// whatever data/fab.mp3 the working folder holds. Prints one line:
//
//   peer=lumetra frames fps cpu_ms_per_frame (user + system time of the whole process, the GL
//   driver's threads included) xvfb_cpu_ms_per_frame (when BENCH_XVFB_PID is set), and where the
//   main thread's time goes, in wall milliseconds per frame:
//     update_ms  the sketch's update: the spectrum read and the 128 tops
//     draw_ms    the sketch's draw: building the strands and circles and handing them to GL
//     build_ms   the same draw with no GL context current (measured after the timed window), so
//                GL calls do nothing: the framework's own work of building the shapes
//     gl_ms      draw_ms - build_ms: the GL driver taking the draw calls
//     swap_ms    the buffer swap: the driver finishing the frame's pixels and showing them
//     other_ms   the rest of the frame: GLUT's loop, viewport, clear, projection
//   and mean_height, the mean strand length in pixels (how much line the driver smooths).
//
// BENCH_STATUS=1 names data/fab.mp3 on the command line and presses I: the status line (and,
// for its first 4.5 s, the title) is drawn over the strands; set BENCH_WARMUP past the title.
//
// BENCH_BACKGROUND=FILE draws that picture behind the strands (--background FILE).
//
// BENCH_SHOT=FILE writes the picture of frame BENCH_SHOT_FRAME (default 100) to FILE as a binary
// PPM instead, and exits: frame/run.sh compares it with gl-scene's.
//
// BENCH_SHADER=FILE draws with the shader FILE over the whole window instead of the strands
// (lumetra --shader FILE); the line then says peer=lumetra-shader.
//
// BENCH_SCENE=reference draws the reference programs' picture through the sketch instead of the
// music's: the strands stand where the reference scene puts them (minimal-standard generator,
// multiplier 48271, seed 1: x then rest height per strand) and band i reads
// 0.5 + 0.5 sin(0.05 f + i) at frame f, so both draw the same pixels and the difference is the
// framework's own cost. The spectrum is still read every frame; only its values are replaced.
//
// The buffer swap is timed by wrapping glutSwapBuffers at link time (-Wl,--wrap), so the
// framework runs unchanged.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lumetra.h"
#include "../reference/measure.h"

extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers();

namespace {
double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double threadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double processCpu() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

double envNumber(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

class timedLumetra;

// Sums over the timed window.
struct {
  timedLumetra* app = nullptr;
  long warmup = 30;
  double seconds = 10;
  long xvfbPid = 0;
  bool referenceScene = false;
  bool shader = false;  // BENCH_SHADER: a shader draws the picture
  bool status = false;  // BENCH_STATUS: the status line is shown
  const char* shot = nullptr;  // BENCH_SHOT: the picture of frame shotFrame, then exit
  long shotFrame = 100;
  long frames = 0;  // swaps so far
  bool timing = false;
  double start = 0, cpuStart = 0, mainCpuStart = 0, xvfbStart = -1;
  double update = 0, draw = 0, swap = 0, height = 0;
} BENCH;

class timedLumetra : public lumetra {
 public:
  using lumetra::lumetra;
  void onStart() override {
    ofSetRandomSeed(1);
    lumetra::onStart();
    if (BENCH.status) onKeyDown('i');
    if (!BENCH.referenceScene) return;
    reference::strandPlaces(strandX, strandRest, strandCount);
  }
  void onUpdate() override {
    const double t = now();
    lumetra::onUpdate();
    if (BENCH.referenceScene) {
      for (int i = 0; i < strandCount; ++i) {
        const float band = static_cast<float>(0.5 + 0.5 * std::sin(0.05 * BENCH.frames + i));
        const float top = strandRest[i] + band * -700.0f;
        strandTop[i] = top < 20 ? 20 : top;
      }
    }
    if (BENCH.timing) {
      BENCH.update += now() - t;
      for (float top : strandTop) BENCH.height += 1000 - top;
    }
  }
  void onDraw() override {
    const double t = now();
    lumetra::onDraw();
    if (BENCH.timing) BENCH.draw += now() - t;
  }
};

// The sketch's draw with no GL context current: every GL call lands in a no-op entry.
double buildSecondsPerFrame() {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  const GLXContext context = glXGetCurrentContext();
  glXMakeCurrent(display, None, nullptr);
  constexpr int rounds = 200;
  const double t = now();
  for (int i = 0; i < rounds; ++i) BENCH.app->lumetra::onDraw();
  const double seconds = (now() - t) / rounds;
  glXMakeCurrent(display, drawable, context);
  return seconds;
}

void report() {
  const double seconds = now() - BENCH.start;
  const double cpu = processCpu() - BENCH.cpuStart;
  const double mainCpu = threadCpu() - BENCH.mainCpuStart;
  const double xvfbEnd = reference::otherProcessCpu(BENCH.xvfbPid);
  const long frames = BENCH.frames - BENCH.warmup;
  const double ms = 1000.0 / frames;
  char xvfb[32] = "n/a";
  if (BENCH.xvfbStart >= 0 && xvfbEnd >= 0) std::snprintf(xvfb, sizeof xvfb, "%.3f", (xvfbEnd - BENCH.xvfbStart) * ms);
  const double build = buildSecondsPerFrame();
  const double frame = seconds * ms;
  std::printf(
      "peer=%s frames=%ld seconds=%.3f fps=%.2f cpu_ms_per_frame=%.3f main_cpu_ms_per_frame=%.3f "
      "xvfb_cpu_ms_per_frame=%s update_ms=%.3f draw_ms=%.3f build_ms=%.3f gl_ms=%.3f swap_ms=%.3f "
      "other_ms=%.3f mean_height=%.1f\n",
      BENCH.referenceScene ? "lumetra-reference-scene" : BENCH.shader ? "lumetra-shader" : "lumetra", frames, seconds, frames / seconds, cpu * ms, mainCpu * ms, xvfb, BENCH.update * ms, BENCH.draw * ms,
      build * 1000, BENCH.draw * ms - build * 1000, BENCH.swap * ms,
      frame - (BENCH.update + BENCH.draw + BENCH.swap) * ms, BENCH.height / 128 / frames);
  std::fflush(stdout);
}
}  // namespace

extern "C" void __wrap_glutSwapBuffers() {
  if (BENCH.shot && BENCH.frames == BENCH.shotFrame) {
    const bool written = reference::writeShot(BENCH.shot, 1000);
    if (!written) std::fprintf(stderr, "could not write %s\n", BENCH.shot);
    std::exit(written ? 0 : 1);
  }
  const double t = now();
  __real_glutSwapBuffers();
  if (BENCH.timing) BENCH.swap += now() - t;
  ++BENCH.frames;
  if (BENCH.shot) return;
  if (BENCH.frames == BENCH.warmup) {
    BENCH.timing = true;
    BENCH.start = now();
    BENCH.cpuStart = processCpu();
    BENCH.mainCpuStart = threadCpu();
    BENCH.xvfbStart = reference::otherProcessCpu(BENCH.xvfbPid);
  } else if (BENCH.timing && now() - BENCH.start >= BENCH.seconds) {
    BENCH.timing = false;
    report();
    std::exit(0);
  }
}

int main() {
  BENCH.warmup = static_cast<long>(envNumber("BENCH_WARMUP", 30));
  if (BENCH.warmup < 1) BENCH.warmup = 1;
  BENCH.seconds = envNumber("BENCH_SECONDS", 10);
  BENCH.xvfbPid = static_cast<long>(envNumber("BENCH_XVFB_PID", 0));
  const char* scene = std::getenv("BENCH_SCENE");
  BENCH.referenceScene = scene && std::strcmp(scene, "reference") == 0;
  const char* shot = std::getenv("BENCH_SHOT");
  BENCH.shot = shot && *shot ? shot : nullptr;
  BENCH.shotFrame = static_cast<long>(envNumber("BENCH_SHOT_FRAME", 100));
  BENCH.status = envNumber("BENCH_STATUS", 0) != 0;
  lumetraOptions options;
  if (BENCH.status) options.music = {"data/fab.mp3"};
  const char* shader = std::getenv("BENCH_SHADER");
  BENCH.shader = shader && *shader;
  if (BENCH.shader) options.shader = shader;
  if (const char* background = std::getenv("BENCH_BACKGROUND")) options.background = background;
  ofAppGlutWindow window;
  ofOpenWindow(&window, 1000, 1000, OF_MODE_WINDOWED);
  BENCH.app = new timedLumetra(options);
  ofLaunchApp(BENCH.app);
  return 0;
}
