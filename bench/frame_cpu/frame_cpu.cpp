// One frame of the sketch's drawing, measured three ways (run under an X display, e.g. Xvfb):
//
//   BM_FrameBuild     the framework's own work only: no GL context is current, so every GL
//                     call lands in the dispatch library's no-op entry and what remains is
//                     building the shapes (points, vertex records, strip arrays) and the
//                     circle points. Runs without a display too.
//   BM_FrameSubmit    building plus the GL calls into a 1000 x 1000 GLUT window (Mesa): the
//                     CPU time of the calling thread up to the last draw call. Finishing the
//                     frame (glFinish) happens with the timer paused.
//   BM_FrameFinished  as BM_FrameSubmit, with glFinish timed too: wall time until the frame's
//                     pixels are done (Mesa's software rasteriser works on threads of its own).
//
// The argument picks the part of the frame: 0 the sketch's whole draw, 1 the 128 strands only
// (the 384 circles are the difference). The counter mallocs is heap allocations per frame in
// the whole process (the calling thread and the rasteriser's threads) while it is measured.
//
// Mesa's software driver allocates and frees a 64 KiB block per draw call; at the top of the
// heap glibc trims it away and faults the pages in again on the next draw, which dominates
// BM_FrameSubmit. Compare with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864:glibc.malloc.top_pad=1048576
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "graphics/style.h"
#include "lumetra.h"

// Every heap allocation of the process passes here (operator new included).
extern "C" void* __libc_malloc(size_t size);
namespace {
std::atomic<long> mallocCount{0};
}
extern "C" void* malloc(size_t size) {
  mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {
constexpr int strands = 128;
constexpr int size = 1000;

struct {
  lumetra sketch;  // its strands placed by chooseStrands; the music is never loaded
  bool haveWindow = false;
} BENCH;

// Fixed strand positions and tops spread as a loud frame spreads them (20 to 600).
void chooseStrands() {
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<float>((state >> 8) & 0xFFFF) / 65536.0f;
  };
  for (int i = 0; i < strands; ++i) {
    BENCH.sketch.strandX[i] = next() * size;
    BENCH.sketch.strandTop[i] = 20 + next() * 580;
  }
}

// The sketch's whole draw, or its strands alone (its glow circles are the difference).
void drawPart(const benchmark::State& state) {
  lumetra& app = BENCH.sketch;
  if (state.range(0) == 0) return app.onDraw();
  ofSetDrawColor(255, 0, 0);
  ofDisableFill();
  for (int i = 0; i < strands; ++i)
    app.drawStrand(static_cast<int>(app.strandX[i]), static_cast<int>(app.strandTop[i]),
                   static_cast<int>(size - app.strandTop[i]), i + 25);
}

void setLabel(benchmark::State& state) {
  const char* labels[] = {"strands+circles", "strands"};
  state.SetLabel(labels[state.range(0)]);
}

void reportMallocs(benchmark::State& state, long before) {
  state.counters["mallocs"] = benchmark::Counter(static_cast<double>(mallocCount.load() - before),
                                                 benchmark::Counter::kAvgIterations);
}

void openWindow() {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(size, size);
  glutCreateWindow("");
  glViewport(0, 0, size, size);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, size, size, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  BENCH.haveWindow = true;
}

void clearFrame() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void BM_FrameBuild(benchmark::State& state) {
  // Drop the current context (if any) for the measurement; GL calls become no-ops.
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  const GLXContext context = glXGetCurrentContext();
  if (context) glXMakeCurrent(display, None, nullptr);
  drawPart(state);  // first use: the builder's storage grows to its working size
  const long before = mallocCount.load();
  for (auto _ : state) drawPart(state);
  reportMallocs(state, before);
  if (context) glXMakeCurrent(display, drawable, context);
  setLabel(state);
}

void BM_FrameSubmit(benchmark::State& state) {
  if (!BENCH.haveWindow) return state.SkipWithError("needs an X display");
  clearFrame();
  drawPart(state);
  glFinish();
  long mallocs = 0;
  for (auto _ : state) {
    const long before = mallocCount.load();
    drawPart(state);
    mallocs += mallocCount.load() - before;
    state.PauseTiming();
    glFinish();
    clearFrame();
    glFinish();
    state.ResumeTiming();
  }
  state.counters["mallocs"] =
      benchmark::Counter(static_cast<double>(mallocs), benchmark::Counter::kAvgIterations);
  setLabel(state);
}

void BM_FrameFinished(benchmark::State& state) {
  if (!BENCH.haveWindow) return state.SkipWithError("needs an X display");
  clearFrame();
  drawPart(state);
  glFinish();
  const long before = mallocCount.load();
  for (auto _ : state) {
    clearFrame();
    drawPart(state);
    glFinish();
  }
  reportMallocs(state, before);
  setLabel(state);
}

BENCHMARK(BM_FrameBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameSubmit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFinished)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  chooseStrands();
  if (std::getenv("DISPLAY"))
    openWindow();
  else
    std::fprintf(stderr, "no DISPLAY: only BM_FrameBuild runs\n");
  // The sketch's state: outlines smoothed, blending on.
  ofSetupDrawingDefaults();
  ofEnableLineSmoothing();
  ofEnableBlending();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
