/*
 * Reads the frame being drawn back from OpenGL and writes PNG files through libpng's simplified
 * API. ofSavePng and ofImage::save both go through ofWritePng, whose error line starts with the
 * name of the call the program made.
 */
#include "graphics/pixels.h"

#include <GL/gl.h>
#include <png.h>

#include <cstring>

#include "graphics/pngWriter.h"
#include "utils/log.h"

std::vector<unsigned char> ofReadViewPixels(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t row = static_cast<size_t>(width) * 3;
  std::vector<unsigned char> bottomUp(row * height), rgb(row * height);
  // What the frame draws into: the back buffer, or the front one when it draws over the screen.
  GLint drawn = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawn);
  glReadBuffer(static_cast<GLenum>(drawn));
  // Without this, each row of the read would be padded to 4 bytes: a width of 5 has 15-byte rows,
  // which would otherwise take 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  // OpenGL returns the bottom row first, so the rows are reversed into top-first order.
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgb[row * y], &bottomUp[row * (height - 1 - y)], row);
  return rgb;
}

bool ofSavePng(const std::string& path, const unsigned char* rgb, int width, int height) {
  return ofWritePng("ofSavePng", path, rgb, width, height);
}

bool ofWritePng(const char* caller, const std::string& path, const unsigned char* pixels, int width, int height,
                int channels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  // Any channel count other than 4 is written as RGB, with rows of width x channels bytes.
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // A zero or negative size skips writing and is reported as "no pixels".
  if (width > 0 && height > 0 &&
      png_image_write_to_file(&image, path.c_str(), 0, pixels, width * channels, nullptr))
    return true;
  ofLogMessage(OF_ERROR, "%s: could not write %s: %s", caller, path.c_str(),
               image.warning_or_error ? image.message : "no pixels");
  png_image_free(&image);
  return false;
}
