#include "app/screenshot.h"

#include <vector>

#include "app/runner.h"
#include "graphics/pixels.h"

bool ofSaveScreenshot(const std::string& path) {
  const int width = ofGetViewWidth(), height = ofGetViewHeight();
  const std::vector<unsigned char> rgb = ofReadViewPixels(width, height);
  return ofSavePng(path, rgb.data(), width, height);
}
