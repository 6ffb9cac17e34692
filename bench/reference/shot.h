#pragma once
// The screenshot the frame benchmarks take to compare pictures.
#include <GL/gl.h>

#include <cstdio>
#include <vector>

namespace reference {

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
