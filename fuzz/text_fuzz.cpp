// Any bytes as text: measured (width and ink box), prepared, and drawn into a real GL context when
// a display is at hand (DISPLAY set; start Xvfb), in two fonts and each alignment, and in the
// default one.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "glWindow.h"
#include "graphics/font.h"
#include "graphics/style.h"
#include "utils/log.h"

namespace {
ofFont fonts[2];
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  openFuzzWindow(argc, argv);
  ofSetupDrawingDefaults();
  fonts[0].load("DejaVu Sans", 24);
  fonts[1].load("DejaVu Serif:bold", 9);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto align = static_cast<ofTextAlign>(size % 3);
  for (const ofFont& font : fonts) {
    const float width = font.width(text);
    if (!(width >= 0)) std::abort();
    const ofTextBox ink = font.inkBox(text);
    if (!(ink.width >= 0 && ink.height >= 0 && std::isfinite(ink.x) && std::isfinite(ink.y))) std::abort();
    font.prepare(text);
    font.draw(text, 10, 50, align);
  }
  ofDrawText(text, 0, 200);
  glFinish();
  return 0;
}
