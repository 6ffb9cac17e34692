#pragma once
// An offscreen picture to draw into: between begin() and end() every drawing call goes into its
// texture, in its own pixels (origin top-left, y down, as on screen). Buffers nest: end() gives
// back the buffer, viewport, transform and style that begin() found.
#include <memory>
#include <vector>

#include "graphics/texture.h"

struct ofFboState;

class ofFbo {
 public:
  ofFbo();
  ~ofFbo();
  ofFbo(ofFbo&&) noexcept;
  ofFbo& operator=(ofFbo&&) noexcept;

  // Makes it width x height RGBA pixels (with depth and stencil), transparent black; false, with
  // one OF_ERROR line, when OpenGL cannot.
  bool allocate(int width, int height);
  // Drawing goes into the buffer from here, with its pixel projection and viewport; the
  // transform and style are saved.
  void begin();
  // Drawing goes back where it went before begin(); viewport, transform and style restored.
  void end();
  // Fills the whole buffer with the colour (0-255 each); meant between begin() and end().
  void clear(int r, int g, int b, int a);
  // The texture drawn into, row 0 the top of the picture.
  const ofTexture& getTexture() const;
  // Draws the picture over the rectangle from (x, y) of w x h, as its texture draws.
  void draw(float x, float y, float w, float h) const;
  // Its pixels as RGB rows, top first (as ofReadViewPixels gives the screen's).
  std::vector<unsigned char> readPixels() const;
  // The width in pixels (0 when not allocated).
  int getWidth() const;
  // The height in pixels (0 when not allocated).
  int getHeight() const;

 private:
  std::unique_ptr<ofFboState> state;
};
