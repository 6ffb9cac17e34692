#pragma once
// Pictures: PNG, JPEG and WebP files decoded into RGBA pixels, saved, resized, cropped and drawn.
#include <cstddef>
#include <string>
#include <vector>

#include "graphics/texture.h"

// The largest picture read: no side over OF_IMAGE_MAX_SIDE, no more than OF_IMAGE_MAX_PIXELS
// pixels. Checked from the file's header, before the pixels are allocated.
constexpr int OF_IMAGE_MAX_SIDE = 16384;
constexpr long long OF_IMAGE_MAX_PIXELS = 256LL * 1000 * 1000;

// One picture in memory as RGBA pixels, rows top first, and its texture for drawing. Drawing and
// the texture are the main thread's, in the drawing context; loading, resizing and cropping touch
// no GL and may run on any thread, one thread per image at a time. Failures leave one OF_ERROR
// line and the picture as it was (a failed load leaves none). Movable, not copyable, as its texture.
class ofImage {
 public:
  // Reads a PNG, JPEG or WebP file, known by its content (a bare name is looked up in the data
  // folder). JPEG EXIF orientation is applied, so a phone photo stands upright.
  bool load(const std::string& path);
  // As load, from encoded bytes in memory; `name` stands for the file in the error line.
  bool loadFromMemory(const unsigned char* bytes, size_t size, const std::string& name = "a picture in memory");
  // Writes a PNG file, or a JPEG at quality 90 when the name ends in .jpg or .jpeg.
  bool save(const std::string& path) const;
  // Whether a picture is held.
  bool isLoaded() const;
  // Width in pixels; 0 when none is held.
  int getWidth() const;
  // Height in pixels; 0 when none is held.
  int getHeight() const;
  // The RGBA pixels, rows top first (width x height x 4 bytes).
  const std::vector<unsigned char>& getPixels() const;
  // Scales to width x height, filtered (wide enough when shrinking that no pixel is skipped).
  void resize(int width, int height);
  // Keeps the rectangle of the picture at x, y (clipped to the picture).
  void crop(int x, int y, int width, int height);
  // Draws it over the rectangle from (x, y) (top-left) of w x h, as ofTexture::draw does; the
  // pixels are uploaded on the first draw and after a change, not every time.
  void draw(float x, float y, float w, float h);
  // The texture, uploaded as for draw (not allocated when no picture is held).
  const ofTexture& getTexture();

 private:
  // Takes decoded pixels in and marks the picture changed.
  void replace(std::vector<unsigned char> pixels, int width, int height);

  struct state {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    ofTexture texture;
    bool uploaded = false;  // the texture holds the pixels as they are
  } image;
};
