// Picture decoding from any bytes (PNG, JPEG and WebP, known by their first bytes), then a resize
// and a crop of what was decoded.
#include <cstddef>
#include <cstdint>

#include "graphics/image.h"
#include "utils/log.h"

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ofSetLogThreshold(OF_FATAL_ERROR + 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ofImage image;
  if (!image.loadFromMemory(data, size)) {
    check(!image.isLoaded() && image.getWidth() == 0 && image.getPixels().empty());
    return 0;
  }
  const size_t w = image.getWidth(), h = image.getHeight();
  check(w > 0 && h > 0 && w <= OF_IMAGE_MAX_SIDE && h <= OF_IMAGE_MAX_SIDE);
  check(image.getPixels().size() == w * h * 4);
  if (w * h > 1 << 16) return 0;  // filtering a large picture teaches the fuzzer nothing more
  image.resize(1 + static_cast<int>(w * 3 % 37), 1 + static_cast<int>(h * 5 % 29));
  image.crop(1, 1, 5, 5);
  check(image.getPixels().size() == static_cast<size_t>(image.getWidth()) * image.getHeight() * 4);
  return 0;
}
