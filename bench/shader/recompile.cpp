// The time from saving a shader to the first picture drawn with it, as lumetra --shader takes
// it: the file read, wrapped, compiled and linked, then one full 1000 x 1000 pass (Mesa compiles
// the program's machine code on its first draw), against a pass of a program already in use.
// Drawn through EGL into an offscreen buffer: no display.
//
//   bench_shader_recompile FILE [ROUNDS]
//
// Prints "load_ms=L first_pass_ms=F pass_ms=P" (medians over ROUNDS, default 20): L the compile
// and link, F the pass right after, P a later pass.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/offscreenContext.h"
#include "framework.h"
#include "shaderScene.h"

namespace {
double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_shader_recompile FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string why = ofOpenOffscreenContext();
  if (!why.empty()) {
    std::fprintf(stderr, "bench_shader_recompile: %s\n", why.c_str());
    return 1;
  }
  ofSoundSetRenderMode(true);  // the sound the shader reads: silence, without a sound server
  ofFbo picture;
  picture.allocate(1000, 1000);
  lumetraShaderScene scene;
  const auto pass = [&] {
    const auto start = std::chrono::steady_clock::now();
    picture.begin();
    scene.draw(1000, 1000, 60);
    picture.end();
    glFinish();
    return millisSince(start);
  };
  std::vector<double> load, first, again;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    if (!scene.load(argv[1])) {
      std::fprintf(stderr, "bench_shader_recompile: %s\n", scene.problem().c_str());
      return 1;
    }
    glFinish();
    load.push_back(millisSince(start));
    first.push_back(pass());
    again.push_back(pass());
  }
  std::printf("load_ms=%.2f first_pass_ms=%.2f pass_ms=%.2f\n", median(load), median(first), median(again));
  ofSoundCloseEngine();
  return 0;
}
