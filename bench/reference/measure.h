#pragma once
// What the frame benchmarks share: where the reference scene's strands stand, another process's
// CPU time, and the screenshot taken to compare pictures.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace reference {

// The reference scene's strands: x and rest height per strand, from the minimal-standard
// generator (multiplier 48271, seed 1).
inline void strandPlaces(float* x, float* rest, int strands) {
  unsigned long long state = 1;
  auto next = [&state] {
    state = state * 48271ULL % 2147483647ULL;
    return static_cast<double>(state) / 2147483647.0;
  };
  for (int i = 0; i < strands; ++i) {
    x[i] = static_cast<float>(1000.0 * next());
    rest[i] = static_cast<float>(400.0 + 200.0 * next());
  }
}

// User + system seconds of another process, or -1.
inline double otherProcessCpu(long pid) {
  if (pid <= 0) return -1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long user = 0, system = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return -1;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The back buffer as a binary PPM, top row first.
inline bool writeShot(const char* path, int size) {
  std::vector<unsigned char> rgb(size_t(size) * size * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", size, size);
  for (int y = size - 1; y >= 0; --y) std::fwrite(rgb.data() + size_t(y) * size * 3, 1, size_t(size) * 3, f);
  return std::fclose(f) == 0;
}

}  // namespace reference
