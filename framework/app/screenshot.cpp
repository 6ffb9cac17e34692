/*
 * Reads the current view's RGB pixels at its present size and writes them to a PNG file, returning
 * whether the write succeeded.
 */
#include "app/screenshot.h"

#include <vector>

#include "app/runner.h"
#include "graphics/pixels.h"
#include "graphics/pngWriter.h"

bool ofSaveScreenshot(const std::string& path) {
  const int width = ofGetViewWidth(), height = ofGetViewHeight();
  const std::vector<unsigned char> rgb = ofReadViewPixels(width, height);
  return ofWritePng("ofSaveScreenshot", path, rgb.data(), width, height);
}
