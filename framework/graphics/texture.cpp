/*
 * Owns one OpenGL texture name and its size, uploads RGBA pixels into it and draws it as a tinted
 * rectangle. allocate hands a zeroed buffer to loadData, which creates the name on first use,
 * reallocates storage only when the size changes and otherwise overwrites it in place. Each call
 * saves and restores the GL state it changes.
 */
#include "graphics/texture.h"

#include <GL/gl.h>

#include <utility>
#include <vector>

#include "utils/log.h"

namespace {
// Rows as the caller holds them: tightly packed, nothing skipped.
void unpackTightly() {
  // Pushed and popped around each upload in loadData, so the application's own pixel-store
  // settings come back afterwards.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

bool fits(const char* caller, int width, int height) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // Zero or negative sizes fail too; largest comes from the current context, so the limit depends
  // on the driver.
  if (width > 0 && height > 0 && width <= largest && height <= largest) return true;
  ofLogMessage(OF_ERROR, "ofTexture: %s: %d x %d is not a texture size (1 to %d each way)", caller,
               width, height, static_cast<int>(largest));
  return false;
}
}  // namespace

ofTexture::~ofTexture() {
  if (texture.id) glDeleteTextures(1, &texture.id);
}

// The source is left with id 0, so its destructor deletes nothing and the name keeps one owner.
ofTexture::ofTexture(ofTexture&& other) noexcept : texture(other.texture) { other.texture = {}; }

ofTexture& ofTexture::operator=(ofTexture&& other) noexcept {
  if (this != &other) {
    if (texture.id) glDeleteTextures(1, &texture.id);
    texture = other.texture;
    other.texture = {};
  }
  return *this;
}

bool ofTexture::allocate(int width, int height) {
  if (!fits("allocate", width, height)) return false;
  // Casting to size_t before multiplying keeps a large size from overflowing int; 2 x 3 gives 24
  // zero bytes.
  const std::vector<unsigned char> clear(static_cast<size_t>(width) * height * 4, 0);
  loadData(clear.data(), width, height);
  return true;
}

// Texture row 0 is the first row given, so t = 0 is the top of the picture, as y is on screen.
void ofTexture::loadData(const unsigned char* rgba, int width, int height) {
  if (!rgba) {
    ofLogMessage(OF_ERROR, "ofTexture: loadData: no pixels given");
    return;
  }
  if (!fits("loadData", width, height)) return;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  unpackTightly();
  if (!texture.id) glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  // An unchanged size overwrites the existing storage; the first load always takes the other
  // branch, since a stored size of 0 never passes fits.
  if (width == texture.width && height == texture.height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  } else {
    // No mipmaps are made, so the minifying filter must not use them for the texture to be
    // complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    texture.width = width;
    texture.height = height;
  }
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

int ofTexture::getWidth() const { return texture.width; }

int ofTexture::getHeight() const { return texture.height; }

bool ofTexture::isAllocated() const { return texture.id != 0; }

unsigned int ofTexture::getId() const { return texture.id; }

void ofTexture::draw(float x, float y, float w, float h) const {
  if (!texture.id) return;
  const float corners[] = {x, y, x + w, y, x + w, y + h, x, y + h};
  static const float texels[] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Enables, binding and environment mode come back afterwards, so drawing leaves texturing as the
  // caller had it.
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glTexCoordPointer(2, GL_FLOAT, 0, texels);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glPopClientAttrib();
  glPopAttrib();
}
