// What text costs, in a real GLUT window (run under Xvfb or on a desktop). Prints one line:
//
//   atlas_ms   loading DejaVu Sans at 32 px and drawing the 95 printable ASCII characters the
//              first time: every glyph rasterised into the atlas and the texture uploaded
//   glyphs_ms  one frame of 1000 glyphs (10 lines of 100) once their atlas exists: shaping,
//              quads and the draw call, with glFinish, per frame
//   calls_ms   one frame of 2000 draw calls of one letter each, as a sketch animating letters
//   batch_ms   the same 2000 letters added to an ofTextBatch and drawn with it
//   empty_ms   the same frame with no text, for comparison
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "framework.h"

namespace {
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds per call of frame, over rounds calls.
template <typename F>
double perFrame(int rounds, F frame) {
  const double t = seconds();
  for (int i = 0; i < rounds; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    frame();
    glFinish();
  }
  return (seconds() - t) * 1000 / rounds;
}
}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowSize(1000, 1000);
  glutCreateWindow("");
  glViewport(0, 0, 1000, 1000);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 1000, 1000, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  ofSetupDrawingDefaults();

  std::string ascii;
  for (char c = ' '; c <= '~'; ++c) ascii += c;
  constexpr int atlasRounds = 20;
  double atlas = 0;
  for (int i = 0; i < atlasRounds; ++i) {
    glFinish();
    const double t = seconds();
    ofFont font;
    font.load("DejaVu Sans", 32);
    font.draw(ascii, 0, 40);
    glFinish();
    atlas += seconds() - t;
  }

  ofFont font;
  font.load("DejaVu Sans", 16);
  std::string line;
  for (int i = 0; i < 100; ++i) line += static_cast<char>('a' + i % 26);
  std::string page;
  for (int i = 0; i < 10; ++i) page += line + (i < 9 ? "\n" : "");
  font.draw(page, 0, 20);  // the atlas is built before the timing
  constexpr int rounds = 500;
  const double glyphs = perFrame(rounds, [&] { font.draw(page, 0, 20); });
  const std::string letters[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  const double calls = perFrame(rounds / 5, [&] {
    for (int i = 0; i < 2000; ++i) font.draw(letters[i % 8], static_cast<float>(i % 50 * 20), static_cast<float>(i / 50 * 25));
  });
  ofTextBatch batch;
  const double batched = perFrame(rounds / 5, [&] {
    for (int i = 0; i < 2000; ++i) batch.add(font, letters[i % 8], static_cast<float>(i % 50 * 20), static_cast<float>(i / 50 * 25));
    batch.draw();
  });
  const double empty = perFrame(rounds, [] {});
  std::printf("atlas_ms=%.3f glyphs_ms=%.3f calls_ms=%.3f batch_ms=%.3f empty_ms=%.3f\n", atlas * 1000 / atlasRounds,
              glyphs, calls, batched, empty);
  return 0;
}
